/*
 * Builds the non-modal 本地查重 window and adapts its controls to LocalDuplicateCheck. Each button
 * gathers the folder list or the chosen row and passes it on together with the document's current
 * content. The check reports back through the LocalDuplicateView methods by calls queued to this
 * window, which redraw the progress bar, the result rows, the summary and the marks in the edit
 * box. The folder list is loaded from the check when the window is built and written back after
 * every add or remove. The check is stopped when the window closes and again in the destructor,
 * and openLocalDuplicateWindow reuses a window already open under the same parent.
 */
#include "app/local_duplicate_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/qt_edit_box.h"
#include "app/qt_text.h"

namespace mofa {
namespace {

// Column indices in the same order as the header labels set in the constructor.
enum Column { kFile, kShare, kPassages, kLongest, kLongestText };

// The property an edit box carries while it shows marks, and whose clearing is wired once.
constexpr const char* kMarksWired = "mofaLocalDuplicateMarksWired";

QString guaranteeText() {
  // %1 becomes kSimilarGuaranteedLength, so the hint always states the same run length the check
  // guarantees.
  return QStringLiteral(
             "与所选文件夹（含子文件夹）中的 .txt 文章对比：连续 %1 个以上相同的汉字、字母或数字必能找到，"
             "标点、空格和全角半角不影响；改写过的句子（同义替换、调换语序）查不出。")
      .arg(kSimilarGuaranteedLength);
}

}  // namespace

LocalDuplicateWindow::LocalDuplicateWindow(const Environment& env, EditorContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(env), ctx_(ctx), check_(env_, *this, [this](std::function<void()> f) {
        // Queued to this window: once it is destroyed, what is still pending is dropped.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
      }) {
  setObjectName(QStringLiteral("LocalDuplicateWindow"));
  setWindowTitle(QStringLiteral("本地查重"));
  resize(640, 480);

  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(guaranteeText(), this);
  hint->setObjectName(QStringLiteral("说明"));
  hint->setWordWrap(true);
  layout->addWidget(hint);

  auto* folderRow = new QHBoxLayout;
  folders_ = new QListWidget(this);
  folders_->setObjectName(QStringLiteral("文件夹列表"));
  folders_->setMaximumHeight(72);
  folderRow->addWidget(folders_, 1);
  auto* folderButtons = new QVBoxLayout;
  add_ = new QPushButton(QStringLiteral("添加文件夹"), this);
  add_->setObjectName(QStringLiteral("添加文件夹"));
  connect(add_, &QPushButton::clicked, this, [this] { addFolder(); });
  remove_ = new QPushButton(QStringLiteral("移除"), this);
  remove_->setObjectName(QStringLiteral("移除"));
  connect(remove_, &QPushButton::clicked, this, [this] { removeFolder(); });
  folderButtons->addWidget(add_);
  folderButtons->addWidget(remove_);
  folderButtons->addStretch();
  folderRow->addLayout(folderButtons);
  layout->addLayout(folderRow);

  auto* runRow = new QHBoxLayout;
  start_ = new QPushButton(QStringLiteral("开始查重"), this);
  start_->setObjectName(QStringLiteral("开始查重"));
  connect(start_, &QPushButton::clicked, this, [this] { startOrStop(); });
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("进度条"));
  progress_->setFormat(QStringLiteral("%v / %m 篇"));
  progress_->hide();
  runRow->addWidget(start_);
  runRow->addWidget(progress_, 1);
  layout->addLayout(runRow);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("结果列表"));
  // Long paths keep both their folder's start and the file's name in sight.
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHeaderLabels({QStringLiteral("文件"), QStringLiteral("重复比例"), QStringLiteral("重复段数"),
                          QStringLiteral("最长重复段（字）"), QStringLiteral("最长重复段")});
  const int widths[] = {220, 70, 70, 110, 300};
  for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
  list_->setToolTip(QStringLiteral("双击一行，在文档中标出与该文章重复的段落"));
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { markCurrentRow(); });
  layout->addWidget(list_, 1);

  auto* bottomRow = new QHBoxLayout;
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("结果说明"));
  summary_->setWordWrap(true);
  export_ = new QPushButton(QStringLiteral("导出"), this);
  export_->setObjectName(QStringLiteral("导出"));
  export_->setToolTip(QStringLiteral("将列表保存为 CSV 文件"));
  export_->setEnabled(false);
  connect(export_, &QPushButton::clicked, this, [this] { exportList(); });
  bottomRow->addWidget(summary_, 1);
  bottomRow->addWidget(export_);
  layout->addLayout(bottomRow);

  // Folders remembered from earlier sessions are listed directly, without saveFolders, so opening
  // the window writes nothing.
  for (const std::string& folder : check_.savedFolders()) folders_->addItem(pathToQString(folder));
}

