// The main window on the offscreen platform, with a real QPlainTextEdit and answers to its
// questions given in advance.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "app/command_table.h"
#include "app/qt_text.h"
#include "editor/document_commands.h"
#include "editor/text_transforms.h"
#include "editor_fakes.h"
#include "local_http_server.h"
#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "test_environment.h"
#include "test_support.h"
#include "unchanged_files.h"

using namespace mofa;
using mofa::test::G;
using mofa::test::U;

// The bytes as C escapes, for a failure message.
static std::string escapedBytes(const std::string& bytes) {
  std::string out;
  char buf[8];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
  }
  return out;
}

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TempDir> cache_, files_;
  test::TestEnvironment environment_;
  FakeDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string p = files_->file(name);
    if (!writeFileAtomic(p, bytes).ok()) qFatal("cannot write %s", p.c_str());
    return p;
  }
  // Types text as the user would, one key press per character (Chinese included).
  // Qt delivers a drop only to the widget that accepted the drag entering it.
  // Returns the action the drop was accepted with. Shift makes a drag offering both propose
  // a move, as a file manager does.
  static Qt::DropAction dropOn(QWidget* target, QMimeData& mime, Qt::DropActions offered = Qt::CopyAction,
                               Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDragEnterEvent enter(QPoint(10, 10), offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), offered, &mime, Qt::LeftButton, keys);
    // A Shift drag that does not propose a move would prove nothing: report it as not accepted.
    if ((keys & Qt::ShiftModifier) && drop.proposedAction() != Qt::MoveAction) return Qt::IgnoreAction;
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }
  void typeText(const QString& s) {
    for (QChar c : s) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(window_->editor(), &press);
    }
  }

 private slots:
  void init() {
    cache_ = std::make_unique<test::TempDir>();
    files_ = std::make_unique<test::TempDir>();
    ::setenv("XDG_CACHE_HOME", cache_->path().c_str(), 1);
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(environment_.env(), &dialogs_);
  }
  void cleanup() {
    window_.reset();
    files_.reset();
    cache_.reset();
  }

  void controlsAtDesignSize() {
    auto* editor = window_->findChild<QPlainTextEdit*>(QStringLiteral("超级编辑框1"));
    QVERIFY(editor);
    QCOMPARE(editor->geometry(), QRect(4, 24, 394, 254));
    auto* panel = window_->findChild<QGroupBox*>(QStringLiteral("分组框1"));
    QVERIFY(panel);
    QCOMPARE(panel->title(), QStringLiteral("公告& 资源"));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("标签2"))->text(), QStringLiteral("当前版本：v3.0"));
    auto* hidden = window_->findChild<QGroupBox*>(QStringLiteral("收费伪原创"));
    QVERIFY(hidden);
    QVERIFY(hidden->geometry().bottom() < 0);
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("FromLanguage")));
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("Translate")));
    QCOMPARE(window_->findChild<QToolBar*>(QStringLiteral("工具条1"))->actions().size(), 19);
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("墨筏自媒体文章编辑器（伪原创）V3.0 墨筏官网：")));
  }

  void menusCarryShortcutsAndCheckMarks() {
    QCOMPARE(window_->menuAction(QStringLiteral("保存"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(window_->menuAction(QStringLiteral("删除全部空行"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QCOMPARE(window_->menuAction(QStringLiteral("行末插入硬回车"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+F10")));
    QVERIFY(window_->menuAction(QStringLiteral("关闭监视剪贴板"))->isChecked());
    QVERIFY(window_->menuAction(QStringLiteral("是否自动折行"))->isChecked());
    QVERIFY(!window_->menuAction(QStringLiteral("是否总在最前"))->isChecked());
    QVERIFY(!window_->menuAction(QStringLiteral("打开监视剪贴板"))->isChecked());
    QVERIFY(window_->toolbarAction(3) == nullptr);
    QCOMPARE(window_->toolbarAction(18)->toolTip(), QStringLiteral("总在最前"));
  }

  void resizeRule() {
    window_->start({});
    window_->layoutClientArea(600, 400);
    MainWindowGeometry g = window_->currentGeometry();
    QCOMPARE(g.editBox, (Rect{4, 24, 400, 356}));
    QCOMPARE(g.announcement.left, 408);
    QCOMPARE(g.announcement.height, 360);
    QCOMPARE(g.statusLabel.top, 383);
    QCOMPARE(g.dropSurface, (Rect{0, 24, 600, 400}));
  }

  void commandLineFileIsShownWithItsPath() {
    std::string p = writeFile("稿件.txt", G("第一行\r\n第二行"));
    window_->start({pathToQString(p)});
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("墨筏自媒体文章编辑器  -") + pathToQString(p));
    QVERIFY(window_->state().documentSaved);
  }

  void emptyFirstArgumentLoadsNothing() {
    window_->start({QString()});
    QVERIFY(window_->editor()->toPlainText().isEmpty());
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("墨筏自媒体文章编辑器（伪原创）")));
  }

  void replacingTheDocumentIsOneUndoStep() {
    window_->start({});
    typeText(QStringLiteral("hello"));
    window_->editBox().setContent(G("替换后"));
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("替换后"));
    QVERIFY(!window_->editBox().modified());
    QTest::keyClick(window_->editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("hello"));
    QVERIFY(window_->editBox().modified());
  }

  void editBoxReportsCrLfAndSelection() {
    window_->start({});
    EditBox& box = window_->editBox();
    box.setContent(G("甲乙\r\nabc\nd\re"));
    QCOMPARE(U(box.content()), std::string("甲乙\r\nabc\r\nd\r\ne"));
    box.setSelectionStart(1);
    box.setSelectionLength(4);
    QCOMPARE(U(box.selectedText()), std::string("乙\r\nab"));
    QCOMPARE(box.selectionLength(), 4);
    box.setSelectedText(G("丙"));
    QCOMPARE(U(box.content()), std::string("甲丙c\r\nd\r\ne"));
    box.setSelectionLength(-1);
    QCOMPARE(box.selectionLength(), 7);
    // A replacement of several lines over a selection of several lines is one undo step.
    box.setSelectionStart(1);
    box.setSelectionLength(5);
    box.setSelectedText(G("一\r\n二\r\n三"));
    QCOMPARE(U(box.content()), std::string("甲一\r\n二\r\n三e"));
    box.undo();
    QCOMPARE(U(box.content()), std::string("甲丙c\r\nd\r\ne"));
  }

  void displayLinesFollowWrapping() {
    window_->start({});
    window_->resize(600, 400);
    EditBox& box = window_->editBox();
    box.setWordWrap(false);
    box.setContent(G("第一行\r\n\r\nabc"));
    QCOMPARE(box.displayLineCount(), 3);
    QCOMPARE(U(box.displayLineText(0)), std::string("第一行"));
    QCOMPARE(box.displayLineText(1), Text());
    QCOMPARE(box.lineStart(2), 5);
    box.setSelectionStart(6);
    QCOMPARE(box.caretLine(), 2);
    // A paragraph far wider than the box wraps into several display lines.
    box.setWordWrap(true);
    std::string longLine;
    for (int i = 0; i < 200; ++i) longLine += "字";
    box.setContent(G(longLine));
    QVERIFY(box.displayLineCount() > 1);
    std::string joined;
    for (int i = 0; i < box.displayLineCount(); ++i) joined += U(box.displayLineText(i));
    QCOMPARE(joined, longLine);
  }

  void simulatedKeys() {
    window_->start({});
    EditBox& box = window_->editBox();
    box.setContent("abc");
    box.setSelectionStart(1);
    box.simulateKeys({Key::Shift, Key::Right, Key::Backspace});
    QCOMPARE(box.content(), Text("ac"));
    QApplication::clipboard()->setText(QStringLiteral("粘贴"));
    box.simulateKeys({Key::Ctrl, Key::A});
    box.simulateKeys({Key::Ctrl, Key::V});
    QCOMPARE(U(box.content()), std::string("粘贴"));
    box.simulateKeys({Key::Ctrl, Key::Z});
    QCOMPARE(box.content(), Text("ac"));
    QVERIFY(box.modified());
  }

  void toolbarDeleteButton() {
    window_->start({});
    EditBox& box = window_->editBox();
    box.setContent(G("甲乙丙"));
    box.setSelectionStart(1);
    window_->clickToolbar(9);  // nothing selected: the character after the caret goes
    QCOMPARE(U(box.content()), std::string("甲丙"));
    box.setSelectionStart(0);
    box.setSelectionLength(1);
    window_->clickToolbar(9);
    QCOMPARE(U(box.content()), std::string("丙"));
  }

  void saveAndReopenRoundTrip() {
    std::string p = writeFile("u.txt", "中文\nline\n");
    window_->start({pathToQString(p)});
    window_->editor()->moveCursor(QTextCursor::End);
    typeText(QStringLiteral("新"));
    dialogs_.saveAnswers.push_back(p);
    window_->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(readFileBytes(p).value(), std::string("中文\nline\n新"));
    QVERIFY(window_->state().documentSaved);
  }

  // Bytes that are no character in the file's encoding go through the real edit box and come
  // back as they were, beside an edit; the status line says so once. Bare CR breaks stay CR.
  void bytesThatAreNotTextSurviveOpenAndSave() {
    struct Case {
      const char* name;
      std::string bytes;
      std::string status;
    };
    const Case cases[] = {
        {"gbk", "ab\xFF cd\r\n" + G("中文") + "\xD6",
         "注意：此文件有 2 个字节不是 GBK 文字，已原样保留，保存时照原样写回。"},
        {"gbk with bare cr breaks", "ab\r" + G("中文") + "\r\r", ""},
        {"utf8", "今天天气很好，我们去公园\xFF散步\n\xE4\xB8",
         "注意：此文件有 3 个字节不是 UTF-8 文字，已原样保留，保存时照原样写回。"},
    };
    for (const Case& c : cases) {
      init();
      const std::string p = writeFile(std::string(c.name) + ".txt", c.bytes);
      window_->start({pathToQString(p)});
      QCOMPARE(U(fromQString(window_->findChild<QLabel*>(QStringLiteral("标签1"))->text())), c.status);
      dialogs_.saveAnswers.push_back(p);
      window_->menuAction(QStringLiteral("保存"))->trigger();
      QVERIFY2(readFileBytes(p).value() == c.bytes, c.name);
      window_->editor()->moveCursor(QTextCursor::Start);
      typeText(QStringLiteral("新"));
      dialogs_.saveAnswers.push_back(p);
      window_->menuAction(QStringLiteral("保存"))->trigger();
      const std::string typed = std::string(c.name).starts_with("gbk") ? G("新") : std::string("新");
      QVERIFY2(readFileBytes(p).value() == typed + c.bytes, c.name);
      cleanup();
    }
  }

  // Opened in the window and saved without an edit, each file comes back byte for byte: mixed
  // line breaks, U+2028/U+2029, a UTF-16 file's odd last byte, private-use characters, damaged
  // bytes. The byte soups go through the same edit box by its content, which is what saving
  // reads.
  void unchangedFilesSaveByteForByte() {
    for (const auto& [name, bytes] : test::unchangedFiles()) {
      init();
      const std::string p = writeFile("same.txt", bytes);
      window_->start({pathToQString(p)});
      dialogs_.saveAnswers.push_back(p);
      window_->menuAction(QStringLiteral("保存"))->trigger();
      QVERIFY2(readFileBytes(p).value() == bytes, name.c_str());
      cleanup();
    }
    init();
    window_->start({});
    std::vector<std::string> soups = test::byteSoups(3000);
    soups.push_back(test::everyBytePair());
    for (const std::string& bytes : soups) {
      DecodedFile f = decodeFileBytes(bytes);
      window_->editBox().setContent(f.text);
      QVERIFY2(encodeFileText(window_->editBox().content(), f.encoding, f.lineBreaks, f.kept) == bytes,
               escapedBytes(bytes).c_str());
    }
  }

  // The box answers content() from the text it was given, without reading the widget; what it
  // answers must be what the widget, read afresh, holds: for texts set by a command and for
  // files opened, with the euro sign, frame marks the widget takes as breaks, lone CR and LF,
  // four-byte forms, bytes that are no character, and every byte pair.
  void keptTextIsWhatTheWidgetHolds() {
    window_->start({});
    QPlainTextEdit* editor = window_->editor();
    auto widgetText = [this, editor] {
      window_->editBox().finishLoading();  // a large text comes in by parts
      const QString raw = editor->document()->toRawText();
      return fromBoxCharacters(
          std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()), static_cast<size_t>(raw.size())));
    };
    std::vector<std::string> texts = {
        "\xA2\xE3\r\n" + G("欧元"),
        G("甲\xEF\xB7\x90乙\xEF\xB7\x91丙\r\n丁"),
        G("一\r二\n三\r\n\u2028四\u2029五😀"),
        "ab\xFF\x81 cd\r\n" + G("中文") + "\r\n\xD6",
        // The first and last four-byte forms past U+FFFF, one past them, one cut short.
        "\x90\x30\x81\x30 \xE3\x32\x9A\x35 \xE3\x32\x9A\x36 \x95\x32\x82",
        test::everyBytePair(),
    };
    for (const auto& [name, bytes] : test::unchangedFiles()) texts.push_back(decodeFileBytes(bytes).text);
    for (const std::string& soup : test::byteSoups(500)) texts.push_back(decodeFileBytes(soup).text);
    const std::string plain = "plain line\r\n\r\nlast line";
    for (const std::string& text : texts) {
      // Between plain lines, as in an article: put in between them, taken out again, and set
      // over the last text.
      const std::string article = "plain line\r\n" + text + "\r\nlast line";
      window_->editBox().setContent(plain);
      window_->editBox().setContent(article);
      QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(text).c_str());
      window_->editBox().setContent(plain);
      QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(text).c_str());
      window_->editBox().setContent(article);
      window_->editBox().setContent(article + "\r\n" + text);
      QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(text).c_str());
      window_->editBox().setContent(article);
      QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(text).c_str());
      window_->editBox().openContent(article, false);
      QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(text).c_str());
    }
    // As read from files: the reading's verdict on the characters stands in for the box's own
    // look at them.
    std::vector<std::string> files = {test::everyBytePair(),
                                      "\xA2\xE3 euro",
                                      "a\x80"
                                      "b",
                                      "\x81\x30\x81\x30",
                                      G("表情😀\n换行\r"),
                                      G("甲\xEF\xB7\x90乙\xEF\xB7\x91丙")};
    for (const auto& [name, bytes] : test::unchangedFiles()) files.push_back(bytes);
    for (const std::string& soup : test::byteSoups(500)) files.push_back(soup);
    for (const std::string& file : files) {
      for (const std::string& bytes : {file, "plain line\r\n" + file + "\r\nlast line"}) {
        const DecodedFile read = decodeFileBytes(bytes);
        window_->editBox().openContent(read.text, read.plainCharacters);
        QVERIFY2(window_->editBox().content() == widgetText(), escapedBytes(bytes).c_str());
      }
    }
  }

  // A large file shows its start at once and comes into the edit box a part at a time; the
  // document is whole for every reader, nothing of the loading can be undone, and what the
  // writer does while it loads acts on the whole text.
  std::string largeArticle() {
    std::string text;
    for (int i = 0; text.size() < 1500000; ++i)
      text += G("第" + std::to_string(i) + "段，电脑很好😀。  \r\n\r\n") + "\xA2\xE3 line\r\n";
    return text + G("末行");
  }
  QString widgetTail(int n) {
    const QString all = window_->editor()->toPlainText();
    return all.right(n);
  }
  void waitForLoading() {
    while (window_->editBox().loading()) QApplication::processEvents();
  }

  void largeFileShowsAtOnceAndLoadsWhole() {
    const std::string text = largeArticle();
    const std::string p = writeFile("large.txt", text);
    window_->start({pathToQString(p)});
    QVERIFY(window_->editBox().loading());
    QVERIFY(window_->editor()->toPlainText().startsWith(QStringLiteral("第0段，电脑很好😀。")));
    // What commands read is the whole document while it loads.
    const Text whole = window_->editBox().content();
    QCOMPARE(whole.substr(whole.size() - 4), G("末行"));
    waitForLoading();
    const QString raw = window_->editor()->document()->toRawText();
    QVERIFY(fromBoxCharacters(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                  static_cast<size_t>(raw.size()))) == whole);
    QVERIFY(!window_->editor()->document()->isUndoAvailable());
    QVERIFY(!window_->editBox().modified());
    QVERIFY(!hasUnsavedChanges(window_->context()));
  }

  void inputWhileLoadingActsOnTheWholeText() {
    const std::string text = largeArticle();
    const std::string p = writeFile("large.txt", text);
    window_->start({pathToQString(p)});
    QVERIFY(window_->editBox().loading());
    // A key goes where it would in the whole text: Ctrl+End is the end of the file.
    QTest::keyClick(window_->editor(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(!window_->editBox().loading());
    typeText(QStringLiteral("续"));
    QCOMPARE(widgetTail(3), QStringLiteral("末行续"));
    // The typing is the only step to undo.
    window_->editBox().undo();
    QCOMPARE(widgetTail(2), QStringLiteral("末行"));
    QVERIFY(!window_->editor()->document()->isUndoAvailable());

    // A command run while a file loads gives its transform of the whole file, as one step.
    loadDocumentFile(window_->context(), p);
    const Text opened = window_->editBox().content();
    QVERIFY(window_->editBox().loading());
    window_->menuAction(QStringLiteral("删除全部空行"))->trigger();
    QVERIFY(window_->editBox().content() == deleteBlankLines(opened));
    window_->editBox().undo();
    QVERIFY(window_->editBox().content() == opened);
    waitForLoading();
    QVERIFY(window_->editBox().content() == opened);
  }

  // Opening another file while one loads: nothing of the first comes in after.
  void openingAgainWhileLoadingDropsTheRest() {
    const std::string p = writeFile("large.txt", largeArticle());
    const std::string small = writeFile("small.txt", G("短文\r\n第二行"));
    window_->start({pathToQString(p)});
    QVERIFY(window_->editBox().loading());
    loadDocumentFile(window_->context(), small);
    waitForLoading();
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("短文\n第二行"));
    QCOMPARE(U(window_->editBox().content()), std::string("短文\r\n第二行"));
  }

  // The saved state shares the opened text with the edit box: commands that change the
  // document and undoing them leave it as the file was, and a save makes it what was written.
  void savedStateStaysAsOpenedWhileTheDocumentChanges() {
    const std::string file = G("  甲 \r\n乙乙\r\n");
    const Text trimmed = trimAllLines(file);
    QVERIFY(trimmed != file);
    const std::string p = writeFile("state.txt", file);
    window_->start({pathToQString(p)});
    QVERIFY(!hasUnsavedChanges(window_->context()));
    window_->menuAction(QStringLiteral("删除所有行首空格"))->trigger();
    QVERIFY(window_->editBox().content() == trimmed);
    QVERIFY(window_->state().documentSnapshot == file);
    QVERIFY(hasUnsavedChanges(window_->context()));
    window_->editBox().undo();
    QVERIFY(window_->editBox().content() == file);
    window_->menuAction(QStringLiteral("删除所有行首空格"))->trigger();
    QVERIFY(window_->state().documentSnapshot == file);
    dialogs_.saveAnswers.push_back(p);
    window_->menuAction(QStringLiteral("保存"))->trigger();
    QVERIFY(readFileBytes(p).value() == trimmed);
    QVERIFY(window_->state().documentSnapshot == trimmed);
    QVERIFY(!hasUnsavedChanges(window_->context()));
    typeText(QStringLiteral("新"));
    QVERIFY(hasUnsavedChanges(window_->context()));
    QVERIFY(window_->state().documentSnapshot == trimmed);
  }

  // An edit in the middle of a file with mixed breaks: the lines around it keep theirs.
  void editedFileKeepsTheLineEndsOfUntouchedLines() {
    const std::string p = writeFile("mixed.txt", "一\r\n二\n三\u2028四\r\n五\n");
    window_->start({pathToQString(p)});
    QTextCursor c = window_->editor()->textCursor();
    c.setPosition(2);  // the start of 二
    window_->editor()->setTextCursor(c);
    typeText(QStringLiteral("新"));
    dialogs_.saveAnswers.push_back(p);
    window_->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(readFileBytes(p).value(), std::string("一\r\n新二\n三\u2028四\r\n五\n"));
  }

  void speechWithoutAnEngineSaysSo() {
    window_->start({});  // the test environment has no speech engine
    window_->menuAction(QStringLiteral("语音生成"))->trigger();
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(U(dialogs_.messages[0].text), std::string("没有可用的语音引擎。"));
  }

  void failedSaveIsReported() {
    window_->start({});
    typeText(QStringLiteral("abc"));
    std::string blocker = writeFile("file", "x");
    dialogs_.saveAnswers.push_back(blocker + "/a.txt");
    Text before = fromQString(window_->windowTitle());
    window_->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(fromQString(window_->windowTitle()), before);
    QVERIFY(!window_->state().documentSaved);
  }

  void saveOnAFullDiskIsReported() {
    FakeFileSystem files;
    const Environment& real = environment_.env();
    const Environment full{real.http, real.clock, files, real.programDirectory, real.sharedSettings};
    window_ = std::make_unique<MainWindow>(full, &dialogs_);
    window_->start({});
    typeText(QStringLiteral("abc"));
    const std::string p = files_->file("a.txt");
    files.failWrites(FakeFileSystem::Fault::DiskFull, files_->path());
    dialogs_.saveAnswers.push_back(p);
    Text before = fromQString(window_->windowTitle());
    window_->clickToolbar(2);
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(U(dialogs_.messages[0].text), "无法保存文件 " + p + "：磁盘空间不足");
    QCOMPARE(fromQString(window_->windowTitle()), before);
    QVERIFY(!window_->state().documentSaved);
    QVERIFY(!fileExists(p));
    window_.reset();  // before the file system it saves through
  }

  void closeAsksOnlyWithUnsavedChanges() {
    std::string p = writeFile("c.txt", "text");
    window_->start({pathToQString(p)});
    QVERIFY(window_->close());
    QVERIFY(dialogs_.messages.empty());

    init();
    window_->start({pathToQString(p)});
    typeText(QStringLiteral("x"));
    dialogs_.answers.push_back(MessageAnswer::Yes);  // then the save dialog is cancelled
    QVERIFY(!window_->close());
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(U(dialogs_.messages[0].text), std::string("是否保存文档？"));
    QVERIFY(window_->isVisible());
    QVERIFY(window_->editor()->toPlainText().startsWith(QStringLiteral("x")));
  }

  void quitAsksFirstWhenUnsaved() {
    window_->start({});
    typeText(QStringLiteral("x"));
    dialogs_.answers.push_back(MessageAnswer::Yes);  // save cancelled: stay
    window_->menuAction(QStringLiteral("退出"))->trigger();
    QVERIFY(window_->isVisible());
    window_->menuAction(QStringLiteral("退出"))->trigger();  // No: the program ends
    QVERIFY(!window_->isVisible());
    QCOMPARE(dialogs_.messages.size(), size_t(2));
  }

  void droppedFileLoads() {
    std::string p = writeFile("d.txt", G("拖放"));
    window_->start({});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pathToQString(p))});
    QWidget* target = window_->findChild<QWidget*>(QStringLiteral("外形框1"));
    dropOn(target, mime);
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("拖放"));
    QVERIFY(dialogs_.messages.empty());

    typeText(QStringLiteral("改"));
    dropOn(window_->editor()->viewport(), mime);  // answered No: loads
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("拖放"));

    typeText(QStringLiteral("改"));
    dialogs_.answers.push_back(MessageAnswer::Cancel);  // Esc at the question: nothing changes
    dropOn(target, mime);
    QCOMPARE(dialogs_.messages.size(), size_t(2));
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("改拖放"));
  }

  // A file manager that honours "move" deletes the original once the drop is accepted as one.
  void droppedFileIsCopiedNeverMoved() {
    std::string p = writeFile("m.txt", "moved?");
    window_->start({});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pathToQString(p))});
    QWidget* surface = window_->findChild<QWidget*>(QStringLiteral("外形框1"));
    const Qt::DropActions both = Qt::MoveAction | Qt::CopyAction;
    QCOMPARE(dropOn(surface, mime, both, Qt::ShiftModifier), Qt::CopyAction);
    QCOMPARE(dropOn(window_->editor()->viewport(), mime, both, Qt::ShiftModifier), Qt::CopyAction);
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("moved?"));
  }

  // Against the real question box: Esc, or closing the box, is no answer, so the window and
  // the typed text stay; only No lets the window close unsaved.
  void dismissedCloseQuestionKeepsTheDocument() {
    window_ = std::make_unique<MainWindow>(environment_.env());  // real message boxes
    window_->start({});
    typeText(QStringLiteral("草稿"));
    QString asked;
    auto answerWith = [&](std::function<void(QWidget*)> answer) {
      QTimer::singleShot(0, [&asked, answer] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        if (auto* m = qobject_cast<QMessageBox*>(box)) asked = m->text();
        answer(box);
      });
    };
    answerWith([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QVERIFY(!window_->close());
    QCOMPARE(asked, QStringLiteral("是否保存文档？"));
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("草稿"));

    asked.clear();
    answerWith([](QWidget* box) { box->close(); });  // the question box's own close button
    window_->menuAction(QStringLiteral("退出"))->trigger();
    QCOMPARE(asked, QStringLiteral("是否保存文档？"));
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("草稿"));

    asked.clear();
    answerWith([](QWidget* box) {
      auto* m = qobject_cast<QMessageBox*>(box);
      if (m) m->button(QMessageBox::No)->click();
    });
    QVERIFY(window_->close());
    QCOMPARE(asked, QStringLiteral("是否保存文档？"));
  }

  // With word wrap, each display line of the box becomes a line of the document, and the box
  // then shows exactly those lines: no empty line between them.
  void hardBreakLinesKeepsWhatTheBoxShows() {
    window_->start({});
    QString paragraph;
    for (int i = 0; i < 60; ++i) paragraph += QStringLiteral("word%1 ").arg(i);
    window_->editBox().setContent(fromQString(paragraph + QStringLiteral("\n中文短行   \n") + paragraph));
    QApplication::processEvents();
    const std::vector<Text> shown = window_->editBox().displayLines();
    QVERIFY(shown.size() > 4);  // the long paragraphs wrap
    hardBreakLines(window_->context());
    QCOMPARE(window_->editor()->document()->blockCount(), static_cast<int>(shown.size()) + 1);
    Text expected;
    for (Text line : shown) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      expected += line + "\r\n";
    }
    QCOMPARE(U(window_->editBox().content()), U(expected));
    const std::string p = files_->file("wrapped.txt");
    dialogs_.saveAnswers.push_back(p);
    window_->menuAction(QStringLiteral("保存"))->trigger();
    QCOMPARE(readFileBytes(p).value(), expected);
  }

  void statusLabelClickHides() {
    window_->start({});
    window_->setStatus(G("状态"));
    QVERIFY(window_->statusLabel()->isVisible());
    QTest::mouseClick(window_->statusLabel(), Qt::LeftButton);
    QVERIFY(!window_->statusLabel()->isVisible());
    hardBreakLines(window_->context());
    QVERIFY(window_->statusLabel()->isVisible());
  }

  void announcementArrivesWithoutHoldingUpTheWindow() {
    test::TestEnvironment home;
    // The server answers only when released, so the window must be up before the answer.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedYet = false;
    // Whatever happens, the server is released before it is stopped.
    auto releaseServer = [&] {
      if (!releasedYet) release.set_value();
      releasedYet = true;
    };
    struct Guard {
      std::function<void()> f;
      ~Guard() { f(); }
    };
    test::LocalHttpServer server([&](const test::RecordedRequest&) {
      released.wait();
      return test::ok("%5B%E6%9B%B4%E6%96%B0%5D%0D%0A%E5%85%AC%E5%91%8A%3D%E4%BB%8A%E6%97%A5%E6%9B%B4%E6%96%B0");
    });
    Guard guard{releaseServer};
    home.setSetting("endpoints", "update_server", server.url("/"));
    window_ = std::make_unique<MainWindow>(home.env(), &dialogs_);
    window_->start({});
    QVERIFY(window_->announcementBox()->toPlainText().isEmpty());
    typeText(QStringLiteral("ok"));  // the window answers at once
    QCOMPARE(window_->editor()->toPlainText(), QStringLiteral("ok"));
    releaseServer();
    QTRY_COMPARE(window_->announcementBox()->toPlainText(), QStringLiteral("公告：\n今日更新"));
    window_.reset();
  }

  void newClearsAndSetsPrefixTitle() {
    window_->start({});
    typeText(QStringLiteral("abc"));
    window_->clickToolbar(0);
    QCOMPARE(U(dialogs_.messages.at(0).text), std::string("是否保存当前文本？"));
    QVERIFY(window_->editor()->toPlainText().isEmpty());
    QCOMPARE(window_->windowTitle(), QStringLiteral("墨筏自媒体文章编辑器  -"));
  }
};

