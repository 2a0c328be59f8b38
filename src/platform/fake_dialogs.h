// Dialogs answered in advance, for tests of any logic that asks the user something: each
// question is recorded, and its answer is taken from a queue the test fills beforehand.
// A message with no queued answer gets No (or Ok), an input box or a file dialog with none
// is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace mofa {

struct ShownMessage {
  Text text, title;
  MessageIcon icon;
  MessageButtons buttons;
};

class FakeDialogs : public Dialogs {
 public:
  MessageAnswer message(const Text& text, const Text& title, MessageIcon icon, MessageButtons buttons) override {
    messages.push_back({text, title, icon, buttons});
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::No;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<Text> input(const Text& title, const Text& prompt, const Text& initial) override {
    inputs.push_back({title, prompt, initial});
    if (inputAnswers.empty()) return std::nullopt;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
  }
  std::optional<std::string> openFile(const std::string& initialDirectory) override {
    openDirectories.push_back(initialDirectory);
    return next(openAnswers);
  }
  std::optional<std::string> saveFile(const std::string& initialDirectory, const std::string& proposedName) override {
    saveRequests.push_back({initialDirectory, proposedName});
    return next(saveAnswers);
  }

  // The answers still to give, in order.
  std::deque<MessageAnswer> answers;
  std::deque<std::optional<Text>> inputAnswers;
  std::deque<std::optional<std::string>> openAnswers, saveAnswers;

  // What was asked, in order.
  std::vector<ShownMessage> messages;
  struct Input {
    Text title, prompt, initial;
  };
  std::vector<Input> inputs;
  std::vector<std::string> openDirectories;
  struct SaveRequest {
    std::string directory, proposedName;
  };
  std::vector<SaveRequest> saveRequests;

 private:
  static std::optional<std::string> next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto a = q.front();
    q.pop_front();
    return a;
  }
};

}  // namespace mofa
