// In-memory stand-ins for the window, the dialogs and the clock, with a record of what the
// commands asked of them, so the editor commands can be tested without a widget.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_context.h"
#include "editor/memory_edit_box.h"

namespace mofa::test {

struct ShownMessage {
  Text text, title;
  MessageIcon icon;
  MessageButtons buttons;
};

// Answers are queued in advance; a question with no queued answer gets No (or Ok), a file
// dialog with no queued answer is cancelled, an input box with none is cancelled.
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

  std::deque<MessageAnswer> answers;
  std::deque<std::optional<Text>> inputAnswers;
  std::deque<std::optional<std::string>> openAnswers, saveAnswers;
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

class FakeWindow : public EditorWindow {
 public:
  FakeWindow() {
    checks[MenuCheck::MonitorOff] = true;
    checks[MenuCheck::WordWrap] = true;
  }
  void setStatus(const Text& text) override { status = text; }
  void setStatusVisible(bool visible) override { statusVisible = visible; }
  void setTitle(const Text& t) override { title = t; }
  bool menuChecked(MenuCheck item) const override {
    auto it = checks.find(item);
    return it != checks.end() && it->second;
  }
  void setMenuChecked(MenuCheck item, bool checked) override { checks[item] = checked; }
  void setToolbarPressed(int index, bool pressed) override { toolbarPressed[index] = pressed; }
  void setTimerPeriod(int milliseconds) override { timerPeriod = milliseconds; }
  void setAlwaysOnTop(bool onTop) override { alwaysOnTop = onTop; }

  Text status;
  bool statusVisible = true;
  Text title;
  std::map<MenuCheck, bool> checks;
  std::map<int, bool> toolbarPressed;
  int timerPeriod = 0;
  bool alwaysOnTop = false;
};

// Everything a command needs, in memory.
struct FakeEditor {
  MemoryClipboard clipboard;
  MemoryEditBox box{&clipboard};
  FakeDialogs dialogs;
  FakeWindow window;
  FakeClock clock;
  EditorState state;
  EditorContext context{box, clipboard, dialogs, window, clock, state};
};

}  // namespace mofa::test
