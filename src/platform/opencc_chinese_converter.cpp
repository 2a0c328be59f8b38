#include "platform/opencc_chinese_converter.h"

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace mofa {
namespace {

// The configurations 简繁转换 offers; nothing else is handed to the library, so a name can never
// become a path to some other file.
constexpr std::array<std::string_view, 7> kConfigurations = {"s2t", "s2tw", "s2twp", "s2hk", "t2s", "tw2s", "hk2s"};

// Where Debian's libopencc-data puts the configurations, for a library built to look elsewhere.
constexpr std::string_view kDataDirectory = "/usr/share/opencc/";

void* const kOpenFailed = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));

std::string missingLibraryMessage() {
  return std::string("未找到简繁转换库 OpenCC，请安装 ") + kOpenccPackages + "（sudo apt install " + kOpenccPackages +
         "）。";
}

}  // namespace

// The C functions of the library, found by name once it is opened.
struct OpenccChineseConverter::Api {
  void* (*open)(const char*) = nullptr;
  int (*close)(void*) = nullptr;
  char* (*convertUtf8)(void*, const char*, std::size_t) = nullptr;
  void (*freeUtf8)(char*) = nullptr;
  const char* (*error)() = nullptr;
};

OpenccChineseConverter::OpenccChineseConverter(std::string library) : library_(std::move(library)) {}

OpenccChineseConverter::~OpenccChineseConverter() {
  if (api_) {
    for (auto& [name, od] : opened_) api_->close(od);
    delete api_;
  }
  if (handle_) dlclose(handle_);
}

bool OpenccChineseConverter::load(std::string& error) {
  if (api_) return true;
  if (loadFailed_) {
    error = missingLibraryMessage();
    return false;
  }
  handle_ = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    loadFailed_ = true;
    error = missingLibraryMessage();
    return false;
  }
  auto* api = new Api;
  api->open = reinterpret_cast<void* (*)(const char*)>(dlsym(handle_, "opencc_open"));
  api->close = reinterpret_cast<int (*)(void*)>(dlsym(handle_, "opencc_close"));
  api->convertUtf8 =
      reinterpret_cast<char* (*)(void*, const char*, std::size_t)>(dlsym(handle_, "opencc_convert_utf8"));
  api->freeUtf8 = reinterpret_cast<void (*)(char*)>(dlsym(handle_, "opencc_convert_utf8_free"));
  api->error = reinterpret_cast<const char* (*)()>(dlsym(handle_, "opencc_error"));
  if (!api->open || !api->close || !api->convertUtf8 || !api->freeUtf8) {
    delete api;
    dlclose(handle_);
    handle_ = nullptr;
    loadFailed_ = true;
    error = missingLibraryMessage();
    return false;
  }
  api_ = api;
  return true;
}

ChineseConversionResult OpenccChineseConverter::convert(std::string_view configuration, std::string_view utf8) {
  ChineseConversionResult result;
  bool known = false;
  for (std::string_view c : kConfigurations) known = known || c == configuration;
  if (!known) {
    result.error = "未知的转换方式：" + std::string(configuration);
    return result;
  }
  void* od = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!load(result.error)) return result;
    auto it = opened_.find(configuration);
    if (it == opened_.end()) {
      const std::string file = std::string(configuration) + ".json";
      void* opened = api_->open(file.c_str());
      if (opened == kOpenFailed) opened = api_->open((std::string(kDataDirectory) + file).c_str());
      if (opened == kOpenFailed) {
        result.error = "无法打开简繁转换配置 " + file + "，请安装 libopencc-data（sudo apt install libopencc-data）。";
        return result;
      }
      it = opened_.emplace(std::string(configuration), opened).first;
    }
    od = it->second;
  }
  if (utf8.empty()) {
    result.ok = true;
    return result;
  }
  // Outside the lock: a converter only reads its dictionaries, so the files of a batch convert
  // side by side. A handle stays open until the converter goes.
  char* out = api_->convertUtf8(od, utf8.data(), utf8.size());
  if (!out) {
    const char* why = api_->error ? api_->error() : nullptr;
    result.error = std::string("简繁转换失败") + (why && *why ? std::string("：") + why : std::string("。"));
    return result;
  }
  result.text = out;
  api_->freeUtf8(out);
  result.ok = true;
  return result;
}

}  // namespace mofa
