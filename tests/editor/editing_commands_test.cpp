/*
 * Runs the editing commands against a FakeEditor and checks what they leave in the in-memory box,
 * on the clipboard, in the modified flag and in the undo history. Each test loads a document and a
 * selection, queues any dialog answers, calls one command through the shared EditorContext and
 * compares the box afterwards. Most tests are tables of named cases, each run on a fresh
 * FakeEditor so no clipboard text, queued answer or undo step carries over. Commands that paste
 * their result through the clipboard as one undo step are checked apart from those that set the
 * document directly.
 */
#include "editor/editing_commands.h"

#include <gtest/gtest.h>

#include <optional>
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

const std::string kEmoji = H("94 39 FC 36");  // 😀: two characters of the box

// A document with a selection (start and length in the box's characters; length 0 for none).
void load(FakeEditor& e, const std::string& document, int selStart = 0, int selLength = 0) {
  // The content goes in before the selection so the offsets apply to the new document; offsets
  // count the box's characters, where a CR LF pair is one, so in 甲\r\nb position 2 is just before
  // b.
  e.box.setContent(document);
  e.box.setSelectionStart(selStart);
  e.box.setSelectionLength(selLength);
}

TEST(FindAndReplaceCommand, AsksWithTheExactTitleAndPrompt) {
  FakeEditor e;
  findAndReplaceCommand(e.context);
  // ASSERT rather than EXPECT, because the lines after it index inputs[0], which would be out of
  // range if no dialog had been asked for.
  ASSERT_EQ(e.dialogs.inputs.size(), 1u);
  EXPECT_EQ(U(e.dialogs.inputs[0].title), "查找替换");
  EXPECT_EQ(U(e.dialogs.inputs[0].prompt),
            "请输入要查找的内容和替换的内容，并用半角空格隔开。\r\n    如：电脑 计算机\r\n    "
            "(如果有选中的文字，则只在选中部分中查找替换。)");
  EXPECT_EQ(e.dialogs.inputs[0].initial, "");
}

