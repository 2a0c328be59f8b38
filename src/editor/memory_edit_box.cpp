/*
 * Implements the in-memory box on a UTF-16 buffer with an anchor and a caret. Positions and
 * lengths are UTF-16 units, while every text read out goes back to GBK with CR LF breaks. Every
 * edit goes through setContent or replaceSelection, which first push the whole buffer and
 * selection onto the undo stack; undo pops one snapshot. Display lines are split only at LF, which
 * every line and count method treats as the single break character.
 */
#include "editor/memory_edit_box.h"

#include <algorithm>

#include "text/encoding.h"

namespace mofa {

std::u16string toBoxCharacters(std::string_view text) { return gbkToU16WithLineFeeds(text); }

Text fromBoxCharacters(std::u16string_view characters) {
  std::u16string crlf;
  crlf.reserve(characters.size() + characters.size() / 16);
  for (char16_t c : characters) {
    // The line and paragraph separators U+2028 and U+2029 are reported as CR LF as well, so they
    // read back as ordinary line breaks.
    if (c == u'\n' || c == 0x2029 || c == 0x2028) {
      crlf.push_back(u'\r');
      crlf.push_back(u'\n');
    } else {
      crlf.push_back(c);
    }
  }
  return u16ToGbkKeepingSurrogates(crlf);
}

Text MemoryEditBox::content() const { return fromBoxCharacters(doc_); }

void MemoryEditBox::setContent(Text text) {
  // A loaded document can be undone back to the previous one, yet the box counts as unmodified
  // afterwards; undo sets modified again.
  pushUndo();
  doc_ = toBoxCharacters(text);
  anchor_ = caret_ = 0;
  modified_ = false;
}

void MemoryEditBox::pushUndo() { undo_.push_back({doc_, anchor_, caret_}); }

void MemoryEditBox::setSelectionStart(int position) {
  // Out-of-range positions are pulled into the document: -5 becomes 0, and 99 in a 10-unit buffer
  // becomes 10.
  size_t p = static_cast<size_t>(std::clamp(position, 0, static_cast<int>(doc_.size())));
  anchor_ = caret_ = p;
}

void MemoryEditBox::setCaret(int position) { setSelectionStart(position); }

int MemoryEditBox::selectionLength() const { return static_cast<int>(selEnd() - selStart()); }

void MemoryEditBox::setSelectionLength(int length) {
  // A negative length selects everything, with the anchor at 0 and the caret at the end.
  if (length < 0) {
    anchor_ = 0;
    caret_ = doc_.size();
    return;
  }
  size_t start = selStart();
  anchor_ = start;
  // Otherwise the selection runs from its current start and is cut at the end: start 3 and length
  // 10 in an 8-unit buffer give caret 8.
  caret_ = std::min(doc_.size(), start + static_cast<size_t>(length));
}

Text MemoryEditBox::selectedText() const {
  return fromBoxCharacters(std::u16string_view(doc_).substr(selStart(), selEnd() - selStart()));
}

void MemoryEditBox::replaceSelection(const std::u16string& with) {
  pushUndo();
  size_t s = selStart();
  doc_.replace(s, selEnd() - s, with);
  anchor_ = caret_ = s + with.size();
  modified_ = true;
}

void MemoryEditBox::setSelectedText(const Text& text) { replaceSelection(toBoxCharacters(text)); }

// One more line than LFs: "ab\ncd" has 2, an empty buffer 1 and "a\n" 2, the last one empty.
int MemoryEditBox::displayLineCount() { return static_cast<int>(std::count(doc_.begin(), doc_.end(), u'\n')) + 1; }

int MemoryEditBox::lineStart(int index) {
  if (index < 0) return -1;
  size_t pos = 0;
  for (int i = 0; i < index; ++i) {
    size_t nl = doc_.find(u'\n', pos);
    // A line past the last gives -1: in "a\nb", index 1 starts at 2 and index 2 finds no second
    // LF.
    if (nl == std::u16string::npos) return -1;
    pos = nl + 1;
  }
  return static_cast<int>(pos);
}

Text MemoryEditBox::displayLineText(int index) {
  int start = lineStart(index);
  if (start < 0) return {};
  size_t end = doc_.find(u'\n', static_cast<size_t>(start));
  if (end == std::u16string::npos) end = doc_.size();
  return fromBoxCharacters(
      std::u16string_view(doc_).substr(static_cast<size_t>(start), end - static_cast<size_t>(start)));
}

std::vector<Text> MemoryEditBox::displayLines() {
  std::vector<Text> lines;
  size_t pos = 0;
  for (;;) {
    const size_t end = doc_.find(u'\n', pos);
    lines.push_back(
        fromBoxCharacters(std::u16string_view(doc_).substr(pos, end == std::u16string::npos ? end : end - pos)));
    if (end == std::u16string::npos) return lines;
    pos = end + 1;
  }
}

int MemoryEditBox::caretLine() {
  return static_cast<int>(std::count(doc_.begin(), doc_.begin() + static_cast<std::ptrdiff_t>(caret_), u'\n'));
}

void MemoryEditBox::clearSelection() {
  // An empty selection leaves no undo entry and does not set modified.
  if (selEnd() > selStart()) replaceSelection(u"");
}

void MemoryEditBox::copy() {
  if (clipboard_ && selEnd() > selStart()) clipboard_->setText(selectedText());
}

void MemoryEditBox::cut() {
  if (selEnd() == selStart()) return;
  // The text is copied before it is removed, so a cut with no clipboard still deletes it.
  copy();
  replaceSelection(u"");
}

void MemoryEditBox::paste() {
  // With nothing to paste, no undo entry is pushed.
  if (!clipboard_ || !clipboard_->hasText()) return;
  replaceSelection(toBoxCharacters(clipboard_->text()));
}

void MemoryEditBox::undo() {
  if (undo_.empty()) return;
  State s = std::move(undo_.back());
  undo_.pop_back();
  doc_ = std::move(s.doc);
  anchor_ = std::min(s.anchor, doc_.size());
  caret_ = std::min(s.caret, doc_.size());
  modified_ = true;
}

void MemoryEditBox::pressKey(Key key, bool ctrl, bool shift) {
  // Both helpers step over a surrogate pair as one character, so no key splits a four-byte GB18030
  // character. At either end of the buffer they return the position unchanged.
  auto charAfter = [&](size_t p) -> size_t {
    if (p >= doc_.size()) return p;
    bool pair = doc_[p] >= 0xD800 && doc_[p] <= 0xDBFF && p + 1 < doc_.size();
    return p + (pair ? 2 : 1);
  };
  auto charBefore = [&](size_t p) -> size_t {
    if (p == 0) return 0;
    bool pair = p >= 2 && doc_[p - 1] >= 0xDC00 && doc_[p - 1] <= 0xDFFF;
    return p - (pair ? 2 : 1);
  };
  switch (key) {
    case Key::A:
      if (ctrl) setSelectionLength(-1);
      break;
    case Key::V:
      if (ctrl) paste();
      break;
    case Key::Z:
      if (ctrl) undo();
      break;
    case Key::Delete:
      // Delete with no selection first widens the selection by one character and then removes it
      // through replaceSelection, so the deletion can be undone; at the end nothing is removed.
      if (selEnd() == selStart()) caret_ = charAfter(caret_);
      if (selEnd() > selStart()) replaceSelection(u"");
      break;
    case Key::Backspace:
      // Backspace widens backwards by moving the anchor, so the caret ends at the removed
      // character's start.
      if (selEnd() == selStart()) anchor_ = charBefore(caret_);
      if (selEnd() > selStart()) replaceSelection(u"");
      break;
    case Key::Right:
      if (shift) {
        caret_ = charAfter(caret_);
      } else {
        // Without shift, a selection collapses at its end; otherwise the caret moves one
        // character.
        caret_ = selEnd() > selStart() ? selEnd() : charAfter(caret_);
        anchor_ = caret_;
      }
      break;
    case Key::Ctrl:
    case Key::Shift:
      break;
  }
}

void MemoryEditBox::simulateKeys(const std::vector<Key>& keys) {
  bool ctrl = false, shift = false;
  // Ctrl and Shift stay held for the rest of the sequence once pressed: {Ctrl, A} selects all, and
  // a later Right would also count as Ctrl+Right.
  for (Key k : keys) {
    if (k == Key::Ctrl) ctrl = true;
    if (k == Key::Shift) shift = true;
    pressKey(k, ctrl, shift);
  }
}

}  // namespace mofa