void LocalDuplicateWindow::saveFolders() {
  std::vector<std::string> folders;
  for (int i = 0; i < folders_->count(); ++i) folders.push_back(pathFromQString(folders_->item(i)->text()));
  // The whole list is saved each time, in its displayed order, replacing whatever was remembered
  // before.
  Status saved = check_.saveFolders(folders);
  // The list still works for this session; only remembering it failed.
  if (!saved) summary_->setText(toQString(utf8ToGbk(saved.message())));
}

LocalDuplicateWindow::~LocalDuplicateWindow() {
  // Joined here, while this object is still a whole view for the worker's last reports.
  check_.stop();
}

void LocalDuplicateWindow::addFolder() {
  std::optional<std::string> path;
  if (chooser_) {
    path = chooser_();
  } else {
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文章所在的文件夹"));
    // A cancelled dialog returns an empty string, which leaves path unset, so nothing is added or
    // saved.
    if (!chosen.isEmpty()) path = pathFromQString(chosen);
  }
  if (path) addFolderPath(*path);
}

void LocalDuplicateWindow::addFolderPath(const std::string& path) {
  const QString shown = pathToQString(path);
  // An exact, case-sensitive match is skipped without saving. The same folder spelled with a
  // trailing separator or in other letter case is listed again.
  if (!folders_->findItems(shown, Qt::MatchExactly).isEmpty()) return;
  folders_->addItem(shown);
  saveFolders();
}

void LocalDuplicateWindow::removeFolder() {
  // Deleting the item takes it out of the list. With no current item, deleting null does nothing,
  // and the unchanged list is still saved.
  delete folders_->currentItem();
  saveFolders();
}

void LocalDuplicateWindow::startOrStop() {
  std::vector<std::string> folders;
  for (int i = 0; i < folders_->count(); ++i) folders.push_back(pathFromQString(folders_->item(i)->text()));
  // LocalDuplicateCheck decides from its own state whether this click starts or stops a check. The
  // content is taken now, so later edits do not affect a running check.
  check_.startOrStop(ctx_.box.content(), folders);
}

void LocalDuplicateWindow::markCurrentRow() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  // The row index is the item's top-level position, which follows the order in which showRows
  // created the items. The current content lets the check place the passages in the text as it is
  // now.
  check_.markRow(list_->indexOfTopLevelItem(item), ctx_.box.content());
}

void LocalDuplicateWindow::exportList() {
  // Guarded here as well as by the disabled button, so a direct call during a run or with no rows
  // does nothing.
  if (check_.running() || check_.rows().empty()) return;
  std::optional<std::string> path = ctx_.dialogs.saveFile({}, "本地查重.csv");
  if (!path) return;
  Status written = check_.exportCsv(env_.files, *path);
  // A failed write shows its message converted with utf8ToGbk. A cancelled save dialog has already
  // returned above with no message.
  if (!written) ctx_.dialogs.message(utf8ToGbk(written.message()), {}, MessageIcon::Exclamation, MessageButtons::Ok);
}

void LocalDuplicateWindow::setRunning(bool running) {
  start_->setText(running ? QStringLiteral("停止") : QStringLiteral("开始查重"));
  add_->setEnabled(!running);
  remove_->setEnabled(!running);
  progress_->setVisible(running);
}

void LocalDuplicateWindow::setProgress(int done, int total) {
  // A range of at least 1 keeps Qt from showing its busy indicator, which it uses for a 0..0
  // range. With total 0 the bar shows 0 of 1.
  progress_->setRange(0, std::max(total, 1));
  progress_->setValue(total > 0 ? done : 0);
}

