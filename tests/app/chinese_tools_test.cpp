// 简繁转换 and 违禁词检测 in the main window, on the offscreen platform: the menu items, the
// conversion as one undo step, and the word check's marks, list, selection and replacement.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/forbidden_words_window.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "editor_fakes.h"
#include "platform/fake_chinese_converter.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;
using mofa::test::U;

// Each test gets a new main window, environment copy and fake dialogs from init(). converter_ and
// environment_ are members that stay for the whole run, so a test that changes the converter must
// undo it. cleanup() removes the word list so the next test starts without one.
class ChineseToolsTest : public QObject {
  Q_OBJECT

 private:
  test::TestEnvironment environment_;
  FakeChineseConverter converter_;
  // A new Environment is built from the test environment in each init(), so pointing its Chinese
  // converter at converter_ affects only the window of that test.
  std::unique_ptr<Environment> env_;
  FakeDialogs dialogs_;
  // Declared after env_ and dialogs_, which it refers to; cleanup() still resets it first, before
  // the list file is removed.
  std::unique_ptr<MainWindow> window_;

  QtEditBox& box() { return window_->editBox(); }
  ForbiddenWordsWindow* wordsWindow() { return window_->findChild<ForbiddenWordsWindow*>(); }
  // Lines of the list give a word, optionally "=suggestion". As the tests below show, a "!" line
  // names a phrase to leave alone and a "#" line holds no word.
  void writeList(const std::string& utf8) { QVERIFY(writeFileAtomic(environment_.file("违禁词.txt"), utf8).ok()); }
  // Separators become empty strings, so a comparison also checks where the separator sits among
  // the items.
  static QStringList texts(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QString() : a->text());
    return out;
  }

 private slots:
  // Messages start at zero for each test. Each conversion has its own phrase table. "头发" is listed
  // beside the lone "发", so converting "头发发" to "頭髮發" shows the longer phrase wins where both fit.
  void init() {
    dialogs_ = FakeDialogs();
    env_ = std::make_unique<Environment>(environment_.env());
    env_->chinese = &converter_;
    converter_.setPhrases("s2t", {{"头发", "頭髮"}, {"发", "發"}});
    converter_.setPhrases("s2twp", {{"软件", "軟體"}});
    converter_.setPhrases("s2hk", {{"里", "裏"}});
    converter_.setPhrases("t2s", {{"頭髮", "头发"}});
    window_ = std::make_unique<MainWindow>(*env_, &dialogs_);
    window_->start({});
  }
  void cleanup() {
    window_.reset();
    std::error_code ec;
    std::filesystem::remove(environment_.file("违禁词.txt"), ec);
  }

  void toolsMenuHoldsTheConversionsAndTheCheck() {
    // The tools menu is the third entry of the menu bar.
    QMenu* tools = window_->menuBar()->actions().at(2)->menu();
    QMenu* conversions = nullptr;
    for (QAction* a : tools->actions())
      if (a->menu() && a->text() == QStringLiteral("简繁转换")) conversions = a->menu();
    QVERIFY(conversions);
    QCOMPARE(texts(conversions->actions()),
             (QStringList{QStringLiteral("简体 → 繁體"), QStringLiteral("简体 → 繁體（台湾用词）"),
                          QStringLiteral("简体 → 繁體（香港）"), QString(), QStringLiteral("繁體 → 简体")}));
    // The word check is a checkable item and the last entry of the tools menu, after the
    // conversion submenu.
    QVERIFY(window_->menuAction(CommandId::ForbiddenWordCheck)->isCheckable());
    QCOMPARE(tools->actions().last()->text(), QStringLiteral("违禁词检测"));
  }

  void eachConversionItemConvertsAsOneUndoStep() {
    struct Case {
      CommandId id;
      const char* before;
      const char* after;
    };
    // One case per menu item, each using only its own table from init(). A single undo after each
    // conversion restoring the text proves the conversion is one undo step.
    const Case cases[] = {{CommandId::ToTraditional, "头发发", "頭髮發"},
                          {CommandId::ToTraditionalTaiwan, "软件", "軟體"},
                          {CommandId::ToTraditionalHongKong, "里面", "裏面"},
                          {CommandId::ToSimplified, "頭髮", "头发"}};
    for (const Case& c : cases) {
      box().setContent(G(c.before));
      window_->menuAction(c.id)->trigger();
      QCOMPARE(QString::fromStdString(U(box().content())), QString::fromUtf8(c.after));
      window_->editor()->undo();
      QCOMPARE(QString::fromStdString(U(box().content())), QString::fromUtf8(c.before));
    }
    // Only the selection when there is one.
    box().setContent(G("头发\r\n头发"));
    // The line break counts as one position here: 头 0, 发 1, break 2, so start 3 and length 2 cover
    // the second "头发" only.
    box().setSelectionStart(3);
    box().setSelectionLength(2);
    window_->menuAction(CommandId::ToTraditional)->trigger();
    QCOMPARE(QString::fromStdString(U(box().content())), QStringLiteral("头发\r\n頭髮"));
  }

  void aMissingConverterIsShown() {
    // With the converter failing, the text stays as it was and one message titled 简繁转换 appears.
    // failWith("") clears the failure, since converter_ outlives this test.
    converter_.failWith("未找到简繁转换库 OpenCC");
    box().setContent(G("头发"));
    window_->menuAction(CommandId::ToTraditional)->trigger();
    QCOMPARE(QString::fromStdString(U(box().content())), QStringLiteral("头发"));
    QCOMPARE(dialogs_.messages.size(), size_t{1});
    QCOMPARE(QString::fromStdString(U(dialogs_.messages[0].title)), QStringLiteral("简繁转换"));
    converter_.failWith("");
  }

  void checkMarksListsAndSelects() {
    // 最佳 appears once on each line and 国家级 once, giving three marks. The list has one row per
    // word: text, count, line numbers and suggestion. An empty suggestion column means none was
    // given.
    writeList("最佳=较好\n国家级\n");
    box().setContent(G("最佳产品\r\n国家级😀最佳"));
    window_->menuAction(CommandId::ForbiddenWordCheck)->trigger();
    QVERIFY(window_->menuAction(CommandId::ForbiddenWordCheck)->isChecked());
    ForbiddenWordsWindow* w = wordsWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(window_->editor()->extraSelections().size(), 3);
    QTreeWidget* list = w->list();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("最佳"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("1, 2"));
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("较好"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("国家级"));
    QCOMPARE(list->topLevelItem(1)->text(3), QString());

    // Double-clicks walk through the word's occurrences; the emoji before the second one counts
    // as the two characters the box holds.
    w->selectNextOccurrence(0);
    QTextCursor c = window_->editor()->textCursor();
    QCOMPARE(c.selectedText(), QStringLiteral("最佳"));
    QCOMPARE(c.selectionStart(), 0);
    w->selectNextOccurrence(0);
    c = window_->editor()->textCursor();
    QCOMPARE(c.selectedText(), QStringLiteral("最佳"));
    QCOMPARE(c.selectionStart(), 10);

    // Turning the check off takes the marks away.
    window_->menuAction(CommandId::ForbiddenWordCheck)->trigger();
    QVERIFY(!window_->menuAction(CommandId::ForbiddenWordCheck)->isChecked());
    QCOMPARE(window_->editor()->extraSelections().size(), 0);
  }

  // Any edit clears the marks, unchecks the menu item and empties the list, since the found
  // positions no longer hold.
  void anEditTakesTheMarksAway() {
    writeList("最佳=较好\n");
    box().setContent(G("最佳"));
    window_->menuAction(CommandId::ForbiddenWordCheck)->trigger();
    QCOMPARE(window_->editor()->extraSelections().size(), 1);
    window_->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window_->editor(), QStringLiteral("x"));
    QCOMPARE(window_->editor()->extraSelections().size(), 0);
    QVERIFY(!window_->menuAction(CommandId::ForbiddenWordCheck)->isChecked());
    QCOMPARE(wordsWindow()->list()->topLevelItemCount(), 0);
  }

  void replaceAllIsOneUndoStepAndChecksAgain() {
    // "!第一次" keeps the 第一 inside 第一次, so only the final 第一 becomes 领先. After replacing, only 国家级
    // has no suggestion, so the replace button is disabled; one undo restores everything.
    writeList("最佳=较好\n国家级\n第一=领先\n!第一次\n");
    const Text before = G("最佳的国家级产品，第一次就第一");
    box().setContent(before);
    window_->menuAction(CommandId::ForbiddenWordCheck)->trigger();
    ForbiddenWordsWindow* w = wordsWindow();
    QVERIFY(w->replaceButton()->isEnabled());
    QTest::mouseClick(w->replaceButton(), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(U(box().content())), QStringLiteral("较好的国家级产品，第一次就领先"));
    // What has no suggestion is still listed and marked.
    QCOMPARE(w->list()->topLevelItemCount(), 1);
    QCOMPARE(w->list()->topLevelItem(0)->text(0), QStringLiteral("国家级"));
    QCOMPARE(window_->editor()->extraSelections().size(), 1);
    QVERIFY(!w->replaceButton()->isEnabled());
    window_->editor()->undo();
    QCOMPARE(box().content(), before);
  }

  void anEmptyListIsAClearMessageAndStaysAsItWas() {
    // A list with only a "#" line has no words: the check stays off and marks nothing. One message
    // names the list's path, and the file keeps its bytes.
    writeList("# 空\n");
    box().setContent(G("最佳"));
    window_->menuAction(CommandId::ForbiddenWordCheck)->trigger();
    QVERIFY(!window_->menuAction(CommandId::ForbiddenWordCheck)->isChecked());
    QCOMPARE(window_->editor()->extraSelections().size(), 0);
    QCOMPARE(dialogs_.messages.size(), size_t{1});
    QCOMPARE(QString::fromStdString(U(dialogs_.messages[0].text)),
             QStringLiteral("词库 %1 中没有违禁词。").arg(QString::fromStdString(environment_.file("违禁词.txt"))));
    QCOMPARE(readFileBytes(environment_.file("违禁词.txt")), std::optional<std::string>("# 空\n"));
  }

  // cleanup() removed the list, so runCheck writes the default one, which finds one word in 全网最低价.
  // The edit button passes the list's path to the open callback.
  void theFirstCheckWritesTheDefaultListAndEditOpensIt() {
    box().setContent(G("全网最低价"));
    std::vector<std::string> opened;
    ForbiddenWordsWindow w(*env_, window_->context(), window_->editor(),
                           [&](const std::string& path) {
                             opened.push_back(path);
                             return true;
                           },
                           {});
    QVERIFY(w.runCheck());
    QVERIFY(fileExists(environment_.file("违禁词.txt")));
    QCOMPARE(w.list()->topLevelItemCount(), 1);
    QTest::mouseClick(w.editButton(), Qt::LeftButton);
    QCOMPARE(opened, std::vector<std::string>{environment_.file("违禁词.txt")});
  }
};

QTEST_MAIN(ChineseToolsTest)
#include "chinese_tools_test.moc"
