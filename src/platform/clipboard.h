// The system clipboard, as far as the editor and its tools use it: one text, which a command
// may read, replace or empty. Behind an interface so that commands which route text through
// the clipboard can be tested without a desktop; the Qt window realises it over the system
// clipboard.
//
// Texts are GBK. Call every member on the user-interface thread.
#pragma once

#include "text/text.h"

namespace mofa {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard; empty when it holds no text.
  virtual Text text() const = 0;
  virtual bool hasText() const = 0;
  virtual void setText(const Text& text) = 0;
  virtual void clear() = 0;
};

// A clipboard held in memory, for the command line and for tests.
class MemoryClipboard : public Clipboard {
 public:
  Text text() const override { return text_; }
  bool hasText() const override { return has_; }
  void setText(const Text& text) override {
    text_ = text;
    has_ = true;
  }
  void clear() override {
    text_.clear();
    has_ = false;
  }

 private:
  Text text_;
  bool has_ = false;
};

}  // namespace mofa
