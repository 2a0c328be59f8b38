// What the benchmarks share: a 10 MB GBK article made of mixed Chinese and ASCII paragraphs,
// like the pages writers paste in, and the competent plain loops our code is measured
// against.
#pragma once

#include <string.h>

#include <string>

#include "text/encoding.h"

namespace mofa::bench {

inline const std::string& tenMegabyteArticle() {
  static const std::string doc = [] {
    const std::string paragraph = utf8ToGbk(
        "　　随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。Writers paste text from the web, "
        "clean it up and publish it on WeChat or Toutiao. "
        "一篇好的文章需要标题、正文和配图，电脑上的编辑器让这一切更简单。 \r\n"
        "\r\n"
        "  第二段落以空格开头，包含数字 2024 和英文单词 Editor，以及更多的中文内容用于测试查找和替换的速度。\r\n");
    std::string d;
    d.reserve(10 * 1024 * 1024 + paragraph.size());
    while (d.size() < 10 * 1024 * 1024) d += paragraph;
    return d;
  }();
  return doc;
}

// An article of about `bytes` bytes with the mess of real pages: an emoji every hundred or
// so characters (GB18030 four-byte forms, whose second and fourth bytes are ASCII digits),
// a few bytes that are no character, and a very long line without a break.
inline std::string messyArticle(size_t bytes) {
  const std::string paragraph =
      utf8ToGbk(
          "　　随着电脑和手机的普及😀，自媒体写作已经成为很多人的日常工作🎉。Writers paste text from the web 👍, "
          "clean it up and publish it on WeChat or Toutiao 2024. "
          "一篇好的文章需要标题、正文和配图🔥，电脑上的编辑器让这一切更简单。") +
      "\xFF\x81 " + utf8ToGbk("第二段落包含数字 9 和表情😂😂以及更多的中文内容用于测试查找和替换的速度💯。\r\n");
  std::string d;
  d.reserve(bytes + paragraph.size());
  // The first tenth is one line without a break; the rest is ordinary paragraphs.
  while (d.size() < bytes / 10) d += paragraph.substr(0, paragraph.size() - 2);
  d += "\r\n";
  while (d.size() < bytes) d += paragraph;
  return d;
}

// The plain article cut to about `bytes` bytes, to compare the messy one with.
inline std::string plainArticle(size_t bytes) { return tenMegabyteArticle().substr(0, bytes); }

// Every occurrence of word replaced by a competent plain loop: memmem to find it, the output
// reserved once.
inline std::string plainReplace(const std::string& text, const std::string& word, const std::string& with) {
  std::string out;
  out.reserve(with.size() > word.size() ? text.size() + text.size() / 4 : text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* hit = memmem(p, static_cast<size_t>(end - p), word.data(), word.size())) {
    const char* at = static_cast<const char*>(hit);
    out.append(p, at).append(with);
    p = at + word.size();
  }
  out.append(p, end);
  return out;
}

// Occurrences of word counted the same way.
inline int plainCount(const std::string& text, const std::string& word) {
  int n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* hit = memmem(p, static_cast<size_t>(end - p), word.data(), word.size())) {
    ++n;
    p = static_cast<const char*>(hit) + word.size();
  }
  return n;
}

}  // namespace mofa::bench
