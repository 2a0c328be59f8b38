/*
 * Tests the editor's document commands, such as load, save, new, open, close confirmation and hard
 * line breaks. They run against a FakeEditor whose box, window, dialogs and file system record
 * what the commands do. Answers for dialogs are queued in advance. An empty save or open queue
 * acts as a cancelled dialog, and an empty answer queue acts as No. Each test points
 * XDG_CACHE_HOME at its own directory, where a successful save remembers its directory. Loaded
 * text is held as GBK with CR LF, and the file's encoding and line breaks are kept so a save can
 * write the original bytes back.
 */
#include "editor/document_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <functional>
#include <optional>

#include "editor/editor_fakes.h"
#include "platform/file_system.h"
#include "test_support.h"
#include "unchanged_files.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// Each test gets its own cache directory, so the remembered save directory of one test
// never leaks into another running at the same time.
class DocumentCommandsTest : public ::testing::Test {
 protected:
  // The overwrite flag 1 replaces whatever an earlier test in the same process set.
  void SetUp() override { ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1); }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // that return void.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string p = files_.file(name);
    EXPECT_TRUE(writeFileAtomic(p, bytes).ok());
    return p;
  }
  std::string remembered() { return readFileBytes(rememberedDirectoryFile()).value_or("<none>"); }

  test::TempDir cache_, files_;
  test::FakeEditor ed_;
  // A reference into ed_, valid because ed_ is declared earlier and lives as long as the fixture.
  EditorContext& ctx_ = ed_.context;
};

TEST_F(DocumentCommandsTest, LoadSetsDocumentTitleSnapshotAndSavedFlag) {
  std::string p = writeFile("稿件.txt", G("标题\r\n正文"));
  // Loading fills the box, sets the snapshot and the saved flag, puts the path after the program
  // name in the title, and leaves the box unmodified.
  loadDocumentFile(ctx_, p);
  EXPECT_EQ(U(ed_.box.content()), "标题\r\n正文");
  EXPECT_EQ(ed_.state.documentSnapshot, ed_.box.content());
  EXPECT_TRUE(ed_.state.documentSaved);
  EXPECT_EQ(U(ed_.window.title), "墨筏自媒体文章编辑器  -" + p);
  EXPECT_FALSE(ed_.box.modified());
}

TEST_F(DocumentCommandsTest, LoadOfMissingFileGivesEmptyDocumentButKeepsPath) {
  ed_.box.setContent("old");
  std::string p = files_.file("none.txt");
  // A missing file is not an error. The box is emptied and the title keeps the path.
  loadDocumentFile(ctx_, p);
  EXPECT_EQ(ed_.box.content(), "");
  EXPECT_TRUE(ed_.state.documentSaved);
  EXPECT_EQ(U(ed_.window.title), "墨筏自媒体文章编辑器  -" + p);
}

TEST_F(DocumentCommandsTest, LoadStopsAtZeroByteAndSaysSo) {
  ed_.window.statusVisible = false;
  // Content stops before the zero byte, and the status bar is made visible to show the note.
  loadDocumentFile(ctx_, writeFile("z.txt", std::string("ab\0cd", 5)));
  EXPECT_EQ(ed_.box.content(), "ab");
  EXPECT_TRUE(ed_.window.statusVisible);
  EXPECT_EQ(U(ed_.window.status), "注意：此文件含有零字节，只读入了它之前的内容；保存将去掉其后的部分。");
  ed_.window.status.clear();
  loadDocumentFile(ctx_, writeFile("plain.txt", "ab"));
  EXPECT_EQ(ed_.window.status, "") << "an ordinary file says nothing";
  // Both notes share one status: first the count of bytes that are not GBK text, then the
  // zero-byte note.
  loadDocumentFile(ctx_, writeFile("both.txt", std::string("a\xFF\0b", 4)));
  EXPECT_EQ(U(ed_.window.status),
            "注意：此文件有 1 个字节不是 GBK 文字，已原样保留，保存时照原样写回。"
            "此文件含有零字节，只读入了它之前的内容；保存将去掉其后的部分。");
}

