#include "app/qt_edit_box.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

QString toWidget(std::string_view text) {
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

namespace {

// Sees the writer's input to the widget before the widget does.
class InputWatch final : public QObject {
 public:
  InputWatch(QObject* parent, std::function<void()> onInput) : QObject(parent), onInput_(std::move(onInput)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::Drop:
        onInput_();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::function<void()> onInput_;
};

// An opened document of up to kFirstPart bytes goes in at once; a larger one shows that much
// first (more than fills a large screen) and takes the rest in parts of about kLoadPart, each a
// few milliseconds of the widget's work.
constexpr size_t kFirstPart = 64 * 1024;
constexpr size_t kLoadPart = 256 * 1024;

// Where a part of the text from `from` of about `size` bytes ends: after the first CR LF past
// from + size (no character's bytes hold a CR or LF, so a part always ends between characters
// and with a paragraph), or at the end of the text.
size_t partEnd(std::string_view text, size_t from, size_t size = kLoadPart) {
  if (text.size() - from <= size) return text.size();
  const size_t br = text.find("\r\n", from + size);
  return br == std::string_view::npos ? text.size() : br + 2;
}

}  // namespace

QtEditBox::QtEditBox(QPlainTextEdit* editor) : editor_(editor), loader_(new QTimer(editor)), inputWatch_(nullptr) {
  // Any change of the widget's text (typing, undo, a paste) makes the kept copy stale; the
  // parts of an opened document coming in do not.
  watch_ = QObject::connect(editor_->document(), &QTextDocument::contentsChanged, editor_, [this] {
    if (!appending_) cacheValid_ = false;
  });
  loader_->setSingleShot(true);
  QObject::connect(loader_, &QTimer::timeout, editor_, [this] { loadNextPart(); });
  inputWatch_ = new InputWatch(editor_, [this] { finishLoading(); });
  editor_->installEventFilter(inputWatch_);
  editor_->viewport()->installEventFilter(inputWatch_);
}

QtEditBox::~QtEditBox() {
  QObject::disconnect(watch_);
  // Nothing of the box may run after it.
  delete loader_.data();
  delete inputWatch_.data();
}

const std::string& QtEditBox::loadingText() const { return loadingFromCache_ ? *cache_ : loadingText_; }

void QtEditBox::appendPending(size_t end) const {
  QTextDocument* doc = editor_->document();
  const std::u16string part = toBoxCharacters(std::string_view(loadingText()).substr(loadedTo_, end - loadedTo_));
  appending_ = true;
  // The document records nothing to undo while undo is off; its history is empty (the file
  // was just opened and no input reached the widget since), so turning it off loses nothing.
  doc->setUndoRedoEnabled(false);
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  c.insertText(QString::fromRawData(reinterpret_cast<const QChar*>(part.data()), static_cast<qsizetype>(part.size())));
  doc->setUndoRedoEnabled(true);
  doc->setModified(false);
  appending_ = false;
  loadedTo_ = end;
  if (!loading()) stopLoading();
}

void QtEditBox::stopLoading() const {
  loader_->stop();
  loadingText_ = std::string();
  loadingFromCache_ = false;
  loadedTo_ = loadingEnd_ = 0;
}

void QtEditBox::loadNextPart() {
  if (!loading()) return;
  appendPending(partEnd(loadingText(), loadedTo_));
  if (loading()) loader_->start(0);
}

void QtEditBox::finishLoading() const {
  if (loading()) appendPending(loadingEnd_);
}

namespace {
bool readsBackAsIs(std::string_view text);
}  // namespace

Text QtEditBox::content() const { return *sharedContent(); }

SharedText QtEditBox::sharedContent() const {
  if (!cacheValid_) {
    finishLoading();
    cache_ = fromWidget(editor_->document()->toRawText());
    cacheAsIs_ = readsBackAsIs(*cache_);
    cacheValid_ = true;
  }
  return cache_;
}

namespace {

// Whether one of the eight bytes of x is c.
inline bool hasByte(std::uint64_t x, unsigned char c) {
  const std::uint64_t y = x ^ (0x0101010101010101ULL * c);
  return ((y - 0x0101010101010101ULL) & ~y & 0x8080808080808080ULL) != 0;
}

// The length of the character at i of text when reading it back from the widget gives it byte
// for byte, else 0. Those are CR LF breaks, ASCII, two-byte characters and characters past
// U+FFFF (another four-byte form, the euro sign or a byte that is no character may come back
// otherwise).
inline size_t asIsCharacterLength(std::string_view text, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char b = p[i];
  if (b == '\r') return i + 1 < n && p[i + 1] == '\n' ? 2 : 0;
  if (b == '\n') return 0;
  if (b < 0x80) return 1;
  if (b == 0x80 || b == 0xFF || i + 1 >= n) return 0;
  const unsigned char t = p[i + 1];
  // A four-byte form of a character past U+FFFF (an emoji) stands for it by arithmetic alone,
  // and the character goes back to the same form.
  if (t <= 0x39 && supplementaryCharacterAt(text, i) != 0) return 4;
  if (t < 0x40 || t == 0x7F || t == 0xFF) return 0;
  if (b == 0xA2 && t == 0xE3) return 0;  // the euro sign comes back as the one byte 0x80
  return 2;
}

// The length of the leading part of text that reads back from the widget as it is. ASCII
// without line breaks goes eight bytes at a time.
size_t asIsPrefix(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80 && b != '\r' && b != '\n') {
      std::uint64_t x;
      if (i + 8 <= n && (std::memcpy(&x, p + i, 8), (x & 0x8080808080808080ULL) == 0) && !hasByte(x, '\r') &&
          !hasByte(x, '\n')) {
        i += 8;
      } else {
        ++i;
      }
      continue;
    }
    const size_t len = asIsCharacterLength(text, i);
    if (len == 0) break;
    i += len;
  }
  return i;
}

// Whether reading text back from the widget gives it byte for byte.
bool readsBackAsIs(std::string_view text) { return asIsPrefix(text) == text.size(); }

// What reading text back from the widget gives: the text itself where it reads back as it is,
// and each run of characters that does not converted there and back, so a file with a stray
// byte on every line costs little more than one without.
Text readBackForm(std::string_view text) {
  const size_t n = text.size();
  size_t i = asIsPrefix(text);
  if (i == n) return Text(text);
  Text out;
  out.reserve(n + n / 8);
  out.append(text.substr(0, i));
  while (i < n) {
    size_t end = i;
    do {
      end += gbkCharLength(text, end);
    } while (end < n && asIsCharacterLength(text, end) == 0);
    std::u16string u = toBoxCharacters(text.substr(i, end - i));
    // The widget takes the frame marks as paragraph breaks too.
    for (char16_t& c : u)
      if (c == 0xFDD0 || c == 0xFDD1) c = u'\n';
    out += fromBoxCharacters(u);
    const size_t asIs = asIsPrefix(text.substr(end));
    out.append(text.substr(end, asIs));
    i = end + asIs;
  }
  return out;
}

// The length in bytes of the character at i of a text that reads back as it is, and in units
// the number of the widget's characters it takes (two for one past U+FFFF); 0 when the text
// ends before the character would.
size_t asIsLength(const unsigned char* p, size_t n, size_t i, size_t& units) {
  const unsigned char b = p[i];
  units = 1;
  size_t len = 2;  // a CR LF (one paragraph break) or a double-byte character
  if (b < 0x80 && b != '\r') {
    len = 1;
  } else if (b >= 0x80 && i + 1 < n && p[i + 1] <= 0x39) {
    units = 2;
    len = 4;
  }
  return i + len <= n ? len : 0;
}

// How many bytes from a and b are the same, up to n.
size_t sameBytes(const unsigned char* a, const unsigned char* b, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// Moves i over the whole characters of a text that reads back as it is (p, n bytes) that end
// by `end`, and gives the number of the widget's characters they are. Eight ASCII bytes
// without a CR are taken at once. The lengths are asIsLength's, spelled out: this loop walks
// every byte a clean-up leaves, and calling asIsLength here made the trim of a large article
// about 5 % slower in window_bench.
size_t wholeCharactersIn(const unsigned char* p, size_t n, size_t& i, size_t end) {
  size_t j = i, units = 0;
  while (j < end) {
    std::uint64_t x;
    if (p[j] < 0x80 && j + 8 <= end && (std::memcpy(&x, p + j, 8), (x & 0x8080808080808080ULL) == 0) &&
        !hasByte(x, '\r')) {
      j += 8;
      units += 8;
      continue;
    }
    const unsigned char b = p[j];
    if (b < 0x80) {
      const size_t len = b == '\r' ? 2 : 1;
      if (j + len > end) break;
      j += len;
      ++units;
    } else if (j + 1 < n && p[j + 1] <= 0x39) {
      if (j + 4 > end) break;
      j += 4;
      units += 2;
    } else {
      if (j + 2 > end) break;
      j += 2;
      ++units;
    }
  }
  i = j;
  return units;
}

// A run of characters one text has and the other does not: bytes [byteBegin, byteEnd) of the
// longer, which are the widget's characters [begin, end) of it.
struct AsIsRun {
  size_t byteBegin, byteEnd, begin, end;
};

// Whether every character of shorter appears in longer in order, when both are taken as texts
// that read back as they are; if so, the runs of longer not matched, earliest match first.
// Works on the bytes, so a clean-up of a large article needs neither text converted. Stretches
// both have byte for byte are compared eight bytes at a time and only walked for their
// characters. Every character matched is a character of the other text, so when one of the
// two reads back as it is, so does all of the other but its runs.
bool unmatchedAsIsRuns(std::string_view longer, std::string_view shorter, std::vector<AsIsRun>& runs) {
  runs.clear();
  const auto* lp = reinterpret_cast<const unsigned char*>(longer.data());
  const auto* sp = reinterpret_cast<const unsigned char*>(shorter.data());
  const size_t ln = longer.size(), sn = shorter.size();
  size_t i = 0, k = 0, at = 0, units = 0;
  while (k < sn) {
    // The characters both have from here.
    const size_t same = i + sameBytes(lp + i, sp + k, std::min(ln - i, sn - k));
    const size_t start = i;
    at += wholeCharactersIn(lp, ln, i, same);
    k += i - start;
    if (k >= sn) break;
    // The character at k of shorter is not the one at i of longer: the run up to where it
    // comes next.
    size_t kUnits = 0;
    const size_t kl = asIsLength(sp, sn, k, kUnits);
    if (kl == 0) return false;
    const size_t from = i, fromAt = at;
    for (;;) {
      if (i >= ln) return false;
      const size_t il = asIsLength(lp, ln, i, units);
      if (il == 0) return false;
      if (il == kl && std::memcmp(lp + i, sp + k, kl) == 0) break;
      i += il;
      at += units;
    }
    runs.push_back({from, i, fromAt, at});
    i += kl;
    k += kl;
    at += kUnits;
  }
  if (i < ln) {
    const size_t from = i, fromAt = at;
    at += wholeCharactersIn(lp, ln, i, ln);
    if (i < ln) return false;  // a character cut short
    runs.push_back({from, i, fromAt, at});
  }
  return true;
}

// Whether each of the runs of text reads back as it is on its own.
bool runsReadBackAsIs(std::string_view text, const std::vector<AsIsRun>& runs) {
  for (const AsIsRun& r : runs)
    if (!readsBackAsIs(text.substr(r.byteBegin, r.byteEnd - r.byteBegin))) return false;
  return true;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The widget keeps a paragraph break as U+2029 where the box's characters have "\n".
bool sameChar(char16_t widget, char16_t box) { return widget == box || (widget == 0x2029 && box == u'\n'); }
// The length of the character at i: two for a surrogate pair, else one.
size_t charLength(std::u16string_view s, size_t i) {
  return isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1]) ? 2 : 1;
}

// A run of characters one side has and the other does not: [begin, end) of the longer side,
// found at `at` of the shorter.
struct Run {
  size_t begin, end;
};

// Whether every character of shorter appears in longer in order; if so, the runs of longer
// that are not matched, earliest match first. Pairs of surrogates are matched whole.
bool unmatchedRuns(std::u16string_view longer, std::u16string_view shorter, bool widgetIsLonger,
                   std::vector<Run>& runs) {
  runs.clear();
  size_t i = 0;
  for (size_t k = 0; k < shorter.size();) {
    const size_t kl = charLength(shorter, k);
    const size_t from = i;
    for (;;) {
      if (i >= longer.size()) return false;
      const size_t il = charLength(longer, i);
      bool same = il == kl;
      for (size_t q = 0; same && q < kl; ++q)
        same = widgetIsLonger ? sameChar(longer[i + q], shorter[k + q]) : sameChar(shorter[k + q], longer[i + q]);
      if (same) break;
      i += il;
    }
    if (i > from) runs.push_back({from, i});
    i += kl;
    k += kl;
  }
  if (i < longer.size()) runs.push_back({i, longer.size()});
  return true;
}

// Takes the runs (of the widget's characters, offset by `at`) out, from the last back so that
// the positions of the earlier ones still hold.
template <typename RunList>
void removeRuns(QTextCursor& c, const RunList& runs, size_t at) {
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    c.setPosition(static_cast<int>(at + r->begin));
    c.setPosition(static_cast<int>(at + r->end), QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
}

// Puts the runs of a longer text in (offset by `at`), from the last back; textOf(k) gives the
// characters of run k. Each run goes in before the old character that follows it: its place
// in the old text is its place in the new one less what went in before it.
template <typename RunList, typename TextOf>
void insertRuns(QTextCursor& c, const RunList& runs, size_t at, TextOf textOf) {
  std::vector<size_t> place(runs.size());
  size_t added = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    place[k] = runs[k].begin - added;
    added += runs[k].end - runs[k].begin;
  }
  for (size_t k = runs.size(); k-- > 0;) {
    c.setPosition(static_cast<int>(at + place[k]));
    c.insertText(textOf(k));
  }
}

}  // namespace