// The editing and tool commands through the real widget: selection, display lines, the
// clipboard route and undo.
class EditCommandsInWindowTest : public QObject {
  Q_OBJECT

 private:
  test::TestEnvironment environment_;
  FakeDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
  EditBox& box() { return window_->editBox(); }
  // One tick of the clipboard monitor, without waiting two seconds for it.
  void fireTimer() { QMetaObject::invokeMethod(window_->clipboardTimer(), "timeout", Qt::DirectConnection); }

 private slots:
  void init() {
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(environment_.env(), &dialogs_);
    window_->start({});
    QApplication::clipboard()->clear();
  }
  void cleanup() { window_.reset(); }

  void indentGoesThroughTheClipboardAndUndoes() {
    box().setContent(G("甲\r\n乙\r\n"));
    window_->menuAction(QStringLiteral("首行缩进"))->trigger();
    QCOMPARE(U(box().content()), std::string("甲\r\n    乙\r\n    "));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("甲\r\n    乙\r\n    "));
    QVERIFY(box().modified());
    window_->menuAction(QStringLiteral("撤销"))->trigger();
    QVERIFY(U(box().content()) != "甲\r\n    乙\r\n    ");
  }

  void trimLinesSetsTheDocumentDirectly() {
    box().setContent(G("  标题\r\n\r\na\r\n正文　"));
    window_->menuAction(QStringLiteral("删除所有行首空格"))->trigger();
    QCOMPARE(U(box().content()), std::string("标题\r\n正文\r\n"));
    QVERIFY(!box().modified());
  }

  // The bulk commands change only what differs in the widget. Whatever they leave alone or
  // change, the document must come out as the transformation gives it, and one undo must bring
  // the article back byte for byte: messy text (emoji, a byte that is no character, full-width
  // spaces, a lone LF) included.
  void bulkCommandsGiveTheTransformAndOneUndoStep() {
    const std::string article = "　　标题 😀\r\n\r\n  第一段，电脑很好。 \r\n第二段\n电脑\r\n\r\n\r\n结尾😂　";
    struct Case {
      const char* name;
      const char* menu;
      std::function<Text(const Text&)> expected;
      std::vector<std::string> answers;
    } cases[] = {
        {"trim (only characters taken out)", "删除所有行首空格", [](const Text& t) { return trimAllLines(t); }, {}},
        {"blank lines (only lines taken out)", "删除全部空行", [](const Text& t) { return deleteBlankLines(t); }, {}},
        {"indent (only characters put in)", "首行缩进", [](const Text& t) { return indentFirstLines(t); }, {}},
        {"blank lines after paragraphs", "段后插入空行", [](const Text& t) { return insertBlankLines(t); }, {}},
        {"find and replace (both)",
         "查找替换",
         [](const Text& t) { return findAndReplace(t, splitFindReplaceInput(G("电脑 计算机"))); },
         {"电脑 计算机"}},
    };
    // With the euro sign, whose two bytes (A2 E3) read back as the one byte 0x80, and without
    // it, when the box finds the changes on the bytes of the text it keeps.
    for (const std::string& text : {G(article) + "\xA2\xE3\r\n", G(article)})
      for (const Case& c : cases) {
        box().setContent(text);
        const Text before = box().content();
        for (const std::string& a : c.answers) dialogs_.inputAnswers.push_back(G(a));
        window_->menuAction(QString::fromUtf8(c.menu))->trigger();
        QCOMPARE(U(box().content()), U(c.expected(before)));
        // What the widget holds, read afresh, agrees with what the box reports.
        QCOMPARE(U(fromBoxCharacters(
                     std::u16string_view(reinterpret_cast<const char16_t*>(window_->editor()->toPlainText().utf16()),
                                         static_cast<size_t>(window_->editor()->toPlainText().size())))),
                 U(c.expected(before)));
        box().undo();
        QCOMPARE(U(box().content()), U(before));
      }
  }

  // A command with nothing to change adds no undo step: the writer's typing is still the last
  // thing undone.
  void commandThatChangesNothingKeepsTheUndoHistory() {
    box().setContent(G("第一段\r\n第二段\r\n"));
    QTest::keyClicks(window_->editor(), QStringLiteral("x"));
    const std::string typed = U(box().content());
    window_->menuAction(QStringLiteral("删除所有行首空格"))->trigger();
    window_->menuAction(QStringLiteral("删除全部空行"))->trigger();
    QCOMPARE(U(box().content()), typed);
    QVERIFY(box().modified());
    box().undo();
    QCOMPARE(U(box().content()), std::string("第一段\r\n第二段\r\n"));
  }

  void deleteCurrentLineKeepsTheLineBreak() {
    box().setWordWrap(false);
    box().setContent(G("abcdef\r\n第二行"));
    box().setSelectionStart(2);
    window_->menuAction(QStringLiteral("删除一行"))->trigger();
    QCOMPARE(U(box().content()), std::string("\r\n第二行"));
  }

  void deleteCurrentLineTakesOnlyTheWrappedLine() {
    window_->resize(600, 400);
    std::string longLine;
    for (int i = 0; i < 200; ++i) longLine += "字";
    box().setContent(G(longLine + "\r\n尾"));
    QVERIFY(box().displayLineCount() > 2);
    const std::string first = U(box().displayLineText(0));
    box().setSelectionStart(1);
    window_->menuAction(QStringLiteral("删除一行"))->trigger();
    QCOMPARE(U(box().content()), longLine.substr(first.size()) + "\r\n尾");
  }

  void joinSelectedLines() {
    box().setContent(G("一\r\n二\r\n三\r\n四"));
    box().setSelectionStart(0);
    box().setSelectionLength(5);
    window_->menuAction(QStringLiteral("删除选中段落中的换行符"))->trigger();
    QCOMPARE(U(box().content()), std::string("一二三\r\n四"));
  }

  void findAndReplaceInSelection() {
    box().setContent(G("电脑 电脑 电脑"));
    box().setSelectionStart(3);
    box().setSelectionLength(2);
    dialogs_.inputAnswers.push_back(G("电脑 计算机"));
    window_->menuAction(QStringLiteral("查找替换"))->trigger();
    QCOMPARE(U(box().content()), std::string("电脑 计算机 电脑"));
  }

  void clipboardMonitorPastesEachClipOnce() {
    QApplication::clipboard()->setText(QStringLiteral("旧"));
    window_->clickToolbar(15);
    QVERIFY(window_->menuAction(QStringLiteral("打开监视剪贴板"))->isChecked());
    QVERIFY(!window_->menuAction(QStringLiteral("关闭监视剪贴板"))->isChecked());
    QVERIFY(window_->toolbarAction(15)->isChecked());
    QVERIFY(!window_->toolbarAction(16)->isChecked());
    QCOMPARE(window_->clipboardTimer()->interval(), 2000);
    QVERIFY(window_->clipboardTimer()->isActive());
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QVERIFY2(QApplication::clipboard()->text().isEmpty(), "what was there before is not pasted");

    QApplication::clipboard()->setText(QStringLiteral("甲"));
    fireTimer();
    fireTimer();  // the clipboard is empty now: nothing more
    QApplication::clipboard()->setText(QStringLiteral("乙"));
    fireTimer();
    QCOMPARE(U(box().content()), std::string("甲\r\n\r\n乙\r\n\r\n"));

    window_->menuAction(QStringLiteral("关闭监视剪贴板"))->trigger();
    QVERIFY(!window_->clipboardTimer()->isActive());
    QVERIFY(window_->toolbarAction(16)->isChecked());
    QVERIFY(!window_->toolbarAction(15)->isChecked());
    QVERIFY(window_->menuAction(QStringLiteral("关闭监视剪贴板"))->isChecked());
  }

  void toggles() {
    window_->menuAction(QStringLiteral("是否自动折行"))->trigger();
    QVERIFY(!box().wordWrap());
    QVERIFY(!window_->menuAction(QStringLiteral("是否自动折行"))->isChecked());
    window_->clickToolbar(18);
    QVERIFY(window_->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window_->toolbarAction(18)->isChecked());
    QVERIFY(window_->menuAction(QStringLiteral("是否总在最前"))->isChecked());
    window_->menuAction(QStringLiteral("是否总在最前"))->trigger();
    QVERIFY(!(window_->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!window_->toolbarAction(18)->isChecked());
  }

  void countShowsInTheStatusLine() {
    box().setContent(G("一二三\r\nabc"));
    window_->menuAction(QStringLiteral("字数行数统计"))->trigger();
    QCOMPARE(window_->statusLabel()->text(), QStringLiteral("字数/行数统计结果：\r\n\r\n  字数： 11\r\n  行数： 2"));
  }

  // The result is read together with the document: it takes its own room below the edit box
  // instead of covering the document's last lines, and clicking it away gives the room back.
  void countResultLeavesTheDocumentReadable() {
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QPlainTextEdit* editor = window_->editor();
    QLabel* label = window_->statusLabel();
    const int fullHeight = editor->height();
    std::string doc;
    for (int i = 1; i <= 40; ++i) doc += "第" + std::to_string(i) + "行" + (i < 40 ? "\r\n" : "");
    box().setContent(G(doc));
    window_->menuAction(QStringLiteral("字数行数统计"))->trigger();

    QVERIFY(label->isVisible());
    const QStringList lines = label->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QVERIFY(label->height() >= lines.size() * label->fontMetrics().lineSpacing());
    for (const QString& line : lines)
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(line), qPrintable(line));
    QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    QVERIFY(!label->geometry().intersects(editor->geometry()));

    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    QCOMPARE(editor->textCursor().block().text(), QStringLiteral("第40行"));
    QVERIFY(editor->viewport()->rect().contains(editor->cursorRect()));
    QVERIFY(!label->geometry().intersects(editor->geometry()));

    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!label->isVisible());
    QCOMPARE(editor->height(), fullHeight);
  }
};