TEST_F(DocumentCommandsTest, EncodingsAndLineBreaksRoundTrip) {
  struct Case {
    const char* name;
    std::string bytes, expectedText;
  };
  // Each file loads as GBK with CR LF, and saving to the same path must restore the original
  // bytes. The BOM, UTF-16, UTF-8 and LF-only forms are therefore kept with the document.
  const Case cases[] = {
      {"gbk crlf", G("中文\r\nabc"), G("中文\r\nabc")},
      {"gbk lf", G("中文\nabc\n"), G("中文\r\nabc\r\n")},
      {"utf-8", "中文\r\n😀", G("中文\r\n😀")},
      {"utf-8 lf", "中文\n", G("中文\r\n")},
      {"utf-8 bom", "\xEF\xBB\xBF中文", G("中文")},
      {"utf-16le bom", H("FF FE 2D 4E 87 65 0D 00 0A 00"), G("中文\r\n")},
      {"gb18030 emoji", G("a😀"), G("a😀")},
  };
  for (const auto& c : cases) {
    // The same name every round, so each case overwrites the previous file.
    std::string p = writeFile(std::string("rt.txt"), c.bytes);
    loadDocumentFile(ctx_, p);
    EXPECT_EQ(U(ed_.box.content()), U(c.expectedText)) << c.name;
    ed_.dialogs.saveAnswers.push_back(p);
    ASSERT_TRUE(saveDocument(ctx_)) << c.name;
    EXPECT_EQ(readFileBytes(p).value(), c.bytes) << c.name << ": saved back as it came";
  }
}

// Opened and saved without an edit, every file comes back byte for byte; after an edit, the
// lines the user left alone keep their own line ends, and the next save keeps them too.
TEST_F(DocumentCommandsTest, UnchangedDocumentSavesByteForByte) {
  // Adds a file containing every byte pair, plus what byteSoups(300) returns, each named by its
  // printed bytes.
  std::vector<test::NamedFile> files = test::unchangedFiles();
  files.push_back({"every byte pair", test::everyBytePair()});
  for (const std::string& soup : test::byteSoups(300)) files.push_back({testing::PrintToString(soup), soup});
  const std::string p = files_.file("same.txt");
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(writeFileAtomic(p, bytes).ok());
    loadDocumentFile(ctx_, p);
    ed_.dialogs.saveAnswers.push_back(p);
    ASSERT_TRUE(saveDocument(ctx_)) << name;
    // EXPECT_TRUE on == prints only the name on failure, not two long byte strings.
    EXPECT_TRUE(readFileBytes(p).value() == bytes) << name;
  }
}

TEST_F(DocumentCommandsTest, EditedDocumentKeepsTheLineEndsOfUntouchedLines) {
  const std::string p = writeFile("mixed.txt", "一\r\n二\n三\r\n四\n五");
  loadDocumentFile(ctx_, p);
  // Positions count characters with CR LF as one, so position 2 is the start of 二.
  ed_.box.setSelectionStart(2);  // the start of 二
  // On save, the inserted break is written as CR LF while the untouched lines keep their own LF or
  // CR LF ends.
  ed_.box.setSelectedText(G("新\r\n"));
  ed_.dialogs.saveAnswers.push_back(p);
  ASSERT_TRUE(saveDocument(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), "一\r\n新\r\n二\n三\r\n四\n五");
  ed_.box.setSelectionStart(static_cast<int>(ed_.box.content().size()));
  // Appends at the end; the second save keeps the mixed ends and writes the new break as CR LF.
  ed_.box.setSelectedText(G("\r\n六"));
  ed_.dialogs.saveAnswers.push_back(p);
  ASSERT_TRUE(saveDocument(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), "一\r\n新\r\n二\n三\r\n四\n五\r\n六");
}

