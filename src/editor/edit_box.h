// The edit box that holds the document, as the editor's commands see it.
//
// Every command of the editor reads and changes the document only through this interface:
// the Qt window realises it over a QPlainTextEdit, and MemoryEditBox realises it in memory
// for the command line and the core tests.
//
// Texts crossing the interface are GBK with CR LF line breaks. Character positions and
// lengths (selection, line start) count the edit box's characters: a line break (CR LF, or
// a lone CR or LF, which the box also takes as a break) is one character, a character of the
// Basic Multilingual Plane is one, and a character beyond it (an emoji) is two, as in UTF-16.
// Display lines are the lines as shown, soft-wrapped lines counted separately, indexed from 0.
//
// All members must be called on the thread that owns the box (the user-interface thread for
// the Qt box).
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

namespace mofa {

// Document text (GBK, CR LF) to the characters an edit box holds: UTF-16 with every CR LF,
// lone CR and lone LF as one "\n".
std::u16string toBoxCharacters(std::string_view text);
// An edit box's characters back to document text: "\n" and the paragraph and line separators
// U+2029 and U+2028 each become CR LF.
Text fromBoxCharacters(std::u16string_view characters);

// A key the editor presses for the user (simulateKeys).
enum class Key { Ctrl, Shift, A, V, Z, Delete, Backspace, Right };

// The typeface, size and colour of the edit box's text.
struct FontSpec {
  std::string family;  // UTF-8, e.g. "宋体"
  int pointSize = 0;
  unsigned rgb = 0;  // 0xRRGGBB
};

class EditBox {
 public:
  virtual ~EditBox() = default;

  // The whole document.
  virtual Text content() const = 0;
  // The same, shared with the box where it keeps the document as text: reading a large
  // document this way copies nothing, and the text stays as it was while the box changes.
  virtual SharedText sharedContent() const { return SharedText(content()); }
  // Replaces the whole document and clears the modified flag. The replacement is one undo
  // step: undo brings the previous text back.
  virtual void setContent(Text text) = 0;
  // Shows a document just read from a file: as setContent, except that the undo history
  // starts afresh with it (an opened file has nothing to undo), which a box can do faster.
  // plainCharacters: the reading found every character of the text in its usual form (see
  // DecodedFile::plainCharacters), which spares the box a look at each.
  virtual void openContent(Text text, bool plainCharacters) {
    (void)plainCharacters;
    setContent(std::move(text));
  }
  // True when the user changed the text through the box (typing, paste, cut, delete, undo)
  // since the program last set the content.
  virtual bool modified() const = 0;

  virtual void setSelectionStart(int position) = 0;
  // Number of selected characters, 0 when nothing is selected.
  virtual int selectionLength() const = 0;
  // Selects length characters from the selection start; -1 selects the whole text.
  virtual void setSelectionLength(int length) = 0;
  virtual Text selectedText() const = 0;
  // Replaces the selection (or inserts at the caret when nothing is selected), as one undo step.
  virtual void setSelectedText(const Text& text) = 0;

  virtual int displayLineCount() = 0;
  // The characters of one display line, without its line break; empty for a bad index.
  virtual Text displayLineText(int index) = 0;
  // Every display line's characters, in order (what displayLineText gives for each index),
  // read in one pass over the document.
  virtual std::vector<Text> displayLines() {
    std::vector<Text> lines;
    const int n = displayLineCount();
    for (int i = 0; i < n; ++i) lines.push_back(displayLineText(i));
    return lines;
  }
  // The position at which a display line begins; -1 for a bad index.
  virtual int lineStart(int index) = 0;
  // The display line that holds the caret.
  virtual int caretLine() = 0;

  struct DisplayLine {
    int start = -1;  // its line start
    Text text;       // its characters, as displayLineText gives them
  };
  // The display line that holds the caret. A box that can find it without numbering every
  // display line before it (which means laying out the whole document) does so.
  virtual DisplayLine caretDisplayLine() {
    const int k = caretLine();
    return {lineStart(k), displayLineText(k)};
  }

  // Removes the selected text.
  virtual void clearSelection() = 0;
  virtual void cut() = 0;
  virtual void copy() = 0;
  virtual void paste() = 0;
  virtual void undo() = 0;
  // What Ctrl+A then Ctrl+V do when the clipboard holds text: the whole document replaced by
  // it as one undo step, the modified flag set and the caret after the text. A box that can
  // change only what differs does so.
  virtual void pasteOverAll(Text text) {
    (void)text;
    simulateKeys({Key::Ctrl, Key::A});
    simulateKeys({Key::Ctrl, Key::V});
  }

  virtual bool wordWrap() const = 0;
  virtual void setWordWrap(bool on) = 0;
  virtual void setFont(const FontSpec& font) = 0;

  // Presses the keys in the order given and releases them in reverse order, as if typed.
  virtual void simulateKeys(const std::vector<Key>& keys) = 0;
};

}  // namespace mofa
