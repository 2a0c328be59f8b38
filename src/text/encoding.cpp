#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace mofa {
namespace {

constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";

// One iconv descriptor for the duration of a conversion. iconv_t is not thread-safe, so each
// call opens its own; opening costs microseconds against conversions of whole documents.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in, calling skip(in, pos, out) at every byte position iconv refuses; skip
  // appends a substitute to out and returns how many input bytes to pass over (at least 1).
  template <typename Skip>
  void run(std::string_view in, std::string& out, Skip skip) {
    out.reserve(out.size() + in.size() * 2 + 16);
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char buf[16384];
    while (il > 0) {
      char* op = buf;
      size_t ol = sizeof buf;
      size_t r = iconv(cd_, &ip, &il, &op, &ol);
      int err = errno;
      out.append(buf, op - buf);
      if (r != static_cast<size_t>(-1)) break;
      if (err == E2BIG) continue;
      // EILSEQ or EINVAL (an incomplete sequence at the end): substitute and go on.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      size_t pos = ip - in.data();
      size_t n = skip(in, pos, out);
      if (n == 0) n = 1;
      if (n > il) n = il;
      ip += n;
      il -= n;
    }
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd_, nullptr, nullptr, &op, &ol);
    out.append(buf, op - buf);
  }

 private:
  iconv_t cd_;
};

size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Length of a valid UTF-8 sequence at pos, or 0 when the bytes there are not one.
size_t validUtf8At(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned c = p[0];
  if (c < 0x80) return 1;
  size_t n = utf8SequenceLength(c);
  if (n == 1 || n > left) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  if (n == 3) {
    if (c == 0xE0 && p[1] < 0xA0) return 0;            // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;           // surrogate
  } else if (n == 4) {
    if (c == 0xF0 && p[1] < 0x90) return 0;            // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;           // beyond U+10FFFF
  }
  return n;
}

size_t skipUtf8Invalid(std::string_view in, size_t pos, std::string& out) {
  out.push_back('?');
  size_t n = validUtf8At(in, pos);
  return n ? n : 1;
}

// GB18030 bytes to a Unicode encoding, keeping GBK's single-byte euro sign (0x80).
void decodeGbk(std::string_view gbk, const char* to, std::string_view euro, std::string_view question,
               std::string& out) {
  Iconv cv(to, "GB18030");
  if (!cv.ok()) return;
  cv.run(gbk, out, [&](std::string_view in, size_t pos, std::string& o) -> size_t {
    o.append(static_cast<unsigned char>(in[pos]) == 0x80 ? euro : question);
    return 1;
  });
}

// UTF-8 to GB18030, with the euro sign written as GBK's 0x80 rather than GB18030's A2 E3.
void encodeGbk(std::string_view utf8, std::string& out) {
  Iconv cv("GB18030", "UTF-8");
  if (!cv.ok()) return;
  size_t from = 0;
  while (from <= utf8.size()) {
    size_t e = utf8.find(kEuroUtf8, from);
    std::string_view piece = utf8.substr(from, e == std::string_view::npos ? std::string_view::npos : e - from);
    cv.run(piece, out, skipUtf8Invalid);
    if (e == std::string_view::npos) break;
    out.push_back('\x80');
    from = e + kEuroUtf8.size();
  }
}

bool isGbkName(std::string_view name) {
  auto eq = [&](std::string_view n) {
    if (n.size() != name.size()) return false;
    for (size_t i = 0; i < n.size(); ++i) {
      char a = name[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
      if (a != n[i]) return false;
    }
    return true;
  };
  return eq("GBK") || eq("GB2312") || eq("CP936") || eq("GB18030") || eq("WINDOWS-936") ||
         eq("X-GBK") || eq("EUC-CN");
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
  std::string out;
  decodeGbk(gbk, "UTF-8", kEuroUtf8, "?", out);
  return out;
}

Text utf8ToGbk(std::string_view utf8) {
  std::string out;
  encodeGbk(utf8, out);
  return out;
}

std::u16string utf8ToU16(std::string_view utf8) {
  std::string bytes;
  Iconv cv("UTF-16LE", "UTF-8");
  if (cv.ok())
    cv.run(utf8, bytes, [](std::string_view in, size_t pos, std::string& o) -> size_t {
      o.append("?\0", 2);
      size_t n = validUtf8At(in, pos);
      return n ? n : 1;
    });
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::string u16ToUtf8(std::u16string_view u16) {
  std::string out;
  out.reserve(u16.size() * 3);
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back('?');  // an unpaired surrogate has no encoding
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string gbkToU16(std::string_view gbk) {
  std::string bytes;
  decodeGbk(gbk, "UTF-16LE", std::string_view("\xAC\x20", 2), std::string_view("?\0", 2), bytes);
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);  // little-endian host
  return out;
}

Text u16ToGbk(std::u16string_view u16) { return utf8ToGbk(u16ToUtf8(u16)); }

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, bytes.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    size_t k = validUtf8At(bytes, i);
    if (k == 0) return false;
    i += k;
  }
  return true;
}

