// A local server on 127.0.0.1 that answers as the three web translators and the translation
// API do, in each service's own format, for the rewrite tests and the rewrite benchmark.
//
// Its "translation" is a reversible code, so a round trip can be checked exactly: Chinese (or
// any text with a byte above 0x7F) becomes "Zh" followed by two letters a-p per UTF-8 byte,
// and such a code becomes "回" followed by the text it stands for; any other text becomes "回"
// followed by the text in upper case. A Chinese line L thus comes back from a round trip as
// "回" + L. Answers carry non-ASCII text as \u escapes, the Google array has
// its empty slots, and iciba's out ends with "<br/>", as the real services send them.
#pragma once

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "local_http_server.h"
#include "text/encoding.h"

namespace mofa::test {

// The value of one field of an x-www-form-urlencoded body (or query), percent-decoded.
inline std::string formValue(std::string_view body, std::string_view name) {
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(pos, end - pos);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      std::string out;
      std::string_view v = piece.substr(eq + 1);
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
          out.push_back(static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16)));
          i += 2;
        } else if (v[i] == '+') {
          out.push_back(' ');
        } else {
          out.push_back(v[i]);
        }
      }
      return out;
    }
    pos = end + 1;
  }
  return {};
}

// The fields of a body, in order.
inline std::vector<std::string> formNames(std::string_view body) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(pos, end - pos);
    names.emplace_back(piece.substr(0, piece.find('=')));
    pos = end + 1;
  }
  return names;
}

// A JSON string literal with every non-ASCII character (and the quote and backslash) escaped
// as \uXXXX, the way the services write them.
inline std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  char buf[8];
  for (char16_t u : utf8ToU16(utf8)) {
    if (u == '"' || u == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(u));
    } else if (u == '\r') {
      out += "\\r";
    } else if (u == '\n') {
      out += "\\n";
    } else if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out + "\"";
}

inline bool hasHighByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// "Zh" + two letters per byte.
inline std::string encodeAsLetters(std::string_view utf8) {
  std::string out = "Zh";
  for (unsigned char c : utf8) {
    out.push_back(static_cast<char>('a' + (c >> 4)));
    out.push_back(static_cast<char>('a' + (c & 15)));
  }
  return out;
}

inline std::string decodeLetters(std::string_view code) {
  std::string out;
  for (size_t i = 2; i + 1 < code.size(); i += 2)
    out.push_back(static_cast<char>(((code[i] - 'a') << 4) | (code[i + 1] - 'a')));
  return out;
}

// The code's translation of one text (UTF-8).
inline std::string fakeTranslation(std::string_view utf8) {
  if (hasHighByte(utf8)) return encodeAsLetters(utf8);
  if (utf8.substr(0, 2) == "Zh") return "回" + decodeLetters(utf8);
  std::string upper(utf8);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "回" + upper;
}

inline std::string googleAnswer(std::string_view translation, std::string_view source) {
  return "[[[" + jsonString(translation) + "," + jsonString(source) + ",null,null,10]],,\"zh-CN\",null,null,null,1,[]]";
}
inline std::string baiduWebAnswer(std::string_view translation, std::string_view source) {
  return "{\"data\":[{\"dst\":" + jsonString(translation) + ",\"src\":" + jsonString(source) +
         "}],\"from\":\"en\",\"to\":\"zh\"}";
}
inline std::string icibaAnswer(std::string_view translation) {
  return "{\"status\":1,\"content\":{\"from\":\"en-EU\",\"to\":\"zh-CN\",\"vendor\":\"ciba\",\"out\":" +
         jsonString(std::string(translation) + "<br/>") + ",\"err_no\":0}}";
}

inline std::string md5Hex(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  std::string out;
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    out += b;
  }
  return out;
}

// The API's answer: one trans_result entry per line of q.
inline std::string apiAnswer(std::string_view q, std::string_view from, std::string_view to) {
  std::string entries;
  size_t pos = 0;
  while (pos < q.size()) {
    size_t end = q.find('\n', pos);
    if (end == std::string_view::npos) end = q.size();
    std::string_view line = q.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      if (!entries.empty()) entries += ",";
      entries += "{\"src\":" + jsonString(line) + ",\"dst\":" + jsonString(fakeTranslation(line)) + "}";
    }
    pos = end + 1;
  }
  return "{\"from\":\"" + std::string(from) + "\",\"to\":\"" + std::string(to) + "\",\"trans_result\":[" + entries +
         "]}";
}

// Which service a request is for, by its path.
enum class Service { Google, Baidu, Iciba, Api, Other };
inline Service serviceOf(const RecordedRequest& q) {
  const std::string t = q.target();
  if (t.rfind("/translate_a/single", 0) == 0) return Service::Google;
  if (t == "/transapi") return Service::Baidu;
  if (t.rfind("/ajax.php", 0) == 0) return Service::Iciba;
  if (t == "/api/trans/vip/translate") return Service::Api;
  return Service::Other;
}

// The text a request asks to translate (UTF-8).
inline std::string askedText(const RecordedRequest& q) {
  switch (serviceOf(q)) {
    case Service::Google:
    case Service::Api:
      return formValue(q.body, "q");
    case Service::Baidu:
      return formValue(q.body, "query");
    case Service::Iciba:
      return formValue(q.body, "w");
    default:
      return {};
  }
}

// The well-behaved answer of each service.
inline Reply translatorReply(const RecordedRequest& q) {
  const std::string text = askedText(q);
  switch (serviceOf(q)) {
    case Service::Google:
      return ok(googleAnswer(fakeTranslation(text), text), "Content-Type: application/json; charset=UTF-8");
    case Service::Baidu:
      return ok(baiduWebAnswer(fakeTranslation(text), text), "Content-Type: application/json");
    case Service::Iciba:
      return ok(icibaAnswer(fakeTranslation(text)), "Content-Type: text/html; charset=utf-8");
    case Service::Api:
      return ok(apiAnswer(text, formValue(q.body, "from"), formValue(q.body, "to")), "Content-Type: application/json");
    default:
      return Reply{httpResponse(404, "Not Found", "", "")};
  }
}

}  // namespace mofa::test