TEST(FindAndReplaceCommand, ReplacesInTheSelectionOrTheWholeDocument) {
  struct Case {
    const char* name;
    std::string document;
    int selStart, selLength;
    std::optional<std::string> input;  // nullopt: cancelled
    std::string expected;
  };
  // In box characters the document is 电脑 at 0 and 1, the comma at 2, 电脑 at 3 and 4, the break at 5
  // and 电脑 at 6 and 7, so selection 3,2 holds only the second word and 3,5 reaches across the
  // break to the third.
  const std::string doc = G("电脑，电脑\r\n电脑");
  const std::vector<Case> cases = {
      {"whole document", doc, 0, 0, G("电脑 计算机"), G("计算机，计算机\r\n计算机")},
      {"only the selection", doc, 3, 2, G("电脑 计算机"), G("电脑，计算机\r\n电脑")},
      {"selection across a line break", doc, 3, 5, G("电脑 PC"), G("电脑，PC\r\nPC")},
      {"trailing space deletes", doc, 0, 0, G("电脑 "), G("，\r\n")},
      {"cancelled", doc, 0, 0, std::nullopt, doc},
      {"no space", doc, 0, 0, G("电脑"), doc},
      {"not found", doc, 0, 0, G("手机 电话"), doc},
      {"Chinese mixed with ASCII", G("用Win10的电脑"), 0, 0, "Win10 Windows 11", G("用Windows 11的电脑")},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    load(e, c.document, c.selStart, c.selLength);
    e.dialogs.inputAnswers.push_back(c.input);
    findAndReplaceCommand(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
  }
}

TEST(FindAndReplaceCommand, NothingFoundKeepsTheSelection) {
  FakeEditor e;
  load(e, G("甲乙丙"), 1, 1);
  e.dialogs.inputAnswers.push_back(G("丁 戊"));
  findAndReplaceCommand(e.context);
  EXPECT_EQ(U(e.box.selectedText()), "乙");
}

// The commands that hand their result to the box through the clipboard.
TEST(ReplaceViaClipboard, CommandsLeaveTheResultOnTheClipboardAsOneUndoStep) {
  struct Case {
    const char* name;
    void (*command)(EditorContext&);
    std::string document;
    int selStart, selLength;
    std::string expected;
  };
  // Four spaces also follow a trailing break; the delete cases remove every occurrence of the
  // selected text, so selection 1,1 picks out 的 and selection 0,1 in 的的 empties the document.
  const std::vector<Case> cases = {
      {"first-line indent", indentFirstLinesCommand, G("甲\r\n乙\r\n"), 0, 0, G("甲\r\n    乙\r\n    ")},
      {"blank line after paragraphs", insertBlankLinesCommand, G("甲\r\n乙\r\n\r\n丙"), 0, 0,
       G("甲\r\n\r\n乙\r\n\r\n\r\n\r\n丙")},
      {"delete every 的", deleteAllOccurrencesCommand, G("我的书\r\n你的笔"), 1, 1, G("我书\r\n你笔")},
      {"delete with nothing selected pastes the document back", deleteAllOccurrencesCommand, G("我的书"), 0, 0,
       G("我的书")},
      {"delete everything", deleteAllOccurrencesCommand, G("的的"), 0, 1, ""},
      {"outside GBK kept", indentFirstLinesCommand, kEmoji + "\r\n" + kEmoji, 0, 0, kEmoji + "\r\n    " + kEmoji},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    e.clipboard.setText("old clip");
    load(e, c.document, c.selStart, c.selLength);
    c.command(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
    EXPECT_EQ(U(e.clipboard.text()), U(c.expected)) << c.name;
    EXPECT_TRUE(e.box.modified()) << c.name;
    // One undo restoring the original shows the result replaced the document as a single step
    // rather than as several edits.
    e.box.undo();
    EXPECT_EQ(U(e.box.content()), U(c.document)) << c.name << ": one undo brings the document back";
  }
}

TEST(LineCommands, SetTheDocumentDirectly) {
  struct Case {
    const char* name;
    void (*command)(EditorContext&);
    std::string document, expected;
  };
  const std::vector<Case> cases = {
      {"trim all lines", trimAllLinesCommand, G("  标题\r\n\r\na\r\n正文　"), G("标题\r\n正文\r\n")},
      {"delete blank lines", deleteBlankLinesCommand, G("甲\r\n  \r\n \r\n乙\r\n"), G("甲\r\n  \r\n乙\r\n")},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    e.clipboard.setText("clip");
    load(e, c.document);
    e.box.setSelectedText("");  // a user edit, so the modified flag is set
    c.command(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
    // The command leaves the modified flag cleared even though the empty edit above set it, does
    // not touch the clipboard, and undo still brings the document back.
    EXPECT_FALSE(e.box.modified()) << c.name;
    EXPECT_EQ(e.clipboard.text(), "clip") << c.name;
    e.box.undo();
    EXPECT_EQ(U(e.box.content()), U(c.document)) << c.name;
  }
}

TEST(DeleteCurrentLine, EmptiesTheCaretLineOrJoinsAnEmptyOne) {
  struct Case {
    const char* name;
    std::string document;
    int selStart, selLength;  // the caret is at the end of the selection
    std::string expected;
  };
  // Most cases empty the caret's line and keep its break, while an empty line loses its break and
  // joins the line above: in 甲\r\n\r\n乙 the caret at 2 starts the empty line, so one break goes.
  // In the emoji case the caret at 3 ends the first line, the emoji taking positions 0 and 1.
  const std::vector<Case> cases = {
      {"four Chinese characters leave an empty line", G("第一行\r\n四个汉字\r\n末行"), 6, 0, G("第一行\r\n\r\n末行")},
      {"a line of ASCII letters goes whole", "abcdef\r\nxyz", 2, 0, "\r\nxyz"},
      {"Chinese mixed with ASCII", G("ab中文cd\r\n乙"), 3, 0, G("\r\n乙")},
      {"a single letter", "a\r\nb", 0, 0, "\r\nb"},
      {"a line with spaces of both widths", G(" 　甲　 \r\n乙"), 0, 0, G("\r\n乙")},
      {"outside GBK, two characters of the box", kEmoji + G("甲") + "\r\nb", 3, 0, "\r\nb"},
      {"the last line, without a break", G("甲\r\n乙丙"), 4, 0, G("甲\r\n")},
      {"an empty line joins the next one up", G("甲\r\n\r\n乙"), 2, 0, G("甲\r\n乙")},
      {"an empty last line: nothing after it", G("甲\r\n"), 2, 0, G("甲\r\n")},
      {"a selection reaching into an empty line is kept", G("甲\r\n\r\n乙"), 0, 2, G("甲\r\n乙")},
      {"a selection within the line", G("甲乙丙\r\n丁"), 1, 1, G("\r\n丁")},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    load(e, c.document, c.selStart, c.selLength);
    deleteCurrentLine(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
  }
}

TEST(JoinSelectedLines, JoinsTheSelectionWithoutSpaces) {
  FakeEditor e;
  // Selection 2,6 runs from 甲 at 2 to 丙 at 7: the two breaks inside it go, the space after 乙
  // stays, and the breaks outside the selection are untouched.
  load(e, G("前\r\n甲\r\n乙 \r\n丙\r\n后"), 2, 6);
  joinSelectedLines(e.context);
  EXPECT_EQ(U(e.box.content()), "前\r\n甲乙 丙\r\n后");

  load(e, G("甲\r\n乙"));
  joinSelectedLines(e.context);
  EXPECT_EQ(U(e.box.content()), "甲\r\n乙");
  EXPECT_FALSE(e.box.modified());
}

TEST(DeleteCommands, RemoveTheSelectionOrTheNextCharacter) {
  struct Case {
    const char* name;
    void (*command)(EditorContext&);
    std::string document;
    int selStart, selLength;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"menu, next character", deleteSelectionOrNext, G("甲乙丙"), 1, 0, G("甲丙")},
      {"menu, selection", deleteSelectionOrNext, G("甲乙丙"), 0, 2, G("丙")},
      {"menu, at the end", deleteSelectionOrNext, G("甲"), 1, 0, G("甲")},
      {"toolbar, next character", deleteFromToolbar, G("甲乙丙"), 1, 0, G("甲丙")},
      {"toolbar, next character outside GBK", deleteFromToolbar, G("甲") + kEmoji + "b", 1, 0, G("甲") + "b"},
      {"toolbar, selection", deleteFromToolbar, G("甲乙丙"), 1, 2, G("甲")},
      {"toolbar, a line break", deleteFromToolbar, G("甲\r\n乙"), 1, 0, G("甲乙")},
  };
  for (const auto& c : cases) {
    FakeEditor e;
    load(e, c.document, c.selStart, c.selLength);
    c.command(e.context);
    EXPECT_EQ(U(e.box.content()), U(c.expected)) << c.name;
  }
}

TEST(EditCommands, SelectAllUndoAndFont) {
  FakeEditor e;
  load(e, G("甲\r\nb"));
  selectAll(e.context);
  // Three, not four: 甲, the CR LF pair and b are one box character each.
  EXPECT_EQ(e.box.selectionLength(), 3);
  EXPECT_EQ(U(e.box.selectedText()), "甲\r\nb");

  e.box.setSelectedText("x");
  undoByKeys(e.context);
  EXPECT_EQ(U(e.box.content()), "甲\r\nb");

  enlargeFont(e.context);
  EXPECT_EQ(e.box.font().family, "宋体");
  EXPECT_EQ(e.box.font().pointSize, 16);
}

}  // namespace
}  // namespace mofa
