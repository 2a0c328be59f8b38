// The Chinese converter realised with OpenCC (Debian's libopencc1.1 and libopencc-data).
//
// The library is opened with dlopen on the first conversion, so commands that never convert
// do not map it, and a machine without it runs everything else. Opening a configuration parses
// its dictionaries (tens of milliseconds), so each configuration is opened once and kept for
// the converter's life. When the library or its data is missing, convert says which package to
// install. Conversions may run on several threads at once; opening the library and a
// configuration is done once, under a lock.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/chinese_converter.h"

namespace mofa {

// The package names a missing-library message names.
inline constexpr const char* kOpenccPackages = "libopencc1.1 libopencc-data";

class OpenccChineseConverter : public ChineseConverter {
 public:
  // library is the shared object to open; the default is the one Debian installs.
  explicit OpenccChineseConverter(std::string library = "libopencc.so.1.1");
  // Closes every configuration and the library.
  ~OpenccChineseConverter() override;
  OpenccChineseConverter(const OpenccChineseConverter&) = delete;
  OpenccChineseConverter& operator=(const OpenccChineseConverter&) = delete;

  ChineseConversionResult convert(std::string_view configuration, std::string_view utf8) override;

 private:
  struct Api;
  bool load(std::string& error);

  std::mutex mutex_;
  std::string library_;
  void* handle_ = nullptr;
  Api* api_ = nullptr;
  bool loadFailed_ = false;
  std::map<std::string, void*, std::less<>> opened_;  // configuration -> opencc_t
};

}  // namespace mofa
