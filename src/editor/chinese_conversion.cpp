#include "editor/chinese_conversion.h"

#include <array>

#include "text/encoding.h"

namespace mofa {
namespace {

constexpr std::array<std::pair<ChineseConversion, std::string_view>, 7> kNames = {{
    {ChineseConversion::S2T, "s2t"},
    {ChineseConversion::S2TW, "s2tw"},
    {ChineseConversion::S2TWP, "s2twp"},
    {ChineseConversion::S2HK, "s2hk"},
    {ChineseConversion::T2S, "t2s"},
    {ChineseConversion::TW2S, "tw2s"},
    {ChineseConversion::HK2S, "hk2s"},
}};

// Whether the character of `length` bytes at p is one the UTF-8 round trip keeps: a
// character of GB18030. A unit that is not text (84 32 / 84 33 forms, see text/encoding.h), a
// four-byte form GB18030 leaves unassigned and a byte that is no character would come back as
// "?", so they are kept out of the conversion.
bool convertible(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0] < 0x81;  // ASCII, or the single-byte euro sign 0x80
  if (length == 2) return true;
  if (p[0] >= 0x90 && p[0] <= 0xE3) return true;  // beyond the Basic Multilingual Plane
  if (p[0] < 0x81 || p[0] > 0x84) return false;
  // 84 31 A4 39 is the last form of the Basic Multilingual Plane; the forms after it carry
  // the units that are not text.
  if (p[0] < 0x84) return true;
  return p[1] < 0x31 || (p[1] == 0x31 && (p[2] < 0xA4 || (p[2] == 0xA4 && p[3] <= 0x39)));
}

}  // namespace

std::string_view chineseConversionName(ChineseConversion conversion) {
  for (const auto& [c, name] : kNames)
    if (c == conversion) return name;
  return {};
}

std::optional<ChineseConversion> parseChineseConversion(std::string_view name) {
  for (const auto& [c, n] : kNames)
    if (n == name) return c;
  return std::nullopt;
}

ChineseTextResult convertChineseText(ChineseConverter* converter, ChineseConversion conversion, std::string_view text) {
  ChineseTextResult result;
  if (converter == nullptr) {
    result.error = "简繁转换不可用。";
    return result;
  }
  const std::string_view name = chineseConversionName(conversion);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  Text out;
  out.reserve(text.size() + text.size() / 8);
  // Runs of convertible characters go to the converter; what lies between them is copied.
  std::size_t runStart = 0, i = 0;
  auto flushRun = [&](std::size_t end) {
    if (end == runStart) return true;
    ChineseConversionResult r = converter->convert(name, gbkToUtf8(text.substr(runStart, end - runStart)));
    if (!r.ok) {
      result.error = r.error;
      return false;
    }
    out += utf8ToGbk(r.text);
    return true;
  };
  while (i < text.size()) {
    const std::size_t length = p[i] < 0x81 ? 1 : gbkCharLength(text, i);
    if (convertible(p + i, length)) {
      i += length;
      continue;
    }
    if (!flushRun(i)) return result;
    out.append(text.substr(i, length));
    i += length;
    runStart = i;
  }
  if (!flushRun(i)) return result;
  result.ok = true;
  result.text = std::move(out);
  return result;
}

void convertChineseCommand(EditorContext& ctx, ChineseConverter* converter, ChineseConversion conversion) {
  const bool selection = ctx.box.selectionLength() != 0;
  const SharedText before = selection ? SharedText(ctx.box.selectedText()) : ctx.box.sharedContent();
  ChineseTextResult r = convertChineseText(converter, conversion, *before);
  if (!r.ok) {
    ctx.dialogs.message(utf8ToGbk(r.error), utf8ToGbk("简繁转换"), MessageIcon::Exclamation, MessageButtons::Ok);
    return;
  }
  if (r.text == *before) return;
  if (selection)
    ctx.box.setSelectedText(r.text);
  else
    ctx.box.setContent(std::move(r.text));
}

}  // namespace mofa
