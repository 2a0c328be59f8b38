// What the editor's commands work on: the edit box, the clipboard, the dialogs, the main
// window's visible state, the clock, the file system and the shared editor state. The Qt window realises the
// interfaces; the core tests and the command line use in-memory fakes.
#pragma once

#include <string>

#include "editor/command_id.h"
#include "editor/edit_box.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "text/encoding.h"
#include "text/text.h"

namespace mofa {

// The parts of the main window the commands change besides the document.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // The status line 标签1; its visibility is not changed.
  virtual void setStatus(const Text& text) = 0;
  virtual void setStatusVisible(bool visible) = 0;
  virtual void setTitle(const Text& title) = 0;
  // The check mark of a command's menu item (打开监视剪贴板, 关闭监视剪贴板, 是否自动折行,
  // 是否总在最前 carry one).
  virtual bool menuChecked(CommandId command) const = 0;
  virtual void setMenuChecked(CommandId command, bool checked) = 0;
  // The pressed state of a command's toolbar button; nothing for a command without one.
  virtual void setToolbarPressed(CommandId command, bool pressed) = 0;
  // The clipboard-monitor timer 时钟1; 0 stops it.
  virtual void setTimerPeriod(int milliseconds) = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
};

// The document's file: where it was loaded from or saved to, and how to write it back.
struct DocumentFile {
  std::string path;  // native path; empty for a new document
  FileEncoding encoding = FileEncoding::Gbk;
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
  // What the file held beyond the text (the ends of its lines, an odd last byte), so that the
  // lines the user leaves alone are saved as they were.
  KeptFileForm kept;
};

// State shared by the editor commands for the whole run.
struct EditorState {
  SharedText documentSnapshot;  // the document right after the last load or save
  bool documentSaved = false;   // set by every load and successful save
  Text originalText;            // the document before the last rewriting
  Text rewrittenText;           // the result of the last rewriting
  DocumentFile file;
};

struct EditorContext {
  EditBox& box;
  Clipboard& clipboard;
  Dialogs& dialogs;
  EditorWindow& window;
  const Clock& clock;
  // What the document commands read and save files through.
  FileSystem& files;
  EditorState& state;
};

}  // namespace mofa