bool QtEditBox::replaceChanged(const Text& text) {
  QTextDocument* doc = editor_->document();
  // The runs a clean-up takes out or puts in (see below) are found on the kept copy's bytes
  // where both texts read back as they are, which spares converting either (and reading the
  // new text through to know that it does).
  if (cacheValid_ && cacheAsIs_) {
    std::vector<AsIsRun> runs;
    QTextCursor c(doc);
    // A shorter text can only have lost characters, a longer one only gained them.
    if (text.size() <= cache_->size() && unmatchedAsIsRuns(*cache_, text, runs)) {
      removeRuns(c, runs, 0);
      return true;
    }
    if (text.size() > cache_->size() && unmatchedAsIsRuns(text, *cache_, runs) && runsReadBackAsIs(text, runs)) {
      insertRuns(c, runs, 0, [&](size_t k) {
        return toWidget(std::string_view(text).substr(runs[k].byteBegin, runs[k].byteEnd - runs[k].byteBegin));
      });
      return true;
    }
  }
  const QString widgetText = doc->toRawText();
  const std::u16string_view was(reinterpret_cast<const char16_t*>(widgetText.utf16()),
                                static_cast<size_t>(widgetText.size()));
  const std::u16string now = toBoxCharacters(text);
  // What both share at either end stays; a surrogate pair is never cut.
  const size_t shorter = std::min(was.size(), now.size());
  size_t head = 0, tail = 0;
  while (head < shorter && sameChar(was[head], now[head])) ++head;
  if (head > 0 && isHigh(was[head - 1])) --head;
  while (tail < shorter - head && sameChar(was[was.size() - 1 - tail], now[now.size() - 1 - tail])) ++tail;
  if (tail > 0 && tail < was.size() && isLow(was[was.size() - tail])) --tail;
  const std::u16string_view oldMiddle = was.substr(head, was.size() - head - tail);
  const std::u16string_view newMiddle = std::u16string_view(now).substr(head, now.size() - head - tail);
  auto qs = [](std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
  };

  QTextCursor c(doc);
  std::vector<Run> runs;
  // A clean-up that only takes characters out (spaces, blank lines, a word) or only puts some
  // in (indents, blank lines) changes just those runs, from the last back so that the
  // positions of the earlier ones still hold.
  if (unmatchedRuns(oldMiddle, newMiddle, true, runs)) {
    removeRuns(c, runs, head);
    return readsBackAsIs(text);
  }
  if (unmatchedRuns(newMiddle, oldMiddle, false, runs)) {
    insertRuns(c, runs, head,
               [&](size_t k) { return qs(newMiddle.substr(runs[k].begin, runs[k].end - runs[k].begin)); });
    return readsBackAsIs(text);
  }
  c.setPosition(static_cast<int>(head));
  c.setPosition(static_cast<int>(head + oldMiddle.size()), QTextCursor::KeepAnchor);
  c.insertText(qs(newMiddle));
  return readsBackAsIs(text);
}

