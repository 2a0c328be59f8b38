// The 本地查重 window on the offscreen platform, over a real edit box and a temporary folder of
// articles.
#include "app/local_duplicate_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/qt_edit_box.h"
#include "app/qt_text.h"
#include "editor_fakes.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;

namespace {

// Builds n pseudo-random CJK characters from U+4E00 to U+4E00+5999 with a 32-bit linear
// congruential step, so each seed always gives the same text and different seeds give unrelated
// texts. From seed 1, the step gives 1103527590; shifted right by 8 that is 4310654; and 4310654 %
// 6000 = 2654, the offset of the first character.
std::string han(int n, unsigned seed) {
  std::u16string out;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The shift drops the low bits, which cycle with short periods in a generator modulo 2^32.
    out += static_cast<char16_t>(0x4E00 + (seed >> 8) % 6000);
  }
  return u16ToUtf8(out);
}

}  // namespace

class LocalDuplicateWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  std::unique_ptr<QPlainTextEdit> edit_;
  std::unique_ptr<QtEditBox> box_;
  std::unique_ptr<EditorContext> context_;
  std::unique_ptr<test::TempDir> folder_;
  std::unique_ptr<LocalDuplicateWindow> window_;
  // shared_ is the 80-character run put both in the document and in copy.txt, the one match the
  // check should find.
  std::string shared_;

  QPushButton* button(const char* name) { return window_->findChild<QPushButton*>(QString::fromUtf8(name)); }
  QTreeWidget* list() { return window_->findChild<QTreeWidget*>(QStringLiteral("结果列表")); }

 private slots:
  void init() {
    environment_ = std::make_unique<test::TestEnvironment>();
    editor_ = std::make_unique<test::FakeEditor>();
    edit_ = std::make_unique<QPlainTextEdit>();
    box_ = std::make_unique<QtEditBox>(edit_.get());
    // The context refers to box_ and the editor fakes, and the window refers to the context, so
    // cleanup destroys them in reverse: window first, edit_ last.
    context_ = std::make_unique<EditorContext>(EditorContext{
        *box_, editor_->clipboard, editor_->dialogs, editor_->window, editor_->clock, editor_->files, editor_->state});
    folder_ = std::make_unique<test::TempDir>();
    shared_ = han(80, 1);
    // An emoji line opens the document, so the mark must land on the shared run even after a
    // character outside the BMP.
    box_->setContent(G("😀开头\r\n" + han(60, 2) + "\r\n" + shared_ + "\r\n" + han(60, 3)));
    QVERIFY(writeFileAtomic(folder_->file("copy.txt"), han(40, 4) + "\n" + shared_ + "\n").ok());
    // other.txt comes from another seed and is not expected to match; only copy.txt should become
    // a row.
    QVERIFY(writeFileAtomic(folder_->file("other.txt"), han(300, 5)).ok());
    window_ = std::make_unique<LocalDuplicateWindow>(environment_->env(), *context_);
    window_->show();
  }
  void cleanup() {
    window_.reset();
    folder_.reset();
    context_.reset();
    box_.reset();
    edit_.reset();
    editor_.reset();
    environment_.reset();
  }

  void checksMarksAndClearsTheMarksOnEdit() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("本地查重"));
    const std::string path = folder_->path();
    // The chooser is replaced so clicking the button adds this folder without a dialog.
    window_->setFolderChooser([path] { return std::optional<std::string>(path); });
    QTest::mouseClick(button("添加文件夹"), Qt::LeftButton);
    QTest::mouseClick(button("添加文件夹"), Qt::LeftButton);  // the same folder is listed once
    QCOMPARE(window_->findChild<QListWidget*>(QStringLiteral("文件夹列表"))->count(), 1);

    QTest::mouseClick(button("开始查重"), Qt::LeftButton);
    // The check runs in the background; QTRY_VERIFY waits until it ends.
    QTRY_VERIFY(!window_->check().running());
    QCOMPARE(button("开始查重")->text(), QStringLiteral("开始查重"));
    QCOMPARE(list()->topLevelItemCount(), 1);
    QCOMPARE(list()->topLevelItem(0)->text(0), pathToQString(folder_->file("copy.txt")));
    // Column 2 holds 1, column 3 holds 80, the length of shared_ in characters, and column 4 holds
    // the run itself.
    QCOMPARE(list()->topLevelItem(0)->text(2), QStringLiteral("1"));
    QCOMPARE(list()->topLevelItem(0)->text(3), QStringLiteral("80"));
    QCOMPARE(list()->topLevelItem(0)->text(4), QString::fromStdString(shared_));
    QVERIFY(button("导出")->isEnabled());

    list()->setCurrentItem(list()->topLevelItem(0));
    window_->markCurrentRow();
    const auto marks = edit_->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), QString::fromStdString(shared_));

    box_->setSelectionStart(0);
    box_->setSelectedText(G("新"));
    // Any edit clears the marks, here an insertion at the start.
    QVERIFY(edit_->extraSelections().isEmpty());
    // A row of a check made on the text before the change marks nothing and says why.
    window_->markCurrentRow();
    QVERIFY(edit_->extraSelections().isEmpty());
  }

  // The folder list is kept in the environment's settings, so a new window reads it back; the
  // second path is stored as given.
  void remembersItsFolders() {
    window_->addFolderPath(folder_->path());
    window_->addFolderPath("/其他/文章");
    window_.reset();
    window_ = std::make_unique<LocalDuplicateWindow>(environment_->env(), *context_);
    auto* folders = window_->findChild<QListWidget*>(QStringLiteral("文件夹列表"));
    QCOMPARE(folders->count(), 2);
    QCOMPARE(folders->item(1)->text(), QStringLiteral("/其他/文章"));
    folders->setCurrentRow(0);
    window_->removeFolder();
    window_.reset();
    window_ = std::make_unique<LocalDuplicateWindow>(environment_->env(), *context_);
    QCOMPARE(window_->findChild<QListWidget*>(QStringLiteral("文件夹列表"))->count(), 1);
  }

  void withoutFoldersItSaysSo() {
    QTest::mouseClick(button("开始查重"), Qt::LeftButton);
    // Without folders nothing starts, so the check is not running right after the click and the
    // list stays empty.
    QVERIFY(!window_->check().running());
    QCOMPARE(list()->topLevelItemCount(), 0);
  }
};

QTEST_MAIN(LocalDuplicateWindowTest)
#include "local_duplicate_window_test.moc"
