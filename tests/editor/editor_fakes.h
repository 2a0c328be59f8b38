// In-memory stand-ins for the window and everything else a command reaches, with a record of
// what the commands asked of them, so the editor commands can be tested without a widget.
// The dialogs and the clock are the platform's own fakes.
#pragma once

#include <map>

#include "editor/editor_context.h"
#include "editor/memory_edit_box.h"
#include "platform/fake_dialogs.h"
#include "platform/fake_file_system.h"

namespace mofa::test {

class FakeWindow : public EditorWindow {
 public:
  FakeWindow() {
    checks[CommandId::StopClipboardMonitor] = true;
    checks[CommandId::ToggleWordWrap] = true;
  }
  void setStatus(const Text& text) override { status = text; }
  void setStatusVisible(bool visible) override { statusVisible = visible; }
  void setTitle(const Text& t) override { title = t; }
  bool menuChecked(CommandId command) const override {
    auto it = checks.find(command);
    return it != checks.end() && it->second;
  }
  void setMenuChecked(CommandId command, bool checked) override { checks[command] = checked; }
  void setToolbarPressed(CommandId command, bool pressed) override { toolbarPressed[command] = pressed; }
  void setTimerPeriod(int milliseconds) override { timerPeriod = milliseconds; }
  void setAlwaysOnTop(bool onTop) override { alwaysOnTop = onTop; }

  Text status;
  bool statusVisible = true;
  Text title;
  std::map<CommandId, bool> checks;
  std::map<CommandId, bool> toolbarPressed;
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
  FakeFileSystem files;
  EditorState state;
  EditorContext context{box, clipboard, dialogs, window, clock, files, state};
};

}  // namespace mofa::test