void QtEditBox::replaceAll(Text text) {
  finishLoading();
  // The same text again leaves the document, its undo history and its layout alone.
  if (cacheValid_ && cache_ == text) return;
  QTextCursor c(editor_->document());
  c.beginEditBlock();
  const bool asIs = replaceChanged(text);
  c.endEditBlock();
  if (asIs) {
    cache_ = std::move(text);
    cacheAsIs_ = true;
  } else {
    cache_ = readBackForm(text);
    cacheAsIs_ = readsBackAsIs(*cache_);
  }
  cacheValid_ = true;
}

void QtEditBox::setContent(Text text) {
  replaceAll(std::move(text));
  QTextCursor c(editor_->document());
  c.movePosition(QTextCursor::Start);
  editor_->setTextCursor(c);
  editor_->document()->setModified(false);
}

void QtEditBox::openContent(Text text, bool plainCharacters) {
  // A document still coming in is dropped for the new one.
  stopLoading();
  // The kept copy is the text itself where it reads back as it is, and the parts still to
  // come are read from it; otherwise the text is kept aside until it is all in.
  cacheAsIs_ = plainCharacters || readsBackAsIs(text);
  if (cacheAsIs_) {
    cache_ = std::move(text);
    loadingFromCache_ = true;
  } else {
    cache_ = readBackForm(text);
    cacheAsIs_ = readsBackAsIs(*cache_);
    loadingText_ = std::move(text);
  }
  cacheValid_ = true;
  const std::string& all = loadingText();
  // The first part the fastest way the widget shows a text, which also starts the undo
  // history afresh; the widget copies the characters, so they need no string of their own.
  const size_t first = partEnd(all, 0, kFirstPart);
  const std::u16string u = toBoxCharacters(std::string_view(all).substr(0, first));
  appending_ = true;
  editor_->setPlainText(
      QString::fromRawData(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size())));
  appending_ = false;
  loadedTo_ = first;
  loadingEnd_ = all.size();
  if (loading())
    loader_->start(0);
  else
    stopLoading();
  QTextCursor c(editor_->document());
  c.movePosition(QTextCursor::Start);
  editor_->setTextCursor(c);
  editor_->document()->setModified(false);
}

