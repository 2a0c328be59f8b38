/*
 * Runs the forbidden-word check on the editor's content and shows the result as a list and as
 * coloured marks in the editor, in a non-modal window beside the document. runCheck loads the word
 * list and finds occurrences in a snapshot of the text. From those it derives the editor ranges,
 * the rows for each word and a cycling position for each row, and double-clicks and replaceAll
 * work from that snapshot. marking_ says the snapshot still matches the editor. Any edit made
 * while it is set clears everything and calls stopped_, and closing the window does the same.
 */
#include "app/forbidden_words_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qt_text.h"

namespace mofa {
namespace {

// Builds the QString from a known length of UTF-8 bytes, so a view with no terminating zero is
// read correctly.
QString u8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// {3, 7, 12} gives "3, 7, 12", and an empty list gives an empty string.
QString linesText(const std::vector<int>& lines) {
  QStringList parts;
  for (int line : lines) parts << QString::number(line);
  return parts.join(QStringLiteral(", "));
}

}  // namespace

ForbiddenWordsWindow::ForbiddenWordsWindow(const Environment& env, EditorContext& ctx, QPlainTextEdit* editor,
                                           OpenFileFunction openFile, std::function<void()> stopped, QWidget* parent)
    : QDialog(parent),
      env_(env),
      ctx_(ctx),
      editor_(editor),
      openFile_(std::move(openFile)),
      stopped_(std::move(stopped)) {
  setObjectName(QStringLiteral("违禁词检测"));
  setWindowTitle(QStringLiteral("违禁词检测"));
  setModal(false);
  resize(460, 360);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setWordWrap(true);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("words"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setHeaderLabels(
      {QStringLiteral("违禁词"), QStringLiteral("次数"), QStringLiteral("行号"), QStringLiteral("建议")});
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 110);
  list_->setColumnWidth(1, 50);
  list_->setColumnWidth(2, 140);
  replace_ = new QPushButton(QStringLiteral("全部替换"), this);
  replace_->setObjectName(QStringLiteral("全部替换"));
  edit_ = new QPushButton(QStringLiteral("编辑词库"), this);
  edit_->setObjectName(QStringLiteral("编辑词库"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(replace_);
  buttons->addWidget(edit_);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { selectNextOccurrence(list_->indexOfTopLevelItem(item)); });
  connect(replace_, &QPushButton::clicked, this, [this] { replaceAll(); });
  connect(edit_, &QPushButton::clicked, this, [this] { editList(); });
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });
  // Every change to the editor's text reaches documentChanged, including the change replaceAll
  // makes itself, which is why replaceAll clears marking_ first.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { documentChanged(); });
}

std::string ForbiddenWordsWindow::listPath() const { return env_.programFile(kForbiddenWordFileName); }

bool ForbiddenWordsWindow::runCheck() {
  clearMarks();
  LoadedWordList loaded = loadForbiddenWordList(env_.files, listPath(), true);
  // On a failed load, words_, the rows and the list keep their old contents, but the marks are
  // already cleared and marking_ stays false.
  if (!loaded.ok) {
    ctx_.dialogs.message(utf8ToGbk(loaded.error + "。"), utf8ToGbk("违禁词检测"), MessageIcon::Exclamation,
                         MessageButtons::Ok);
    return false;
  }
  words_ = std::move(loaded.list);
  // The checked text is kept, so replaceAll works on exactly the text the occurrences were found
  // in.
  checkedText_ = ctx_.box.content();
  const ForbiddenWordMatcher matcher(words_);
  occurrences_ = matcher.find(checkedText_);
  ranges_ = boxRangesOf(checkedText_, occurrences_);
  rows_ = forbiddenWordRows(occurrences_, placesOf(checkedText_, occurrences_));
  nextOfRow_.assign(rows_.size(), 0);

  list_->clear();
  for (const ForbiddenWordRow& row : rows_) {
    const ForbiddenWord& w = words_.words[row.word];
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, toQString(w.word));
    item->setText(1, QString::number(row.occurrences.size()));
    item->setText(2, linesText(row.lines));
    item->setText(3, toQString(w.suggestion));
  }
  QString summary = occurrences_.empty() ? QStringLiteral("没有发现违禁词。")
                                         : QStringLiteral("发现 %1 个违禁词，共 %2 处。双击一行选中它在文中的位置。")
                                               .arg(rows_.size())
                                               .arg(occurrences_.size());
  // Lines of the list that are no entry are left out; the writer learns which.
  for (const std::string& problem : loaded.problems)
    summary += QStringLiteral("\n词库") + u8(problem) + QStringLiteral("，已跳过。");
  summary_->setText(summary);
  bool anySuggestion = false;
  // The replace button is enabled only when at least one found word has a suggestion to put in its
  // place.
  for (const ForbiddenOccurrence& o : occurrences_)
    anySuggestion = anySuggestion || !words_.words[o.word].suggestion.empty();
  replace_->setEnabled(anySuggestion);

  QList<QTextEdit::ExtraSelection> marks;
  QTextCharFormat format;
  format.setBackground(QColor(0xFF, 0xD5, 0x4F));
  format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  format.setUnderlineColor(Qt::red);
  for (const BoxRange& r : ranges_) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(editor_->document());
    mark.cursor.setPosition(r.start);
    mark.cursor.setPosition(r.end, QTextCursor::KeepAnchor);
    mark.format = format;
    marks.push_back(mark);
  }
  editor_->setExtraSelections(marks);
  // Set only once the marks are in place. From here on, documentChanged treats any edit as making
  // them stale.
  marking_ = true;
  return true;
}