// The command table and the window built from it: every menu item and toolbar button has a
// handler, and the commands of features still to come say so instead of doing nothing.
class CommandTableTest : public QObject {
  Q_OBJECT

 private:
  test::TestEnvironment environment_;
  FakeDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;

  static QStringList texts(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QString() : a->text());
    return out;
  }

 private slots:
  void init() {
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(environment_.env(), &dialogs_);
    window_->start({});
  }
  void cleanup() { window_.reset(); }

  void everyCommandHasOneEntry() {
    std::set<int> taken;
    for (int i = 0; i < kCommandCount; ++i) {
      const auto id = static_cast<CommandId>(i);
      int entries = 0;
      for (const CommandEntry& c : commandTable()) entries += c.id == id;
      QVERIFY2(entries == 1, qPrintable(QStringLiteral("command %1 has %2 entries").arg(i).arg(entries)));
      const CommandEntry& c = commandEntry(id);
      QVERIFY2(!c.caption.empty(), qPrintable(QString::number(i)));
      QVERIFY2(!c.menu.empty() || c.toolbarSlot >= 0, qPrintable(QStringLiteral("command %1 shows nowhere").arg(i)));
      if (c.toolbarSlot >= 0) {
        QVERIFY(c.toolbarSlot < kToolbarSlotCount);
        QVERIFY2(taken.insert(c.toolbarSlot).second,
                 qPrintable(QStringLiteral("slot %1 taken twice").arg(c.toolbarSlot)));
      }
    }
    QCOMPARE(static_cast<int>(commandTable().size()), kCommandCount);
  }

  // The check this table exists for: a menu item or a toolbar button without a handler fails.
  void everyMenuItemAndButtonHasAHandler() {
    for (const CommandEntry& c : commandTable()) QVERIFY2(window_->hasCommandHandler(c.id), c.caption.data());
    QVERIFY(window_->commandsWithoutHandler().empty());
    for (QMenu* menu : window_->menuBar()->findChildren<QMenu*>())
      for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        bool bound = false;
        for (const CommandEntry& c : commandTable())
          bound = bound || (window_->menuAction(c.id) == a && window_->hasCommandHandler(c.id));
        QVERIFY2(bound, qPrintable(a->text()));
      }
    for (int slot = 0; slot < kToolbarSlotCount; ++slot) {
      QAction* a = window_->toolbarAction(slot);
      if (!a) continue;
      std::optional<CommandId> id = commandAtToolbarSlot(slot);
      QVERIFY(id.has_value());
      QCOMPARE(window_->toolbarAction(*id), a);
      QVERIFY2(window_->hasCommandHandler(*id), qPrintable(a->toolTip()));
    }
    // Unbinding one is caught.
    window_->setCommandHandler(CommandId::Cut, {});
    QCOMPARE(window_->commandsWithoutHandler(), std::vector<CommandId>{CommandId::Cut});
  }

  // Every button shows an image, from the desktop's icon theme or the drawn tile, never a
  // blank, and names its command in its tooltip.
  void toolbarButtonsHaveIconsAndCaptions() {
    int buttons = 0;
    for (int slot = 0; slot < kToolbarSlotCount; ++slot) {
      QAction* a = window_->toolbarAction(slot);
      if (!a) continue;
      ++buttons;
      const CommandEntry& c = commandEntry(*commandAtToolbarSlot(slot));
      const std::string_view caption = buttonTextOf(c);
      QCOMPARE(a->toolTip(), QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
      QVERIFY2(!c.iconName.empty(), qPrintable(a->toolTip()));
      QVERIFY2(!a->icon().isNull(), qPrintable(a->toolTip()));
      QVERIFY2(!a->icon().pixmap(window_->findChild<QToolBar*>()->iconSize()).isNull(), qPrintable(a->toolTip()));
    }
    QCOMPARE(buttons, 14);
  }

  // 插入分割线 pictures what it inserts (a rule across the whole width between lines of text),
  // not a tile with the glyph "插", wherever the icon theme has no picture of its own.
  void separatorButtonShowsARule() {
    if (QIcon::hasThemeIcon(QStringLiteral("insert-horizontal-rule"))) QSKIP("the theme has its own picture");
    const QImage image = window_->toolbarAction(CommandId::InsertSeparatorLine)->icon().pixmap(QSize(16, 15)).toImage();
    auto opaque = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    for (int x = 0; x < image.width(); ++x) QVERIFY2(opaque(x, 6), "the rule spans the button");
    QVERIFY(!opaque(0, 2));  // no tile behind it
    QVERIFY(!opaque(8, 2));  // space between the lines of text
  }

  void menusAndToolbarFollowTheTable() {
    QStringList titles;
    for (QAction* a : window_->menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("编辑(&E)"), QStringLiteral("工具(&I)"),
                                  QStringLiteral("伪原创(&X)"), QStringLiteral("自媒体(&Z)")}));
    auto* fileMenu = window_->menuBar()->actions().at(0)->menu();
    QCOMPARE(
        texts(fileMenu->actions()),
        (QStringList{QStringLiteral("新建"), QStringLiteral("采集"), QStringLiteral("打开"), QStringLiteral("保存"),
                     QStringLiteral("保存为(带分行符)"), QString(), QStringLiteral("退出")}));
    auto* mediaMenu = window_->menuBar()->actions().at(4)->menu();
    QCOMPARE(texts(mediaMenu->actions()),
             (QStringList{QStringLiteral("自媒体热点"), QStringLiteral("长尾关键词"), QStringLiteral("历史上今天"),
                          QString(), QStringLiteral("语音生成"), QStringLiteral("抖音解析"),
                          QStringLiteral("视频修改MD5"), QString(), QStringLiteral("本地查重")}));
    QCOMPARE(window_->menuBar()->actions().at(1)->menu()->actions().size(), 22);
    QCOMPARE(window_->menuAction(CommandId::StopClipboardMonitor)->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+F12")));
    QCOMPARE(window_->toolbarAction(13)->toolTip(), QStringLiteral("插入日期"));
    QCOMPARE(window_->toolbarAction(15)->toolTip(), QStringLiteral("打开剪贴板监视"));
    QCOMPARE(window_->toolbarAction(8)->toolTip(), QStringLiteral("撤销"));
    for (int separator : {3, 7, 11, 14, 17}) QVERIFY(window_->toolbarAction(separator) == nullptr);
    QVERIFY(window_->toolbarAction(CommandId::InsertTime) == nullptr);
  }

  void featureCommandsOpenTheirWindows() {
    // Each feature window opens from its menu item; the modal ones are closed as soon as they
    // show, the non-modal originality window is looked for among the top-level widgets.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(20);
    const QString modalCaptions[] = {QStringLiteral("采集"),        QStringLiteral("长尾关键词"),
                                     QStringLiteral("历史上今天"),  QStringLiteral("语音生成"),
                                     QStringLiteral("抖音解析"),    QStringLiteral("视频修改MD5"),
                                     QStringLiteral("逐字文章对比")};
    for (const QString& caption : modalCaptions) {
      window_->statusLabel()->hide();
      window_->menuAction(caption)->trigger();
      QVERIFY2(!window_->statusLabel()->text().contains(QStringLiteral("尚未开放")), qPrintable(caption));
    }
    window_->menuAction(QStringLiteral("原创度检测"))->trigger();
    bool found = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      found = found || (w->objectName() == QStringLiteral("OriginalityWindow") && w->isVisible());
    QVERIFY(found);
  }

  void itemsWithoutActionDoNothing() {
    window_->editBox().setContent(G("正文"));
    for (const char* caption : {"头条号去重", "关于伪原创", "自媒体热点"})
      window_->menuAction(QString::fromUtf8(caption))->trigger();
    QCOMPARE(U(window_->editBox().content()), std::string("正文"));
    QVERIFY(window_->statusLabel()->text().isEmpty());
    QVERIFY(dialogs_.messages.empty());
  }

  // A feature replaces its placeholder in one line; the menu item and its accelerator follow.
  void aFeatureWiresItsWindowInOneLine() {
    int opened = 0;
    window_->setCommandHandler(CommandId::Collect, [&] { ++opened; });
    window_->menuAction(QStringLiteral("采集"))->trigger();
    window_->setCommandHandler(CommandId::RewriteByApi, [&] { opened += 10; });
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_->editor(), Qt::Key_F1);
    QCOMPARE(opened, 11);
    QVERIFY(window_->statusLabel()->text().isEmpty());
  }

  // The update check reports through the window as its AnnouncementView, from its own thread.
  void announcementArrivesFromAnotherThread() {
    std::thread worker([this] { static_cast<AnnouncementView&>(*window_).setAnnouncementText(G("公告：\r\n今日")); });
    worker.join();
    QTRY_COMPARE(window_->announcementBox()->toPlainText(), QStringLiteral("公告：\n今日"));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int status = 0;
  {
    MainWindowTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    EditCommandsInWindowTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    CommandTableTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  return status;
}
#include "main_window_test.moc"
