// Feeds arbitrary bytes to the JSON reader, as the translation service's answers reach it,
// and checks that whatever it accepts the writer can give back and the reader take again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the text.
  const bool decodeUnicode = data[0] & 1;
  const bool wide = data[0] & 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  mofa::JsonDocument doc;
  mofa::JsonParseError error;
  bool ok;
  if (wide) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    ok = doc.parse(std::u16string_view(units), decodeUnicode, &error);
  } else {
    ok = doc.parse(bytes, decodeUnicode, &error);
  }
  if (!ok) {
    if (error.code == mofa::kJsonOk || error.position < 0) std::abort();
    return 0;
  }
  const std::string plain = doc.toText();
  const std::string pretty = doc.toText("", true);
  mofa::JsonDocument again;
  if (!again.parse(plain, false)) std::abort();
  mofa::JsonDocument fromPretty;
  if (!fromPretty.parse(pretty, false)) std::abort();
  // Walk the tree through the reading operations a caller uses.
  for (const auto& child : doc.children()) {
    (void)child.getString("");
    (void)child.literalAt("");
    (void)child.keyAt("");
    (void)child.memberCount();
  }
  return 0;
}
