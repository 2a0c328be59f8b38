// A Chinese converter for tests: each configuration converts by a table of phrases the test
// gives (the longest phrase at each place wins, as the real dictionaries do), and the converter
// can be told to fail. It records the configurations it was asked for.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/chinese_converter.h"

namespace mofa {

class FakeChineseConverter : public ChineseConverter {
 public:
  using Phrases = std::vector<std::pair<std::string, std::string>>;  // UTF-8 from, to

  void setPhrases(const std::string& configuration, Phrases phrases) {
    std::lock_guard lock(mutex_);
    phrases_[configuration] = std::move(phrases);
  }
  // While set, every conversion fails with this message.
  void failWith(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  ChineseConversionResult convert(std::string_view configuration, std::string_view utf8) override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(configuration);
    ChineseConversionResult r;
    if (!error_.empty()) {
      r.error = error_;
      return r;
    }
    const Phrases& table = phrases_[std::string(configuration)];
    for (std::size_t i = 0; i < utf8.size();) {
      const std::pair<std::string, std::string>* best = nullptr;
      for (const auto& p : table)
        if (!p.first.empty() && utf8.substr(i, p.first.size()) == p.first &&
            (!best || p.first.size() > best->first.size()))
          best = &p;
      if (best) {
        r.text += best->second;
        i += best->first.size();
      } else {
        r.text += utf8[i++];
      }
    }
    r.ok = true;
    return r;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Phrases> phrases_;
  std::string error_;
  std::vector<std::string> calls_;
};

}  // namespace mofa
