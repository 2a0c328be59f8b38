#include "app/qt_edit_box.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "app/qt_text.h"

namespace mofa {
namespace {

Text fromWidget(const QString& s) {
  return fromBoxCharacters(
      std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

// One display line's characters (no line break among them).
Text lineFromWidget(const QString& s) {
  return u16ToGbkKeepingSurrogates(
      std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

QString toWidget(const Text& text) {
  std::u16string u = toBoxCharacters(text);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

// The widget lays blocks out lazily; a block not laid out yet reports no lines.
int lineCountOf(QPlainTextEdit* e, const QTextBlock& b) {
  if (!b.layout()) return 0;
  if (b.layout()->lineCount() == 0) e->document()->documentLayout()->blockBoundingRect(b);
  return b.layout()->lineCount();
}

Qt::Key qtKey(Key k) {
  switch (k) {
    case Key::Ctrl:
      return Qt::Key_Control;
    case Key::Shift:
      return Qt::Key_Shift;
    case Key::A:
      return Qt::Key_A;
    case Key::V:
      return Qt::Key_V;
    case Key::Z:
      return Qt::Key_Z;
    case Key::Delete:
      return Qt::Key_Delete;
    case Key::Backspace:
      return Qt::Key_Backspace;
    case Key::Right:
      return Qt::Key_Right;
  }
  return Qt::Key_unknown;
}

}  // namespace

Text QtEditBox::content() const { return fromWidget(editor_->document()->toRawText()); }

void QtEditBox::setContent(const Text& text) {
  QTextCursor c(editor_->document());
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.insertText(toWidget(text));
  c.endEditBlock();
  c.movePosition(QTextCursor::Start);
  editor_->setTextCursor(c);
  editor_->document()->setModified(false);
}

bool QtEditBox::modified() const { return editor_->document()->isModified(); }

void QtEditBox::setSelectionStart(int position) {
  QTextCursor c = editor_->textCursor();
  int end = editor_->document()->characterCount() - 1;
  c.setPosition(std::clamp(position, 0, std::max(end, 0)));
  editor_->setTextCursor(c);
}

int QtEditBox::selectionLength() const {
  QTextCursor c = editor_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void QtEditBox::setSelectionLength(int length) {
  QTextCursor c = editor_->textCursor();
  if (length < 0) {
    c.select(QTextCursor::Document);
  } else {
    int start = c.selectionStart();
    int end = editor_->document()->characterCount() - 1;
    c.setPosition(start);
    c.setPosition(std::min(start + length, std::max(end, 0)), QTextCursor::KeepAnchor);
  }
  editor_->setTextCursor(c);
}

Text QtEditBox::selectedText() const { return fromWidget(editor_->textCursor().selectedText()); }

void QtEditBox::setSelectedText(const Text& text) {
  // One edit block, as setContent: a replacement of any size is one undo step, and the
  // layout hears of it once.
  QTextCursor c = editor_->textCursor();
  c.beginEditBlock();
  c.insertText(toWidget(text));
  c.endEditBlock();
  editor_->setTextCursor(c);
}

bool QtEditBox::locateDisplayLine(int index, QTextBlock& block, int& lineInBlock) {
  if (index < 0) return false;
  for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next()) {
    int n = lineCountOf(editor_, b);
    if (index < n) {
      block = b;
      lineInBlock = index;
      return true;
    }
    index -= n;
  }
  return false;
}

int QtEditBox::displayLineCount() {
  int total = 0;
  for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next()) total += lineCountOf(editor_, b);
  return total;
}

Text QtEditBox::displayLineText(int index) {
  QTextBlock b;
  int line = 0;
  if (!locateDisplayLine(index, b, line)) return {};
  QTextLine l = b.layout()->lineAt(line);
  return lineFromWidget(b.text().mid(l.textStart(), l.textLength()));
}

std::vector<Text> QtEditBox::displayLines() {
  std::vector<Text> lines;
  for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next()) {
    const int n = lineCountOf(editor_, b);
    const QString text = b.text();
    for (int k = 0; k < n; ++k) {
      const QTextLine l = b.layout()->lineAt(k);
      lines.push_back(lineFromWidget(text.mid(l.textStart(), l.textLength())));
    }
  }
  return lines;
}

int QtEditBox::lineStart(int index) {
  QTextBlock b;
  int line = 0;
  if (!locateDisplayLine(index, b, line)) return -1;
  return b.position() + b.layout()->lineAt(line).textStart();
}

int QtEditBox::caretLine() {
  QTextCursor c = editor_->textCursor();
  QTextBlock caretBlock = c.block();
  int before = 0;
  for (QTextBlock b = editor_->document()->begin(); b.isValid() && b != caretBlock; b = b.next())
    before += lineCountOf(editor_, b);
  lineCountOf(editor_, caretBlock);
  QTextLine l = caretBlock.layout()->lineForTextPosition(c.positionInBlock());
  return before + (l.isValid() ? l.lineNumber() : 0);
}

EditBox::DisplayLine QtEditBox::caretDisplayLine() {
  // Only the caret's own paragraph needs laying out to find its display line.
  QTextCursor c = editor_->textCursor();
  QTextBlock b = c.block();
  if (lineCountOf(editor_, b) == 0) return {};
  QTextLine l = b.layout()->lineForTextPosition(c.positionInBlock());
  if (!l.isValid()) return {};
  return {b.position() + l.textStart(), lineFromWidget(b.text().mid(l.textStart(), l.textLength()))};
}

void QtEditBox::clearSelection() {
  QTextCursor c = editor_->textCursor();
  c.removeSelectedText();
  editor_->setTextCursor(c);
}

void QtEditBox::cut() { editor_->cut(); }
void QtEditBox::copy() { editor_->copy(); }
void QtEditBox::paste() { editor_->paste(); }
void QtEditBox::undo() { editor_->undo(); }

bool QtEditBox::wordWrap() const { return editor_->lineWrapMode() != QPlainTextEdit::NoWrap; }

void QtEditBox::setWordWrap(bool on) {
  editor_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void QtEditBox::setFont(const FontSpec& font) {
  QFont f(QString::fromStdString(font.family), font.pointSize > 0 ? font.pointSize : -1);
  editor_->setFont(f);
  QPalette p = editor_->palette();
  p.setColor(QPalette::Text, QColor::fromRgb(font.rgb));
  editor_->setPalette(p);
}

void QtEditBox::simulateKeys(const std::vector<Key>& keys) {
  Qt::KeyboardModifiers mods;
  for (Key k : keys) {
    if (k == Key::Ctrl) mods |= Qt::ControlModifier;
    if (k == Key::Shift) mods |= Qt::ShiftModifier;
    QKeyEvent press(QEvent::KeyPress, qtKey(k), mods);
    QApplication::sendEvent(editor_, &press);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    QKeyEvent release(QEvent::KeyRelease, qtKey(*it), mods);
    QApplication::sendEvent(editor_, &release);
    if (*it == Key::Ctrl) mods &= ~Qt::ControlModifier;
    if (*it == Key::Shift) mods &= ~Qt::ShiftModifier;
  }
}

}  // namespace mofa
