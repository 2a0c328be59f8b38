// 简繁转换: the document's text converted between Simplified and Traditional Chinese, phrase by
// phrase, by the environment's Chinese converter (OpenCC).
//
// The document is GBK extended to GB18030, so every character the converter gives back has a
// place in it: characters GBK lacks keep their four-byte GB18030 forms, exactly as typed text
// does. Units that are not text (the bytes of a damaged file the document keeps, see
// text/encoding.h) and bytes that are no character never reach the converter: the text between
// them is converted and they stay where they were, so saving still writes them back.
//
// The functions are pure apart from the converter and may be called from any thread the
// converter allows; the command runs on the edit box's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_context.h"
#include "platform/chinese_converter.h"
#include "text/text.h"

namespace mofa {

enum class ChineseConversion {
  S2T,    // 简体 → 繁體
  S2TW,   // 简体 → 繁體, Taiwan's character forms
  S2TWP,  // 简体 → 繁體（台湾用词）: Taiwan's forms and vocabulary (软件 → 軟體)
  S2HK,   // 简体 → 繁體（香港）
  T2S,    // 繁體 → 简体
  TW2S,   // 繁體（台湾）→ 简体
  HK2S,   // 繁體（香港）→ 简体
};

// The conversion's name on the command line and in the converter ("s2t", "s2twp", ...).
std::string_view chineseConversionName(ChineseConversion conversion);
// The conversion of a name; nullopt for an unknown one.
std::optional<ChineseConversion> parseChineseConversion(std::string_view name);

struct ChineseTextResult {
  bool ok = false;
  Text text;          // the converted text (GBK) when ok
  std::string error;  // UTF-8, why not, when not ok
};

// The GBK text converted. Fails without a converter ("简繁转换不可用") or when the converter
// fails; the text is then not converted at all.
ChineseTextResult convertChineseText(ChineseConverter* converter, ChineseConversion conversion, std::string_view text);

// The menu command: converts the selection, or the whole document when nothing is selected,
// as one undo step. A failure is shown in a message box titled 简繁转换 and changes nothing.
void convertChineseCommand(EditorContext& ctx, ChineseConverter* converter, ChineseConversion conversion);

}  // namespace mofa