bool convertCharset(std::string_view in, std::string_view from, std::string_view to, std::string& out) {
  out.clear();
  const bool fromGbk = isGbkName(from);
  const bool toGbk = isGbkName(to);
  if (fromGbk && toGbk) {
    out.assign(in);
    return true;
  }
  std::string fromName(fromGbk ? "UTF-8" : std::string(from));
  std::string toName(toGbk ? "UTF-8" : std::string(to));
  std::string utf8;
  std::string_view src = in;
  if (fromGbk) {
    utf8 = gbkToUtf8(in);
    src = utf8;
  }
  std::string converted;
  if (fromName == toName) {
    converted.assign(src);
  } else {
    Iconv cv(toName.c_str(), fromName.c_str());
    if (!cv.ok()) return false;
    cv.run(src, converted, [](std::string_view, size_t, std::string& o) -> size_t {
      o.push_back('?');
      return 1;
    });
  }
  out = toGbk ? utf8ToGbk(converted) : std::move(converted);
  return true;
}

DecodedFile decodeFileBytes(std::string_view bytes) {
  DecodedFile file;
  auto cutAtZero = [](std::string s) {
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  };
  auto startsWith = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (startsWith("\xEF\xBB\xBF")) {
    file.encoding = FileEncoding::Utf8Bom;
    file.text = utf8ToGbk(cutAtZero(std::string(bytes.substr(3))));
  } else if (startsWith(std::string_view("\xFF\xFE", 2)) || startsWith(std::string_view("\xFE\xFF", 2))) {
    const bool le = static_cast<unsigned char>(bytes[0]) == 0xFF;
    file.encoding = le ? FileEncoding::Utf16LeBom : FileEncoding::Utf16BeBom;
    std::u16string u16((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < u16.size(); ++i) {
      unsigned a = static_cast<unsigned char>(bytes[2 + 2 * i]);
      unsigned b = static_cast<unsigned char>(bytes[3 + 2 * i]);
      u16[i] = static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
    }
    size_t z = u16.find(u'\0');
    if (z != std::u16string::npos) u16.resize(z);
    file.text = u16ToGbk(u16);
  } else {
    std::string_view raw = bytes.substr(0, bytes.find('\0'));
    bool ascii = true;
    for (unsigned char c : raw)
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    if (!ascii && isValidUtf8(raw)) {
      file.encoding = FileEncoding::Utf8;
      file.text = utf8ToGbk(raw);
    } else {
      file.encoding = FileEncoding::Gbk;
      file.text.assign(raw);
    }
  }
  // A file with bare LF breaks and no CR LF at all is a Unix file: read it as CR LF, save it
  // back as LF.
  if (file.text.find("\r\n") == std::string::npos && file.text.find('\n') != std::string::npos) {
    file.lineBreaks = LineBreakStyle::Lf;
    std::string crlf;
    crlf.reserve(file.text.size() + file.text.size() / 16);
    for (char c : file.text) {
      if (c == '\n') crlf.push_back('\r');
      crlf.push_back(c);
    }
    file.text = std::move(crlf);
  }
  return file;
}

std::string encodeFileText(std::string_view text, FileEncoding encoding, LineBreakStyle lineBreaks) {
  std::string body;
  if (lineBreaks == LineBreakStyle::Lf) {
    body.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      body.push_back(text[i]);
    }
    text = body;
  }
  switch (encoding) {
    case FileEncoding::Gbk:
      return std::string(text);
    case FileEncoding::Utf8:
      return gbkToUtf8(text);
    case FileEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + gbkToUtf8(text);
    case FileEncoding::Utf16LeBom:
    case FileEncoding::Utf16BeBom: {
      const bool le = encoding == FileEncoding::Utf16LeBom;
      std::u16string u16 = gbkToU16(text);
      std::string out = le ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
      out.reserve(2 + u16.size() * 2);
      for (char16_t c : u16) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
      }
      return out;
    }
  }
  return std::string(text);
}

}  // namespace mofa
