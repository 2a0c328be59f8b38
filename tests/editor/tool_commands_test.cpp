/*
 * Runs the tool commands against a FakeEditor and checks the box, the clipboard, the window's menu
 * checks, toolbar buttons and timer period, and the message boxes the dialogs record. Each test
 * loads a document and selection into the in-memory box and calls one command through the shared
 * EditorContext. Clipboard monitoring is tested as a sequence: start empties the clipboard and
 * sets a timer period, each clipboardMonitorStep call does one tick's work, pasting any text then
 * on the clipboard and emptying it, and stop sets the period to zero so later ticks add nothing.
 * The clock's time is set per case so the inserted date and time are known.
 */
#include "editor/tool_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fakes.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::FakeEditor;
using test::G;
using test::H;
using test::U;

const std::string kEmoji = H("94 39 FC 36");  // 😀

void load(FakeEditor& e, const std::string& document, int selStart = 0, int selLength = 0) {
  // Content before selection, so the offsets, counted in the box's characters with CR LF as one,
  // apply to the new document.
  e.box.setContent(document);
  e.box.setSelectionStart(selStart);
  e.box.setSelectionLength(selLength);
}

TEST(SelectAllAndCopy, PutsTheWholeDocumentOnTheClipboard) {
  FakeEditor e;
  load(e, G("甲\r\nb"), 1, 1);
  selectAllAndCopy(e.context);
  EXPECT_EQ(U(e.clipboard.text()), "甲\r\nb");
  // The whole document is left selected: 甲, the CR LF pair and b make three box characters.
  EXPECT_EQ(e.box.selectionLength(), 3);
}

TEST(InsertSeparatorLine, PastesAtTheCaretAndStepsOneFurther) {
  std::string strokes;
  for (int i = 0; i < 30; ++i) strokes += "A9 A5 ";
  EXPECT_EQ(separatorLine(), H("0D 0A " + strokes));

  FakeEditor e;
  load(e, G("甲乙"), 1, 0);
  insertSeparatorLine(e.context);
  EXPECT_EQ(e.box.content(), G("甲") + separatorLine() + G("乙"));
  EXPECT_EQ(e.clipboard.text(), separatorLine());
  // The separator is 31 box characters, its CR LF pair and thirty two-byte characters; pasted
  // after 甲 at 1 it ends at 32, and the command steps the caret one further to 33.
  EXPECT_EQ(e.box.caret(), 1 + 31 + 1);

  load(e, G("甲乙丙"), 1, 1);  // a selection is replaced
  insertSeparatorLine(e.context);
  EXPECT_EQ(e.box.content(), G("甲") + separatorLine() + G("丙"));
}

TEST(InsertDateAndTime, LocalDateAndTimeWithoutLeadingZeros) {
  struct Case {
    const char* name;
    LocalDateTime time;
    const char* date;
    const char* clock;
  };
  const std::vector<Case> cases = {
      {"morning", {2019, 1, 25, 9, 5, 30}, "2019年1月25日", "9时5分30秒"},
      {"afternoon", {2024, 12, 3, 23, 59, 0}, "2024年12月3日", "23时59分0秒"},
      {"midnight", {2025, 6, 1, 0, 0, 0}, "2025年6月1日", "0时0分0秒"},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    e.clock.time = c.time;
    load(e, G("前后"), 1, 0);
    insertDate(e.context);
    insertTime(e.context);
    // Both commands paste at the caret through the clipboard, the time after the date, so the
    // clipboard ends holding the time text.
    EXPECT_EQ(U(e.box.content()), std::string("前") + c.date + c.clock + "后") << c.name;
    EXPECT_EQ(U(e.clipboard.text()), c.clock) << c.name;
  }
}

