// Modal questions and choices put to the user: message boxes, a one-line input box and the
// file dialog. Behind an interface so that the logic that asks can be tested with answers
// given in advance (FakeDialogs in fake_dialogs.h); the Qt window realises it with real
// dialog boxes.
//
// Texts are GBK; paths are native (UTF-8 on Linux). Every call blocks until the user answers
// and must be made on the user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "text/text.h"

namespace mofa {

enum class MessageIcon { None, Question, Exclamation, Information, Critical };
enum class MessageButtons { Ok, YesNo };
// Cancel: a Yes/No question dismissed without an answer (Esc, or the box's own close button).
// A question that guards a discard treats it as "not now", never as No.
enum class MessageAnswer { Ok, Yes, No, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box; an empty title shows the platform's default title. Ok for MessageButtons::Ok,
  // otherwise Yes, No, or Cancel when the box was dismissed without either.
  virtual MessageAnswer message(const Text& text, const Text& title, MessageIcon icon, MessageButtons buttons) = 0;
  // A one-line input box; nullopt when cancelled.
  virtual std::optional<Text> input(const Text& title, const Text& prompt, const Text& initial) = 0;
  // The file dialog in open mode; the chosen path or nullopt when cancelled.
  virtual std::optional<std::string> openFile(const std::string& initialDirectory) = 0;
  // The file dialog in save mode with a proposed file name; nullopt when cancelled.
  virtual std::optional<std::string> saveFile(const std::string& initialDirectory, const std::string& proposedName) = 0;
};

}  // namespace mofa