void LocalDuplicateWindow::showRows(const std::vector<SimilarArticle>& rows, const std::vector<Text>& longestTexts) {
  // Each report rebuilds every row from scratch. A row beyond the end of longestTexts keeps its
  // last column empty.
  list_->clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    const SimilarArticle& r = rows[i];
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kFile, pathToQString(r.path));
    item->setToolTip(kFile, pathToQString(r.path));
    item->setText(kShare, QString::fromStdString(sharePercentText(r.share)));
    item->setText(kPassages, QString::number(r.passages.size()));
    item->setText(kLongest, QString::number(r.longest));
    if (i < longestTexts.size()) {
      item->setText(kLongestText, toQString(longestTexts[i]));
      item->setToolTip(kLongestText, toQString(longestTexts[i]));
    }
  }
}

void LocalDuplicateWindow::setSummary(const Text& text) { summary_->setText(toQString(text)); }

void LocalDuplicateWindow::setExportEnabled(bool enabled) { export_->setEnabled(enabled); }

void LocalDuplicateWindow::markPassages(const std::vector<PassageBoxRange>& ranges) {
  // Marks are drawn only when the box is the Qt edit box. For any other implementation the call
  // returns with nothing marked.
  auto* box = dynamic_cast<QtEditBox*>(&ctx_.box);
  if (!box) return;
  QPlainTextEdit* editor = box->widget();
  if (!editor->property(kMarksWired).toBool()) {
    editor->setProperty(kMarksWired, true);
    // Marks describe the text as it was checked: any change of the text takes them away.
    connect(editor, &QPlainTextEdit::textChanged, editor, [editor] {
      // Clears only when marks exist, so ordinary typing does not reset the extra selections on
      // every keystroke.
      if (!editor->extraSelections().isEmpty()) editor->setExtraSelections({});
    });
  }
  QList<QTextEdit::ExtraSelection> marks;
  QTextCharFormat format;
  format.setBackground(QColor(255, 214, 102));
  // characterCount includes the final paragraph separator, so end is the last valid cursor
  // position. Each range is clamped to it: on a 100-character text end is 100, and a range
  // starting at 95 with length 10 marks 95 to 100.
  const int end = editor->document()->characterCount() - 1;
  for (const PassageBoxRange& r : ranges) {
    QTextEdit::ExtraSelection mark;
    mark.format = format;
    mark.cursor = QTextCursor(editor->document());
    mark.cursor.setPosition(std::min(r.start, end));
    mark.cursor.setPosition(std::min(r.start + r.length, end), QTextCursor::KeepAnchor);
    marks.push_back(mark);
  }
  editor->setExtraSelections(marks);
  // The cursor moves to the first range's start so the editor scrolls to it. An empty list only
  // clears the marks.
  if (!ranges.empty()) {
    QTextCursor at(editor->document());
    at.setPosition(std::min(ranges.front().start, end));
    editor->setTextCursor(at);
    editor->ensureCursorVisible();
  }
}

void LocalDuplicateWindow::showMessage(const Text& text) {
  ctx_.dialogs.message(text, {}, MessageIcon::Exclamation, MessageButtons::Ok);
}

void LocalDuplicateWindow::closeEvent(QCloseEvent* event) {
  // The window sets no WA_DeleteOnClose here, so a closed window stays alive as the parent's
  // child. The check is stopped now rather than only at destruction.
  check_.stop();
  event->accept();
}

LocalDuplicateWindow* openLocalDuplicateWindow(const Environment& env, EditorContext& ctx, QWidget* parent) {
  if (parent) {
    // The loop returns on its first pass, so a window already under this parent, even a hidden
    // one, is shown and reused instead of creating another. Without a parent a new window is made
    // on each call.
    for (auto* open : parent->findChildren<LocalDuplicateWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
      open->show();
      open->raise();
      open->activateWindow();
      return open;
    }
  }
  // Qt::Window makes it a separate top-level window while parent still owns it and deletes it
  // together with the main window.
  auto* window = new LocalDuplicateWindow(env, ctx, parent);
  window->show();
  return window;
}

}  // namespace mofa