TEST_F(DocumentCommandsTest, NewDocumentIsSavedAsGbkWithCrLf) {
  loadDocumentFile(ctx_, writeFile("u.txt", "中文\n"));
  // The loaded text is not empty, so New asks first; the empty answer queue gives No. The UTF-8 LF
  // form of the old file is then dropped, and the new text is saved as GBK with CR LF.
  newDocument(ctx_);
  ed_.box.setSelectedText(G("新\r\n文"));
  std::string p = files_.file("new.txt");
  ed_.dialogs.saveAnswers.push_back(p);
  ASSERT_TRUE(saveDocument(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), G("新\r\n文"));
}

TEST_F(DocumentCommandsTest, ProposedFileName) {
  struct Case {
    const char* name;
    std::string document;
    int selStart, selLength;
    std::string expected;
  };
  // The proposed name is the first line with half-width and full-width spaces removed, but only
  // when a line break follows it. A single line, or an empty or all-space first line, gives
  // 未命名.txt. A selection is used as it is, spaces included, and a '/' becomes '_'.
  const Case cases[] = {
      {"first line without spaces", G("标题 一\r\n正文"), 0, 0, "标题一.txt"},
      {"full-width spaces removed too", G("标　题\r\n"), 0, 0, "标题.txt"},
      {"one line without break", G("只有一行"), 0, 0, "未命名.txt"},
      {"empty first line", G("\r\n正文"), 0, 0, "未命名.txt"},
      {"first line of spaces only", G(" 　 \r\n正文"), 0, 0, "未命名.txt"},
      {"empty document", G(""), 0, 0, "未命名.txt"},
      {"selection kept as it is", G("新 闻稿\r\n"), 0, 3, "新 闻.txt"},
      {"a slash stays in the name", G("a/b\r\n"), 0, 0, "a_b.txt"},
  };
  for (const auto& c : cases) {
    ed_.box.setContent(c.document);
    ed_.box.setSelectionStart(c.selStart);
    ed_.box.setSelectionLength(c.selLength);
    EXPECT_EQ(proposedFileName(ctx_), c.expected) << c.name;
  }
}

TEST_F(DocumentCommandsTest, SaveRemembersDirectoryAndProposesItNextTime) {
  ed_.box.setContent(G("标题 一\r\n正文"));
  std::string p = files_.file("标题一.txt");
  ed_.dialogs.saveAnswers.push_back(p);
  // A successful save stores the file's directory, the path in the title, the saved flag, and the
  // snapshot.
  ASSERT_TRUE(saveDocument(ctx_));
  EXPECT_EQ(U(remembered()), files_.path());
  EXPECT_EQ(U(ed_.window.title), "墨筏自媒体文章编辑器  -" + p);
  EXPECT_TRUE(ed_.state.documentSaved);
  EXPECT_EQ(ed_.state.documentSnapshot, ed_.box.content());

  // No save answer is queued, so the dialog is cancelled. Its request is still recorded with the
  // remembered directory and the last full path.
  saveDocument(ctx_);  // cancelled
  ASSERT_EQ(ed_.dialogs.saveRequests.size(), 2u);
  EXPECT_EQ(ed_.dialogs.saveRequests[1].directory, files_.path());
  EXPECT_EQ(ed_.dialogs.saveRequests[1].proposedName, p);
}

TEST_F(DocumentCommandsTest, CancelledSaveChangesNothing) {
  ed_.box.setContent("text\r\n");
  ed_.window.title = "before";
  // A cancelled save returns false and leaves the title, saved flag, snapshot and remembered
  // directory as they were.
  EXPECT_FALSE(saveDocument(ctx_));
  EXPECT_EQ(remembered(), "<none>");
  EXPECT_EQ(ed_.window.title, "before");
  EXPECT_FALSE(ed_.state.documentSaved);
  EXPECT_EQ(ed_.state.documentSnapshot, "");
}

