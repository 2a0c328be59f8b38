// Qt realisations of the clipboard and the dialogs the editor's commands use.
#pragma once

#include <QWidget>

#include "platform/clipboard.h"
#include "platform/dialogs.h"

namespace mofa {

// The system clipboard.
class QtClipboard : public Clipboard {
 public:
  Text text() const override;
  bool hasText() const override;
  void setText(const Text& text) override;
  void clear() override;
};

// Message boxes, the input box and the file dialog 通用对话框1, parented to the main window.
// The file dialog keeps the last chosen file name between uses.
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  MessageAnswer message(const Text& text, const Text& title, MessageIcon icon, MessageButtons buttons) override;
  std::optional<Text> input(const Text& title, const Text& prompt, const Text& initial) override;
  std::optional<std::string> openFile(const std::string& initialDirectory) override;
  std::optional<std::string> saveFile(const std::string& initialDirectory, const std::string& proposedName) override;

 private:
  QWidget* parent_;
};

}  // namespace mofa