void ForbiddenWordsWindow::clearMarks() {
  marking_ = false;
  editor_->setExtraSelections({});
  ranges_.clear();
}

void ForbiddenWordsWindow::stop() {
  clearMarks();
  hide();
}

void ForbiddenWordsWindow::documentChanged() {
  if (!marking_) return;
  // The marks belong to the text that was checked: an edit would leave them on the wrong
  // characters.
  clearMarks();
  occurrences_.clear();
  rows_.clear();
  list_->clear();
  replace_->setEnabled(false);
  summary_->setText(QStringLiteral("文本已改动，标记已清除。请再次选择 工具 → 违禁词检测。"));
  if (stopped_) stopped_();
}

void ForbiddenWordsWindow::selectNextOccurrence(int row) {
  // Ignored when no check is active, because ranges_ is empty then and the rows may still describe
  // an older text.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !marking_) return;
  const ForbiddenWordRow& r = rows_[static_cast<std::size_t>(row)];
  std::size_t& next = nextOfRow_[static_cast<std::size_t>(row)];
  // next cycles through the row's occurrences. With three occurrences, successive double-clicks
  // select the first, the second, the third, then the first again.
  const BoxRange range = ranges_[r.occurrences[next % r.occurrences.size()]];
  next = (next + 1) % r.occurrences.size();
  QTextCursor cursor(editor_->document());
  cursor.setPosition(range.start);
  cursor.setPosition(range.end, QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
  editor_->ensureCursorVisible();
  // The document's window takes the focus, so the selection shows in its active colour and
  // typing goes to the occurrence; this window stays in front of it.
  editor_->window()->activateWindow();
  editor_->setFocus();
}

void ForbiddenWordsWindow::replaceAll() {
  if (!marking_) return;
  const Text replaced = replaceWithSuggestions(checkedText_, occurrences_, words_);
  // When no suggestion changes the text, nothing is done and the marks stay.
  if (replaced == checkedText_) return;
  marking_ = false;  // the change below is this window's own
  ctx_.box.setContent(replaced);
  // Checks the new text again, which rebuilds the list and the marks and sets marking_ again if
  // the list still loads.
  runCheck();
}

void ForbiddenWordsWindow::editList() {
  const std::string path = listPath();
  // The default list is written first, so there is always a file to open.
  if (!loadForbiddenWordList(env_.files, path, true).ok && !fileExists(path)) {
    ctx_.dialogs.message(utf8ToGbk("无法创建词库 " + path + "。"), utf8ToGbk("违禁词检测"), MessageIcon::Exclamation,
                         MessageButtons::Ok);
    return;
  }
  // If there is no openFile function, or it returns false, the writer is told to open the file by
  // hand.
  if (!openFile_ || !openFile_(path))
    ctx_.dialogs.message(utf8ToGbk("无法打开词库 " + path + "，请用文本编辑器打开它。"), utf8ToGbk("违禁词检测"),
                         MessageIcon::Exclamation, MessageButtons::Ok);
}

void ForbiddenWordsWindow::closeEvent(QCloseEvent* event) {
  // Clears the marks so none stay on the document once the window is gone, then tells the owner
  // through stopped_.
  clearMarks();
  event->accept();
  if (stopped_) stopped_();
}

}  // namespace mofa