TEST_F(DocumentCommandsTest, FailedSaveIsReportedAndKeepsEverything) {
  struct Case {
    const char* name;
    std::optional<FakeFileSystem::Fault> fault;  // none: the machine's own refusal
    bool belowTheFile;                           // save to a path below the loaded file
    const char* reason;
  } cases[] = {
      // A path below a regular file cannot be written, whoever runs the test.
      {"path below a regular file", std::nullopt, true, "文件夹不存在"},
      {"disk full", FakeFileSystem::Fault::DiskFull, false, "磁盘空间不足"},
      {"permission denied", FakeFileSystem::Fault::PermissionDenied, false, "没有写入权限"},
      {"directory vanished", FakeFileSystem::Fault::DirectoryVanished, false, "文件夹不存在"},
  };
  for (const auto& c : cases) {
    // A fresh FakeEditor per case, so one case's failWrites never reaches the next.
    test::FakeEditor ed;
    EditorContext& ctx = ed.context;
    std::string p = writeFile("a.txt", "old");
    loadDocumentFile(ctx, p);
    ed.box.setSelectedText("new ");
    Text title = ed.window.title;
    // p + "/b.txt" puts the target below a regular file, which the real file system refuses.
    std::string bad = c.belowTheFile ? p + "/b.txt" : p;
    // The fault covers writes under files_, where p lives.
    if (c.fault) ed.files.failWrites(*c.fault, files_.path());
    ed.dialogs.saveAnswers.push_back(bad);
    EXPECT_FALSE(saveDocument(ctx)) << c.name;
    ASSERT_EQ(ed.dialogs.messages.size(), 1u) << c.name;
    EXPECT_NE(U(ed.dialogs.messages[0].text).find(bad), std::string::npos) << c.name;
    // The message is the path and the reason in a fixed form, shown with a critical icon.
    EXPECT_EQ(U(ed.dialogs.messages[0].text), "无法保存文件 " + bad + "：" + c.reason) << c.name;
    EXPECT_EQ(U(ed.dialogs.messages[0].title), "保存失败") << c.name;
    EXPECT_EQ(ed.dialogs.messages[0].icon, MessageIcon::Critical) << c.name;
    EXPECT_EQ(ed.window.title, title) << c.name;
    // The snapshot still holds the loaded text, so the edit stays unsaved, the file keeps "old",
    // and no directory is remembered.
    EXPECT_EQ(ed.state.documentSnapshot, "old") << c.name;
    EXPECT_TRUE(hasUnsavedChanges(ctx)) << c.name;
    EXPECT_EQ(readFileBytes(p).value(), "old") << c.name;
    EXPECT_EQ(remembered(), "<none>") << c.name;
  }
}

TEST_F(DocumentCommandsTest, SaveStandsWhenTheDirectoryCannotBeRemembered) {
  ed_.box.setContent(G("正文"));
  std::string p = files_.file("a.txt");
  // Only writes under the cache directory fail. Remembering the directory fails quietly, while the
  // save itself succeeds with no message.
  ed_.files.failWrites(FakeFileSystem::Fault::DiskFull, cache_.path());
  ed_.dialogs.saveAnswers.push_back(p);
  EXPECT_TRUE(saveDocument(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), G("正文"));
  EXPECT_TRUE(ed_.dialogs.messages.empty());
  EXPECT_TRUE(ed_.state.documentSaved);
  EXPECT_EQ(remembered(), "<none>");
}

