// What the editor's commands work on: the edit box, the clipboard, the dialogs, the main
// window's visible state and the shared editor state. The Qt window realises the interfaces;
// the core tests and the command line use in-memory fakes.
#pragma once

#include <optional>
#include <string>

#include "editor/edit_box.h"
#include "platform/clock.h"
#include "text/encoding.h"
#include "text/text.h"

namespace mofa {

enum class MessageIcon { None, Question, Exclamation, Information, Critical };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// Modal questions and choices. Every call blocks until the user answers.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box; an empty title shows the platform's default title.
  virtual MessageAnswer message(const Text& text, const Text& title, MessageIcon icon, MessageButtons buttons) = 0;
  // A one-line input box; nullopt when cancelled.
  virtual std::optional<Text> input(const Text& title, const Text& prompt, const Text& initial) = 0;
  // The file dialog in open mode; the chosen path (native, UTF-8) or nullopt when cancelled.
  virtual std::optional<std::string> openFile(const std::string& initialDirectory) = 0;
  // The file dialog in save mode with a proposed file name; nullopt when cancelled.
  virtual std::optional<std::string> saveFile(const std::string& initialDirectory, const std::string& proposedName) = 0;
};

// The menu items that carry a check mark.
enum class MenuCheck { MonitorOn, MonitorOff, WordWrap, AlwaysOnTop };

// Toolbar buttons that can be shown pressed, by their index on the toolbar.
inline constexpr int kToolbarMonitorOn = 15;
inline constexpr int kToolbarMonitorOff = 16;
inline constexpr int kToolbarAlwaysOnTop = 18;

// The parts of the main window the commands change besides the document.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // The status line 标签1; its visibility is not changed.
  virtual void setStatus(const Text& text) = 0;
  virtual void setStatusVisible(bool visible) = 0;
  virtual void setTitle(const Text& title) = 0;
  virtual bool menuChecked(MenuCheck item) const = 0;
  virtual void setMenuChecked(MenuCheck item, bool checked) = 0;
  virtual void setToolbarPressed(int index, bool pressed) = 0;
  // The clipboard-monitor timer 时钟1; 0 stops it.
  virtual void setTimerPeriod(int milliseconds) = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
};

// The document's file: where it was loaded from or saved to, and how to write it back.
struct DocumentFile {
  std::string path;  // native path; empty for a new document
  FileEncoding encoding = FileEncoding::Gbk;
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
};

// State shared by the editor commands for the whole run.
struct EditorState {
  Text documentSnapshot;       // the document right after the last load or save
  bool documentSaved = false;  // set by every load and successful save
  Text originalText;           // the document before the last rewriting
  Text rewrittenText;          // the result of the last rewriting
  DocumentFile file;
};

struct EditorContext {
  EditBox& box;
  Clipboard& clipboard;
  Dialogs& dialogs;
  EditorWindow& window;
  const Clock& clock;
  EditorState& state;
};

}  // namespace mofa