TEST(ClipboardMonitor, StartAndStopSetTimerChecksButtonsAndSaySo) {
  FakeEditor e;
  e.clipboard.setText(G("旧的剪贴板内容"));
  startClipboardMonitor(e.context);
  EXPECT_FALSE(e.clipboard.hasText()) << "what was on the clipboard before is discarded";
  // The period is in milliseconds; stopping sets it back to zero.
  EXPECT_EQ(e.window.timerPeriod, 2000);
  EXPECT_TRUE(e.window.menuChecked(CommandId::StartClipboardMonitor));
  EXPECT_FALSE(e.window.menuChecked(CommandId::StopClipboardMonitor));
  EXPECT_TRUE(e.window.toolbarPressed[CommandId::StartClipboardMonitor]);
  EXPECT_FALSE(e.window.toolbarPressed[CommandId::StopClipboardMonitor]);
  ASSERT_EQ(e.dialogs.messages.size(), 1u);
  EXPECT_EQ(U(e.dialogs.messages[0].text),
            "自动监视剪贴板功能已打开！\r\n\r\n剪贴板中的内容将被自动依次粘贴到记事本中。\r\n"
            "如需恢复正常使用，请及时关闭自动监视状态。");
  EXPECT_EQ(e.dialogs.messages[0].title, "");
  EXPECT_EQ(e.dialogs.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(e.dialogs.messages[0].buttons, MessageButtons::Ok);

  e.clipboard.setText("x");
  stopClipboardMonitor(e.context);
  EXPECT_FALSE(e.clipboard.hasText());
  EXPECT_EQ(e.window.timerPeriod, 0);
  EXPECT_FALSE(e.window.menuChecked(CommandId::StartClipboardMonitor));
  EXPECT_TRUE(e.window.menuChecked(CommandId::StopClipboardMonitor));
  EXPECT_FALSE(e.window.toolbarPressed[CommandId::StartClipboardMonitor]);
  EXPECT_TRUE(e.window.toolbarPressed[CommandId::StopClipboardMonitor]);
  ASSERT_EQ(e.dialogs.messages.size(), 2u);
  EXPECT_EQ(U(e.dialogs.messages[1].text), "自动监视剪贴板功能已关闭！");
  EXPECT_EQ(e.dialogs.messages[1].title, "");
  EXPECT_EQ(e.dialogs.messages[1].icon, MessageIcon::Exclamation);

  stopClipboardMonitor(e.context);  // again: the same steps, the message again
  EXPECT_EQ(e.dialogs.messages.size(), 3u);
}

TEST(ClipboardMonitor, EachTickCollectsANewClipOnce) {
  FakeEditor e;
  // Position 3 is after the title and its break, the end of the document, where the clips are
  // pasted.
  load(e, G("标题\r\n"), 3, 0);
  startClipboardMonitor(e.context);
  clipboardMonitorStep(e.context);  // nothing copied yet
  EXPECT_EQ(U(e.box.content()), "标题\r\n");

  e.clipboard.setText(G("甲"));
  clipboardMonitorStep(e.context);
  clipboardMonitorStep(e.context);  // the clipboard was emptied: nothing more
  e.clipboard.setText(G("乙"));
  clipboardMonitorStep(e.context);
  e.clipboard.setText(G("乙"));  // the same text copied again is collected again
  clipboardMonitorStep(e.context);
  e.clipboard.setText("");  // an empty text is no clip
  clipboardMonitorStep(e.context);
  // Each clip is followed by CR LF and a further CR, which the box takes as a second break.
  EXPECT_EQ(U(e.box.content()), "标题\r\n甲\r\n\r\n乙\r\n\r\n乙\r\n\r\n");
  EXPECT_TRUE(e.box.modified());

  stopClipboardMonitor(e.context);
  e.clipboard.setText(G("丙"));
  // After stopping, a late tick leaves the document as it was even with new text on the clipboard.
  clipboardMonitorStep(e.context);  // a tick left over after stopping
  EXPECT_EQ(U(e.box.content()), "标题\r\n甲\r\n\r\n乙\r\n\r\n乙\r\n\r\n");
}

TEST(ClipboardMonitor, ClipReplacesTheSelection) {
  FakeEditor e;
  load(e, G("甲乙丙"), 1, 1);
  startClipboardMonitor(e.context);
  e.clipboard.setText("ab" + kEmoji);
  clipboardMonitorStep(e.context);
  EXPECT_EQ(U(e.box.content()), U(G("甲ab") + kEmoji + "\r\n\r\n" + G("丙")));
  EXPECT_FALSE(e.clipboard.hasText());
}

TEST(WidthCommands, ConvertTheSelectionOrTheWholeDocument) {
  struct Case {
    const char* name;
    void (*command)(EditorContext&);
    std::string document;
    int selStart, selLength;
    std::string expected;
  };
  // Only the selection is converted when there is one: in a1\r\nb c the selection 1,4 covers 1,
  // the break, b and the space, leaving a and c half-width.
  const std::vector<Case> cases = {
      {"half-width, whole document", toHalfWidthCommand, G("ＡＢ１　２\r\nＣ"), 0, 0, "AB1 2\r\nC"},
      {"half-width, selection only", toHalfWidthCommand, G("ＡＢ１　２"), 1, 2, G("ＡB1　２")},
      {"full-width, whole document", toFullWidthCommand, "a1\r\nb", 0, 0, G("ａ１\r\nｂ")},
      {"full-width, selection across a break", toFullWidthCommand, "a1\r\nb c", 1, 4, G("a１\r\nｂ　c")},
      {"full-width, outside GBK kept", toFullWidthCommand, kEmoji + "9", 0, 0, kEmoji + G("９")},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    load(e, c.document, c.selStart, c.selLength);
    c.command(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
  }
}

TEST(Toggles, WordWrapAndAlwaysOnTop) {
  FakeEditor e;
  // The fake window starts with word wrap checked, so the first toggle turns it off in the box and
  // the menu alike.
  toggleWordWrap(e.context);
  EXPECT_FALSE(e.box.wordWrap());
  EXPECT_FALSE(e.window.menuChecked(CommandId::ToggleWordWrap));
  toggleWordWrap(e.context);
  EXPECT_TRUE(e.box.wordWrap());
  EXPECT_TRUE(e.window.menuChecked(CommandId::ToggleWordWrap));

  toggleAlwaysOnTop(e.context);
  EXPECT_TRUE(e.window.alwaysOnTop);
  EXPECT_TRUE(e.window.menuChecked(CommandId::ToggleAlwaysOnTop));
  EXPECT_TRUE(e.window.toolbarPressed[CommandId::ToggleAlwaysOnTop]);
  toggleAlwaysOnTop(e.context);
  EXPECT_FALSE(e.window.alwaysOnTop);
  EXPECT_FALSE(e.window.menuChecked(CommandId::ToggleAlwaysOnTop));
  EXPECT_FALSE(e.window.toolbarPressed[CommandId::ToggleAlwaysOnTop]);
}

TEST(CountCharactersAndLines, SelectionOrWholeDocumentInTheStatusLine) {
  struct Case {
    const char* name;
    std::string document;
    int selStart, selLength;
    const char* expected;
  };
  // The whole document is counted in bytes, a selection in box characters: 0,3 covers the three
  // Chinese characters and counts 3, and 2,3 covers 三, the break and a, counting 3 characters on 2
  // lines.
  const std::vector<Case> cases = {
      {"document in bytes", G("一二三\r\nabc"), 0, 0, "字数/行数统计结果：\r\n\r\n  字数： 11\r\n  行数： 2"},
      {"empty document", "", 0, 0, "字数/行数统计结果：\r\n\r\n  字数： 0\r\n  行数： 1"},
      {"three characters in one line", G("一二三\r\nabc"), 0, 3, "字数/行数统计结果：\r\n\r\n  字数： 3\r\n  行数： 1"},
      {"a selection across a line break counts it as one character", G("一二三\r\nabc"), 2, 3,
       "字数/行数统计结果：\r\n\r\n  字数： 3\r\n  行数： 2"},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    // The status line starts hidden so the check below shows the command writes the text without
    // making it visible.
    e.window.statusVisible = false;
    load(e, c.document, c.selStart, c.selLength);
    countCharactersAndLines(e.context);
    EXPECT_EQ(U(e.window.status), c.expected) << c.name;
    EXPECT_FALSE(e.window.statusVisible) << c.name;
  }
}

}  // namespace
}  // namespace mofa