TEST_F(DocumentCommandsTest, NewAsksOnlyForNonEmptyDocument) {
  // An empty document needs no question, and the title becomes the program name with nothing after
  // the dash.
  newDocument(ctx_);
  EXPECT_TRUE(ed_.dialogs.messages.empty());
  EXPECT_EQ(U(ed_.window.title), "墨筏自媒体文章编辑器  -");

  ed_.box.setContent("x");
  // The empty answer queue gives No: the text is cleared without saving.
  newDocument(ctx_);  // answered No
  ASSERT_EQ(ed_.dialogs.messages.size(), 1u);
  EXPECT_EQ(U(ed_.dialogs.messages[0].text), "是否保存当前文本？");
  EXPECT_EQ(ed_.dialogs.messages[0].title, "");
  EXPECT_EQ(ed_.dialogs.messages[0].icon, MessageIcon::Question);
  EXPECT_EQ(ed_.box.content(), "");

  ed_.box.setContent("y");
  // Yes opens the save dialog, which is cancelled here, yet New still empties the box.
  ed_.dialogs.answers.push_back(MessageAnswer::Yes);  // and the save dialog is cancelled
  newDocument(ctx_);
  EXPECT_EQ(ed_.dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(ed_.box.content(), "") << "emptied whether or not the save completed";

  ed_.box.setContent("z");
  ed_.window.setTitle(G("墨筏自媒体文章编辑器  -/a.txt"));
  ed_.dialogs.answers.push_back(MessageAnswer::Cancel);  // Esc: the text stays
  newDocument(ctx_);
  // Three messages in all: the two earlier questions plus this one. Cancel opens no save dialog
  // and keeps the text and title.
  EXPECT_EQ(ed_.dialogs.messages.size(), 3u);
  EXPECT_EQ(ed_.dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(ed_.box.content(), "z");
  EXPECT_EQ(U(ed_.window.title), "墨筏自媒体文章编辑器  -/a.txt");
}

TEST_F(DocumentCommandsTest, NewKeepsSnapshotSoCloseAsks) {
  loadDocumentFile(ctx_, writeFile("a.txt", "abc"));
  // New clears the box but keeps the snapshot "abc". The empty box now differs from it, so the
  // close asks.
  newDocument(ctx_);
  EXPECT_EQ(ed_.state.documentSnapshot, "abc");
  EXPECT_TRUE(ed_.state.documentSaved);
  // Closing with No returns true.
  EXPECT_TRUE(confirmClose(ctx_)) << "answered No: the window closes";
  ASSERT_EQ(ed_.dialogs.messages.size(), 2u);  // New's question, then the close question
  EXPECT_EQ(U(ed_.dialogs.messages[1].text), "是否保存文档？");
  EXPECT_EQ(U(ed_.dialogs.messages[1].title), "提示：");
}

TEST_F(DocumentCommandsTest, CloseQuestion) {
  struct Case {
    const char* name;
    std::function<void(test::FakeEditor&)> setup;
    std::deque<MessageAnswer> answers;
    bool asked;
    bool closes;
  };
  // Close asks only when the box's content differs from the snapshot; content set after load
  // counts even with no typing. A Yes whose save is cancelled, or a dismissed question, keeps the
  // window open.
  const Case cases[] = {
      {"empty, never loaded", [](test::FakeEditor&) {}, {}, false, true},
      {"loaded, unchanged",
       [](test::FakeEditor& e) {
         e.box.setContent("a");
         e.state.documentSnapshot = "a";
       },
       {},
       false,
       true},
      {"typed one character",
       [](test::FakeEditor& e) {
         e.box.setContent("a");
         e.state.documentSnapshot = "a";
         e.box.setSelectedText("b");
       },
       {},
       true,
       true},
      {"answer Yes, save cancelled",
       [](test::FakeEditor& e) { e.box.setSelectedText("b"); },
       {MessageAnswer::Yes},
       true,
       false},
      // Esc or the question's close button: no answer, so nothing is discarded.
      {"question dismissed",
       [](test::FakeEditor& e) { e.box.setSelectedText("b"); },
       {MessageAnswer::Cancel},
       true,
       false},
      {"set by a command after load",
       [](test::FakeEditor& e) {
         e.state.documentSnapshot = "a";
         e.box.setContent("b");
       },
       {},
       true,
       true},
  };
  for (const auto& c : cases) {
    test::FakeEditor e;
    c.setup(e);
    e.dialogs.answers = c.answers;
    EXPECT_EQ(confirmClose(e.context), c.closes) << c.name;
    EXPECT_EQ(e.dialogs.messages.size(), c.asked ? 1u : 0u) << c.name;
  }
}

TEST_F(DocumentCommandsTest, CloseWithYesSavesThenCloses) {
  // Yes followed by a completed save lets the window close, with the typed text in the file.
  ed_.box.setSelectedText("abc");
  ed_.dialogs.answers.push_back(MessageAnswer::Yes);
  std::string p = files_.file("c.txt");
  ed_.dialogs.saveAnswers.push_back(p);
  EXPECT_TRUE(confirmClose(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), "abc");
}

TEST_F(DocumentCommandsTest, OpenAsksFirstOnlyWhenThereAreUnsavedChanges) {
  std::string p = writeFile("o.txt", "opened");
  ed_.dialogs.openAnswers.push_back(p);
  // With nothing unsaved, the open dialog is shown at once and the file is loaded without a
  // question.
  openDocument(ctx_);
  EXPECT_TRUE(ed_.dialogs.messages.empty());
  EXPECT_EQ(ed_.box.content(), "opened");
  ASSERT_EQ(ed_.dialogs.openDirectories.size(), 1u);

  ed_.box.setSelectedText("typed ");
  ed_.dialogs.answers.push_back(MessageAnswer::Yes);  // save dialog cancelled: nothing is opened
  ed_.dialogs.openAnswers.push_back(p);
  // Yes and then a cancelled save: the open dialog is never shown, so the queued open answer stays
  // unused.
  openDocument(ctx_);
  EXPECT_EQ(ed_.dialogs.messages.size(), 1u);
  EXPECT_EQ(ed_.dialogs.openDirectories.size(), 1u);
  EXPECT_EQ(ed_.box.content(), "typed opened");

  ed_.dialogs.answers.push_back(MessageAnswer::Cancel);  // Esc: neither saved nor opened
  // Cancel: the question is asked, but neither the save dialog nor the open dialog appears.
  openDocument(ctx_);
  EXPECT_EQ(ed_.dialogs.messages.size(), 2u);
  EXPECT_EQ(ed_.dialogs.openDirectories.size(), 1u);
  EXPECT_EQ(ed_.dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(ed_.box.content(), "typed opened");

  // The open answer queued two attempts earlier is used now.
  openDocument(ctx_);  // answered No: the file is opened and the changes dropped
  EXPECT_EQ(ed_.box.content(), "opened");
}

TEST_F(DocumentCommandsTest, HardBreakLines) {
  ed_.box.setContent(G("ab  \r\ncd　"));
  ed_.window.statusVisible = false;
  // Each display line ends in one CR LF, trailing half-width and full-width spaces are dropped,
  // and a status hint is shown.
  hardBreakLines(ctx_);
  EXPECT_TRUE(ed_.window.statusVisible);
  EXPECT_EQ(U(ed_.window.status), "可以通过改变窗口的宽度增加或减少文本行的字数。");
  // One CR LF after each display line: no empty lines between them.
  EXPECT_EQ(ed_.box.content(), "ab\r\ncd\r\n");
}

TEST_F(DocumentCommandsTest, SaveWrappedBreaksLinesThenSaves) {
  ed_.box.setContent("ab\r\ncd");
  std::string p = files_.file("w.txt");
  ed_.dialogs.saveAnswers.push_back(p);
  // saveWrapped breaks the lines first, so the saved file gains a final CR LF.
  ASSERT_TRUE(saveWrapped(ctx_));
  EXPECT_EQ(readFileBytes(p).value(), "ab\r\ncd\r\n");
}

TEST_F(DocumentCommandsTest, SetContentIsOneUndoStep) {
  // One undo after the second setContent brings back the first content in full.
  ed_.box.setContent("first");
  ed_.box.setContent("second");
  ed_.box.undo();
  EXPECT_EQ(ed_.box.content(), "first");
}

}  // namespace
}  // namespace mofa