void QtEditBox::pasteOverAll(Text text) {
  replaceAll(std::move(text));
  QTextCursor c(editor_->document());
  c.movePosition(QTextCursor::End);
  editor_->setTextCursor(c);
  editor_->document()->setModified(true);
}

bool QtEditBox::modified() const { return editor_->document()->isModified(); }

void QtEditBox::setSelectionStart(int position) {
  finishLoading();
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
  finishLoading();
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
  finishLoading();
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
  finishLoading();
  int total = 0;
  for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next()) total += lineCountOf(editor_, b);
  return total;
}

Text QtEditBox::displayLineText(int index) {
  finishLoading();
  QTextBlock b;
  int line = 0;
  if (!locateDisplayLine(index, b, line)) return {};
  QTextLine l = b.layout()->lineAt(line);
  return lineFromWidget(b.text().mid(l.textStart(), l.textLength()));
}

std::vector<Text> QtEditBox::displayLines() {
  finishLoading();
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
  finishLoading();
  QTextBlock b;
  int line = 0;
  if (!locateDisplayLine(index, b, line)) return -1;
  return b.position() + b.layout()->lineAt(line).textStart();
}

int QtEditBox::caretLine() {
  finishLoading();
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
  finishLoading();
  // Only the caret's own paragraph needs laying out to find its display line.
  QTextCursor c = editor_->textCursor();
  QTextBlock b = c.block();
  if (lineCountOf(editor_, b) == 0) return {};
  QTextLine l = b.layout()->lineForTextPosition(c.positionInBlock());
  if (!l.isValid()) return {};
  return {b.position() + l.textStart(), lineFromWidget(b.text().mid(l.textStart(), l.textLength()))};
}

void QtEditBox::clearSelection() {
  finishLoading();
  QTextCursor c = editor_->textCursor();
  c.removeSelectedText();
  editor_->setTextCursor(c);
}

void QtEditBox::cut() {
  finishLoading();
  editor_->cut();
}
void QtEditBox::copy() {
  finishLoading();
  editor_->copy();
}
void QtEditBox::paste() {
  finishLoading();
  editor_->paste();
}
void QtEditBox::undo() {
  finishLoading();
  editor_->undo();
}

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
  finishLoading();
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
