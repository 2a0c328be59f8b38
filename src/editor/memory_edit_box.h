// An edit box held in memory: the command line and the core tests run the editor's commands
// on it. It behaves like the window's box with word wrap off: every display line is a whole
// line of the document. Line breaks (CR LF, lone CR, lone LF) are normalised to one break
// character, exactly as the window's box does, and reported as CR LF.
#pragma once

#include <string>
#include <vector>

#include "editor/edit_box.h"
#include "platform/clipboard.h"

namespace mofa {

class MemoryEditBox : public EditBox {
 public:
  // clipboard serves cut, copy and paste; it must outlive the box. Without one, copy and
  // cut keep nothing and paste inserts nothing.
  explicit MemoryEditBox(Clipboard* clipboard = nullptr) : clipboard_(clipboard) {}

  Text content() const override;
  void setContent(Text text) override;
  bool modified() const override { return modified_; }

  void setSelectionStart(int position) override;
  int selectionLength() const override;
  void setSelectionLength(int length) override;
  Text selectedText() const override;
  void setSelectedText(const Text& text) override;

  int displayLineCount() override;
  Text displayLineText(int index) override;
  std::vector<Text> displayLines() override;
  int lineStart(int index) override;
  int caretLine() override;

  void clearSelection() override;
  void cut() override;
  void copy() override;
  void paste() override;
  void undo() override;

  bool wordWrap() const override { return wordWrap_; }
  void setWordWrap(bool on) override { wordWrap_ = on; }
  void setFont(const FontSpec& font) override { font_ = font; }
  const FontSpec& font() const { return font_; }

  void simulateKeys(const std::vector<Key>& keys) override;

  // The caret position (the moving end of the selection).
  int caret() const { return static_cast<int>(caret_); }
  // Places the caret and collapses the selection, as a mouse click would.
  void setCaret(int position);

 private:
  struct State {
    std::u16string doc;
    size_t anchor, caret;
  };
  size_t selStart() const { return std::min(anchor_, caret_); }
  size_t selEnd() const { return std::max(anchor_, caret_); }
  void pushUndo();
  void replaceSelection(const std::u16string& with);
  void pressKey(Key key, bool ctrl, bool shift);

  Clipboard* clipboard_;
  std::u16string doc_;
  size_t anchor_ = 0, caret_ = 0;
  bool modified_ = false;
  bool wordWrap_ = true;
  FontSpec font_;
  std::vector<State> undo_;
};

}  // namespace mofa
