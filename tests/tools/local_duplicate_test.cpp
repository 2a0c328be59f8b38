// 本地查重: what the index finds in folders of articles, what it cannot read, how it keeps
// itself up to date, and mofa similar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "cli_runner.h"
#include "editor/edit_box.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"
#include "text/encoding.h"
#include "tools/local_duplicate_check.h"
#include "tools/local_duplicate_index.h"

namespace mofa {
namespace {

using test::G;
using test::runCli;

// Random text of common Chinese characters (UTF-8): no two calls share a run of any length
// worth counting.
class Writer {
 public:
  // For seed 0 the state starts at 1 rather than 0. From 0, the shift steps in next() would only
  // ever return 0.
  explicit Writer(unsigned seed) : state_(seed * 2654435761u + 1) {}
  std::string han(int n) {
    std::string out;
    // Each character is one of 6000 consecutive code points starting at U+4E00, chosen by next() %
    // 6000.
    for (int i = 0; i < n; ++i) out += u16ToUtf8(std::u16string(1, static_cast<char16_t>(0x4E00 + next() % 6000)));
    return out;
  }
  // A paragraph of n characters with punctuation, an English word and digits in it.
  std::string paragraph(int n) {
    // The 9 taken off cover the comma, "Editor", the enumeration comma and the full stop, with the
    // digits extra. Example: n = 120 gives 40 + 40 + 31 = 111 Han characters.
    std::string p =
        han(n / 3) + "，Editor" + std::to_string(next() % 1000) + han(n / 3) + "、" + han(n - 2 * (n / 3) - 9) + "。";
    return p;
  }
  // One xorshift step with shifts 13, 17 and 5. It advances state_ and returns the new value, and
  // the same seed always gives the same sequence.
  unsigned next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  unsigned state_;
};

// Every line, the last included, is followed by br. An empty list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines, const std::string& br = "\n") {
  std::string out;
  for (const std::string& l : lines) out += l + br;
  return out;
}

// Every ASCII letter and digit in full width, and the Chinese punctuation in ASCII.
std::string widened(const std::string& utf8) {
  // The work is done in UTF-16, where each character in the Basic Multilingual Plane is one
  // char16_t. Adding 0xFEE0 maps ASCII letters and digits to their full-width forms, for example
  // 'A' (0x41) to 'Ａ' (0xFF21), and Han characters pass through unchanged.
  std::u16string u = utf8ToU16(utf8);
  for (char16_t& c : u) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
      c = static_cast<char16_t>(c + 0xFEE0);
    else if (c == u'，')
      c = u',';
    else if (c == u'。')
      c = u'.';
  }
  return u16ToUtf8(u);
}

void write(const std::string& path, const std::string& bytes) {
  // Parent folders are created, so names such as "sub/deeper/a.txt" work. The ASSERT inside this
  // void helper returns only from the helper, and the calling test goes on.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(writeFileAtomic(path, bytes).ok()) << path;
}

// A file system that cannot read the files and folders it is told about, as when they belong
// to another user (the tests run as root, who may read anything).
class RefusingFileSystem : public RealFileSystem {
 public:
  std::set<std::string> refused;
  int reads = 0;
  // Paths are matched exactly against refused. reads counts every read, refused ones included, so
  // a test can tell how many files were opened.
  std::optional<std::string> read(const std::string& path) override {
    ++reads;
    if (refused.count(path)) return std::nullopt;
    return RealFileSystem::read(path);
  }
  // A refused folder reports as unreadable, so nothing beneath it is listed.
  std::optional<std::vector<std::string>> listReadable(const std::string& directory) override {
    if (refused.count(directory)) return std::nullopt;
    return RealFileSystem::listReadable(directory);
  }
};

// The shares of the results by file name (without folder), in percent.
std::map<std::string, SimilarArticle> byName(const std::vector<SimilarArticle>& rows) {
  // Keyed by file name alone, so the tests give every file a distinct name.
  std::map<std::string, SimilarArticle> out;
  for (const SimilarArticle& r : rows) out[fileNameOf(r.path)] = r;
  return out;
}

class LocalDuplicateTest : public ::testing::Test {
 protected:
  // The fixed seed gives the same five 120-character paragraphs on every run, and the document is
  // those paragraphs, each ending in "\n".
  LocalDuplicateTest() {
    Writer w(7);
    for (int i = 0; i < 5; ++i) paragraphs_.push_back(w.paragraph(120));
    document_ = joinLines(paragraphs_);
  }
  // Folders are made absolute and then used both for the update and for the query, through the
  // same file system. The one report gathers problems from both steps.
  std::vector<SimilarArticle> check(const std::vector<std::string>& folders, SimilarReport& report,
                                    SimilarOptions options = {}, FileSystem& files = realFileSystem()) {
    std::vector<std::string> absolute;
    for (const std::string& f : folders) absolute.push_back(absoluteFolder(f));
    index_.update(files, absolute, report);
    return index_.query(files, G(document_), absolute, options, report);
  }
  // Counts only the characters comparison keeps. It is the denominator of every expected share.
  int documentChars() const { return static_cast<int>(comparedCharacters(G(document_), false).chars.size()); }

  test::TempDir dir_;
  std::vector<std::string> paragraphs_;
  std::string document_;  // UTF-8
  // Kept for the whole test, so each check reuses the entries earlier checks built.
  LocalDuplicateIndex index_;
};

TEST_F(LocalDuplicateTest, FindsWhatEachFolderSharesWithTheDocument) {
  Writer other(99);
  // The expected shared count when an article holds only paragraph 2 of the document.
  const int paragraphChars = static_cast<int>(comparedCharacters(G(paragraphs_[2]), false).chars.size());
  const std::vector<std::string> reversed(paragraphs_.rbegin(), paragraphs_.rend());
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;             // name -> bytes
    std::map<std::string, std::pair<int, int>> expected;  // listed name -> (shared characters, passages)
  };
  const int all = documentChars();
  const std::vector<Case> cases = {
      {"exact copy", {{"a.txt", document_}}, {{"a.txt", {all, 1}}}},
      {"exact copy with CR LF and a BOM",
       {{"a.txt", "\xEF\xBB\xBF" + joinLines(paragraphs_, "\r\n")}},
       {{"a.txt", {all, 1}}}},
      {"one shared paragraph",
       {{"a.txt", other.paragraph(300) + "\n" + paragraphs_[2] + "\n" + other.paragraph(200)}},
       {{"a.txt", {paragraphChars, 1}}}},
      {"reordered paragraphs", {{"a.txt", joinLines(reversed)}}, {{"a.txt", {all, 5}}}},
      {"width-converted copy", {{"a.txt", widened(document_)}}, {{"a.txt", {all, 1}}}},
      {"GBK and the same in UTF-8",
       {{"gbk.txt", G(joinLines(reversed, "\r\n"))}, {"utf8.txt", joinLines(reversed)}},
       {{"gbk.txt", {all, 5}}, {"utf8.txt", {all, 5}}}},
      {"no overlap", {{"a.txt", other.paragraph(600)}}, {}},
      {"empty files", {{"a.txt", ""}, {"b.txt", "\xEF\xBB\xBF"}}, {}},
      {"only .txt files, in subfolders too",
       {{"sub/deeper/a.txt", document_}, {"b.md", document_}, {"C.TXT", document_}},
       {{"a.txt", {all, 1}}, {"C.TXT", {all, 1}}}},
  };
  for (const Case& c : cases) {
    test::TempDir folder;
    for (const auto& [name, bytes] : c.files) write(folder.file(name), bytes);
    SimilarReport report;
    const auto found = byName(check({folder.path()}, report));
    EXPECT_TRUE(report.problems.empty()) << c.name;
    ASSERT_EQ(found.size(), c.expected.size()) << c.name;
    for (const auto& [name, shared] : c.expected) {
      ASSERT_TRUE(found.count(name)) << c.name << ": " << name;
      const SimilarArticle& a = found.at(name);
      EXPECT_NEAR(a.share, static_cast<double>(shared.first) / all, 1e-9) << c.name << ": " << name;
      EXPECT_EQ(static_cast<int>(a.passages.size()), shared.second) << c.name << ": " << name;
    }
  }
}

// A refused file, a refused folder and a missing folder each give exactly one problem. The other
// file in the same folder and the file in the next folder are still compared.
TEST_F(LocalDuplicateTest, ReportsUnreadableFilesAndFoldersAndComparesTheRest) {
  write(dir_.file("a/copy.txt"), document_);
  write(dir_.file("a/secret.txt"), document_);
  write(dir_.file("a/locked/copy2.txt"), document_);
  write(dir_.file("b/copy3.txt"), document_);
  RefusingFileSystem files;
  files.refused = {dir_.file("a/secret.txt"), dir_.file("a/locked")};
  SimilarReport report;
  const auto found = byName(check({dir_.file("a"), dir_.file("missing"), dir_.file("b")}, report, {}, files));
  EXPECT_EQ(found.size(), 2u);
  EXPECT_TRUE(found.count("copy.txt"));
  EXPECT_TRUE(found.count("copy3.txt"));
  std::vector<std::string> problems;
  for (const SimilarProblem& p : report.problems) problems.push_back(gbkToUtf8(similarProblemText(p)));
  // Sorted, so the check does not depend on the order in which problems were reported.
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{"无法读取文件夹：" + dir_.file("a/locked"),
                                                "无法读取文件夹：" + dir_.file("missing"),
                                                "无法读取文件：" + dir_.file("a/secret.txt")}));
}

// Every passage of the guaranteed length is found wherever it stands, and one character less
// is not counted as a passage.
TEST_F(LocalDuplicateTest, FindsEveryPassageOfTheGuaranteedLength) {
  // 150 trials each take a passage of exactly kSimilarGuaranteedLength characters from a random
  // place in 3000 random Han characters. Each passage is buried in random text in folder t, and
  // the same passage one character shorter goes into folder short. Every t article must be found
  // with a longest run of at least that length, and no short one may be found.
  Writer w(3);
  const std::string doc = w.han(3000);
  const std::u16string docChars = utf8ToU16(doc);
  document_ = doc;
  constexpr int kTrials = 150;
  for (int i = 0; i < kTrials; ++i) {
    // The start is kept below size minus length, so substr always returns the full length.
    const size_t at = w.next() % (docChars.size() - kSimilarGuaranteedLength);
    std::u16string passage = docChars.substr(at, kSimilarGuaranteedLength);
    // Punctuation and a line break inside the passage change nothing.
    passage.insert(w.next() % passage.size(), u"，\r\n");
    const std::string article = w.han(static_cast<int>(w.next() % 400)) + u16ToUtf8(passage) + w.han(300);
    write(dir_.file("t/" + std::to_string(i) + ".txt"), article);
    const std::string shorter = u16ToUtf8(docChars.substr(at, kSimilarGuaranteedLength - 1));
    write(dir_.file("short/" + std::to_string(i) + ".txt"), w.han(200) + shorter + w.han(200));
  }
  SimilarReport report;
  SimilarOptions all;
  // top is raised so the row limit cannot hide any of the 150 articles.
  all.top = 1000;
  const auto found = check({dir_.file("t")}, report, all);
  EXPECT_EQ(found.size(), static_cast<size_t>(kTrials));
  for (const SimilarArticle& a : found) EXPECT_GE(a.longest, kSimilarGuaranteedLength) << a.path;
  EXPECT_TRUE(check({dir_.file("short")}, report, all).empty());
}

// Rows are ordered by share, largest first: the whole copy at 100 %, two paragraphs at about 40 %,
// one at about 20 %. A minimum of 30 % drops the last, and 100 % keeps only the copy.
TEST_F(LocalDuplicateTest, TopAndMinimumShareLimitTheList) {
  write(dir_.file("all.txt"), document_);
  write(dir_.file("two.txt"), paragraphs_[0] + paragraphs_[1]);
  write(dir_.file("one.txt"), paragraphs_[3]);
  SimilarReport report;
  std::vector<SimilarArticle> rows = check({dir_.path()}, report);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(fileNameOf(rows[0].path), "all.txt");
  EXPECT_EQ(fileNameOf(rows[1].path), "two.txt");
  EXPECT_EQ(fileNameOf(rows[2].path), "one.txt");
  SimilarOptions options;
  options.top = 2;
  EXPECT_EQ(check({dir_.path()}, report, options).size(), 2u);
  options.top = 10;
  options.minSharePercent = 30;
  EXPECT_EQ(check({dir_.path()}, report, options).size(), 2u);  // one paragraph is 20 %
  options.minSharePercent = 100;
  EXPECT_EQ(check({dir_.path()}, report, options).size(), 1u);
}

TEST_F(LocalDuplicateTest, RereadsOnlyChangedFilesAndDropsRemovedOnes) {
  Writer other(5);
  write(dir_.file("a.txt"), other.paragraph(300));
  write(dir_.file("b.txt"), paragraphs_[1]);
  write(dir_.file("c.txt"), paragraphs_[2]);
  const std::string indexPath = dir_.file("index.dat");
  // Used here only to count reads. a.txt holds unrelated text and index.dat is not a .txt file, so
  // b.txt and c.txt are the only candidates.
  RefusingFileSystem files;
  SimilarReport first;
  check({dir_.path()}, first, {}, files);
  EXPECT_EQ(first.read, 3);
  ASSERT_TRUE(index_.save(files, indexPath).ok());

  // A fresh start from the saved index reads nothing again.
  LocalDuplicateIndex reloaded;
  ASSERT_EQ(reloaded.load(files, indexPath), LocalDuplicateIndex::LoadResult::Loaded);
  // The reloaded index replaces the fixture's index, so check works from what was saved.
  index_ = reloaded;
  files.reads = 0;
  SimilarReport unchanged;
  EXPECT_EQ(byName(check({dir_.path()}, unchanged, {}, files)).size(), 2u);
  EXPECT_EQ(unchanged.read, 0);
  EXPECT_FALSE(unchanged.changed);
  // With nothing changed, the update reads no file. The query still reads the two candidates to
  // compare them.
  EXPECT_EQ(files.reads, 2);  // the two candidates, compared character by character

  struct Step {
    const char* name;
    std::function<void()> change;
    int read;
    std::set<std::string> found;
  };
  const std::vector<Step> steps = {
      {"edit",
       [&] { write(dir_.file("a.txt"), paragraphs_[0] + other.paragraph(100)); },
       1,
       {"a.txt", "b.txt", "c.txt"}},
      {"delete", [&] { std::filesystem::remove(dir_.file("b.txt")); }, 0, {"a.txt", "c.txt"}},
      {"add", [&] { write(dir_.file("new/d.txt"), paragraphs_[4]); }, 1, {"a.txt", "c.txt", "d.txt"}},
      {"edit keeping the size",
       [&] { write(dir_.file("c.txt"), "改" + paragraphs_[2].substr(std::string("改").size())); },
       1,
       {"a.txt", "c.txt", "d.txt"}},
  };
  for (const Step& s : steps) {
    s.change();
    SimilarReport report;
    const auto found = byName(check({dir_.path()}, report, {}, files));
    EXPECT_EQ(report.read, s.read) << s.name;
    EXPECT_TRUE(report.changed) << s.name;
    std::set<std::string> names;
    for (const auto& [name, a] : found) names.insert(name);
    EXPECT_EQ(names, s.found) << s.name;
    // Every remaining file shares text with the document, so the index size equals the set of
    // files found after each step, and deleted files are gone from it.
    EXPECT_EQ(index_.entries().size(), s.found.size()) << s.name;
  }
}

TEST_F(LocalDuplicateTest, StoppedUpdateKeepsWhatWasReadAndGoesOnNextTime) {
  // A different seed for each of the 40 files keeps their texts apart.
  for (int i = 0; i < 40; ++i) write(dir_.file(std::to_string(i) + ".txt"), Writer(100 + i).paragraph(200));
  const std::vector<std::string> folders = {absoluteFolder(dir_.path())};
  // The flag is already set when the update begins. The update stops early but keeps every file it
  // read, and the next update reads only the rest.
  std::atomic<bool> stop{true};
  SimilarReport stopped;
  index_.update(realFileSystem(), folders, stopped, {}, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_LT(stopped.read, 40);

  std::vector<std::pair<int, int>> progress;
  SimilarReport rest;
  index_.update(realFileSystem(), folders, rest, [&](int done, int total) { progress.push_back({done, total}); });
  EXPECT_FALSE(rest.stopped);
  EXPECT_EQ(stopped.read + rest.read, 40);
  EXPECT_EQ(index_.entries().size(), 40u);
  ASSERT_FALSE(progress.empty());
  // The last progress call has done equal to total, and both equal the files this run read, so the
  // total counts only the files still to read.
  EXPECT_EQ(progress.back(), std::make_pair(rest.read, rest.read));
}

// Checking only y lists only b.txt, but x's entry stays in the index.
TEST_F(LocalDuplicateTest, KeepsEntriesOfOtherFoldersOutOfTheList) {
  write(dir_.file("x/a.txt"), document_);
  write(dir_.file("y/b.txt"), document_);
  SimilarReport report;
  EXPECT_EQ(check({dir_.file("x"), dir_.file("y")}, report).size(), 2u);
  const auto onlyY = check({dir_.file("y")}, report);
  ASSERT_EQ(onlyY.size(), 1u);
  EXPECT_EQ(fileNameOf(onlyY[0].path), "b.txt");
  EXPECT_EQ(index_.entries().size(), 2u);  // x stays indexed for the next time it is chosen
}

// The index is damaged in five ways. Each load must report Damaged and leave no entries, and a
// missing file reports Missing. The command then warns on stderr, exits 0, finds the copy and
// writes a new index with one entry.
TEST_F(LocalDuplicateTest, DamagedIndexIsRebuilt) {
  write(dir_.file("arts/a.txt"), document_);
  SimilarReport report;
  check({dir_.file("arts")}, report);
  const std::string good = index_.serialize();
  std::string flipped = good;
  // XOR with 0x20 changes one bit of the middle byte.
  flipped[flipped.size() / 2] ^= 0x20;
  std::string otherVersion = good;
  otherVersion[8] ^= 1;  // the version number; the checksum no longer fits either
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"a flipped bit", flipped},        {"cut short", good.substr(0, good.size() - 9)},
      {"another version", otherVersion}, {"empty", ""},
      {"text", "not an index at all"},
  };
  for (const auto& [name, bytes] : damaged) {
    write(dir_.file("index.dat"), bytes);
    LocalDuplicateIndex index;
    EXPECT_EQ(index.load(realFileSystem(), dir_.file("index.dat")), LocalDuplicateIndex::LoadResult::Damaged) << name;
    EXPECT_TRUE(index.entries().empty()) << name;
  }
  LocalDuplicateIndex missing;
  EXPECT_EQ(missing.load(realFileSystem(), dir_.file("none.dat")), LocalDuplicateIndex::LoadResult::Missing);

  // mofa similar says so, rebuilds it and finds the copy all the same.
  test::TempDir home;
  write(home.file(kSimilarIndexFileName), flipped);
  write(dir_.file("doc.txt"), document_);
  const test::CliResult r = runCli({"--home", home.path(), "similar", dir_.file("doc.txt"), dir_.file("arts")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "mofa: the index " + home.file(kSimilarIndexFileName) + " was damaged and is built again\n");
  // Row format: share, passages, longest shared run, path, separated by tabs.
  EXPECT_EQ(r.out, "100.0%\t1\t" + std::to_string(documentChars()) + "\t" + dir_.file("arts/a.txt") + "\n");
  LocalDuplicateIndex rebuilt;
  EXPECT_EQ(rebuilt.load(realFileSystem(), home.file(kSimilarIndexFileName)), LocalDuplicateIndex::LoadResult::Loaded);
  EXPECT_EQ(rebuilt.entries().size(), 1u);
}

// With this call, full-width letters and digits equal ASCII ones, case is folded for Latin and
// Greek, and punctuation, spaces, line breaks and emoji are dropped. Han characters outside GBK,
// such as "𠀀", are kept, so "𠀀好" differs from "好".
TEST(ComparedCharacters, IgnoreWidthCasePunctuationAndEmoji) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"full-width letters and digits", "ＡＢｃ１２３", "abC123", true},
      {"punctuation and spaces", "你好，世界！ “对”", "你好世界对", true},
      {"line breaks", "你好\r\n世界", "你好世界", true},
      {"emoji", "你好😀世界", "你好世界", true},
      {"rare Han beyond GBK are kept", "𠀀好", "好", false},
      {"Greek case", "ΑΒΓ", "αβγ", true},
      {"different Han", "你好", "您好", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comparedCharacters(G(c.a), false).chars == comparedCharacters(G(c.b), false).chars, c.same) << c.name;
  }
  // Bytes that are no character are passed over.
  EXPECT_EQ(comparedCharacters(G("你好") + "\xFF" + G("世界"), false).chars,
            comparedCharacters(G("你好世界"), false).chars);
}

// UTF-8 files are read without converting them to GBK first; they must count exactly as the
// editor's decoding makes them count.
TEST(ComparedCharacters, Utf8FilesCountAsTheirDecodedText) {
  // Every Basic Multilingual Plane code point except the surrogates is included, plus characters
  // outside it and a BOM in mid-text. Starting at 1 leaves NUL out, and the third variant covers
  // it.
  std::u16string every;
  for (char32_t cp = 1; cp < 0x10000; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) every += static_cast<char16_t>(cp);
  const std::string utf8 = u16ToUtf8(every) + "𠀀𪚥😀🎉𝐀" + "\xEF\xBB\xBF中";
  // The same text is tried as is, with a leading BOM, and with a NUL followed by more text. Each
  // time the raw bytes must give what decoding then comparing gives.
  for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf8 + std::string(1, '\0') + "后面"}) {
    EXPECT_EQ(comparedFileCharacters(bytes), comparedCharacters(decodeFileBytes(bytes).text, false).chars);
  }
}

TEST(PassageBoxRanges, CoverThePassageInTheEditBox) {
  Writer w(11);
  const std::string passage = w.han(20) + "，\n" + w.han(30);
  // The emoji and CR LF before the passage make positions in the box differ from positions among
  // the compared characters. The range must still cut out exactly the passage, its "，\n" included.
  const std::string doc = "😀第一行\r\n" + w.han(10) + "🎉\r\n" + passage + "。\r\n" + w.han(40);
  const std::string article = w.han(50) + passage + w.han(50);
  const Text gbk = G(doc);
  const auto passages = sharedPassages(comparedCharacters(gbk, false).chars, comparedFileCharacters(article));
  ASSERT_EQ(passages.size(), 1u);
  const auto ranges = passageBoxRanges(gbk, passages);
  ASSERT_EQ(ranges.size(), 1u);
  const std::u16string box = toBoxCharacters(gbk);
  EXPECT_EQ(u16ToUtf8(box.substr(ranges[0].start, ranges[0].length)), passage);
  // passageText turns the passage's line break into one space. Example: "A，\nB" becomes "A， B".
  EXPECT_EQ(gbkToUtf8(passageText(gbk, passages[0])),
            passage.substr(0, passage.find('\n')) + " " + passage.substr(passage.find('\n') + 1));
}

// --- the window's logic --------------------------------------------------------------------

class FakeView : public LocalDuplicateView {
 public:
  // Keeps the last value of every call except messages, which accumulate. The summary and messages
  // are converted from GBK for comparison.
  void setRunning(bool r) override { running = r; }
  void setProgress(int d, int t) override { progress = {d, t}; }
  void showRows(const std::vector<SimilarArticle>& r, const std::vector<Text>& l) override {
    rows = r;
    longest = l;
  }
  void setSummary(const Text& t) override { summary = gbkToUtf8(t); }
  void setExportEnabled(bool e) override { exportEnabled = e; }
  void markPassages(const std::vector<PassageBoxRange>& r) override { marks = r; }
  void showMessage(const Text& t) override { messages.push_back(gbkToUtf8(t)); }

  bool running = false, exportEnabled = false;
  std::pair<int, int> progress;
  std::vector<SimilarArticle> rows;
  std::vector<Text> longest;
  std::string summary;
  std::vector<PassageBoxRange> marks;
  std::vector<std::string> messages;
};

// Runs what the worker posts, as the window's thread would.
class Mailbox {
 public:
  // The returned closure captures this, so the Mailbox must outlive whatever posts through it. It
  // pushes under the mutex because the worker thread calls it.
  PostToWindow post() {
    return [this](std::function<void()> f) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(f));
    };
  }
  // Runs posted tasks until done() holds (or about ten seconds pass).
  void runUntil(const std::function<bool()>& done) {
    // At most 1000 rounds, with a 10 ms sleep only when nothing ran. The queue is swapped out
    // under the lock and run without it, so a task can post further tasks.
    for (int i = 0; i < 1000 && !done(); ++i) {
      std::deque<std::function<void()>> now;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        now.swap(tasks_);
      }
      for (auto& f : now) f();
      if (now.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

TEST_F(LocalDuplicateTest, WindowListsMarksAndExports) {
  test::TestEnvironment env;
  write(dir_.file("arts/copy.txt"), document_);
  write(dir_.file("arts/para.txt"), paragraphs_[1]);
  FakeView view;
  Mailbox mailbox;
  LocalDuplicateCheck check(env.env(), view, mailbox.post());

  // Both refusals happen at once, with a message: no folder chosen, and a document with fewer than
  // 35 compared characters.
  check.startOrStop(G(document_), {});
  EXPECT_EQ(view.messages, std::vector<std::string>{"请先添加要对比的文件夹"});
  check.startOrStop(G("太短了"), {dir_.file("arts")});
  EXPECT_EQ(view.messages.back(), "文档的文字太少，至少需要 35 个汉字或字母才能查重");

  check.startOrStop(G(document_), {dir_.file("arts")});
  EXPECT_TRUE(view.running);
  // The index file must be in the environment's home after the run.
  mailbox.runUntil([&] { return !check.running(); });
  ASSERT_FALSE(view.running);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(fileNameOf(view.rows[0].path), "copy.txt");
  EXPECT_TRUE(view.exportEnabled);
  EXPECT_EQ(view.summary, "对比了 2 篇文章，找到 2 篇有重复段落（连续 35 字以上的重复必能找到）");
  EXPECT_TRUE(env.env().files.exists(env.file(kSimilarIndexFileName)));

  // Row 1 is para.txt. The marked range covers the paragraph without its final "。", since
  // punctuation is not compared and the passage ends at the last compared character.
  check.markRow(1, G(document_));
  ASSERT_EQ(view.marks.size(), 1u);
  const std::u16string box = toBoxCharacters(G(document_));
  EXPECT_EQ(u16ToUtf8(box.substr(view.marks[0].start, view.marks[0].length)),
            paragraphs_[1].substr(0, paragraphs_[1].size() - std::string("。").size()));
  view.marks.clear();
  // Once the document text has changed since the check, no marks are made and the user is told to
  // check again.
  check.markRow(0, G(document_ + "改"));
  EXPECT_TRUE(view.marks.empty());
  EXPECT_EQ(view.messages.back(), "文档在查重后已修改，请重新查重");

  ASSERT_TRUE(check.exportCsv(env.env().files, dir_.file("list.csv")).ok());
  const std::string csv = readFileBytes(dir_.file("list.csv")).value_or("");
  // The CSV starts with a UTF-8 BOM and uses CR LF line ends.
  const std::string header = "\xEF\xBB\xBF文件,重复比例,重复段数,最长重复段（字）,最长重复段\r\n";
  ASSERT_EQ(csv.compare(0, header.size(), header), 0) << csv;
  EXPECT_NE(csv.find(dir_.file("arts/copy.txt") + ",100.0%,1," + std::to_string(documentChars()) + ","),
            std::string::npos)
      << csv;
}

// --- mofa similar ----------------------------------------------------------------------------

TEST_F(LocalDuplicateTest, CommandPrintsTabSeparatedRowsAndReportsWhatItCannotRead) {
  test::TempDir home;
  // The document is given in GBK while the articles are UTF-8, so the command must read both
  // encodings.
  write(dir_.file("doc.txt"), G(document_));  // the document in GBK
  write(dir_.file("arts/copy.txt"), document_);
  write(dir_.file("arts/para.txt"), paragraphs_[1]);
  const int para = static_cast<int>(comparedCharacters(G(paragraphs_[1]), false).chars.size());
  const std::string all = std::to_string(documentChars());
  const std::string copyRow = "100.0%\t1\t" + all + "\t" + dir_.file("arts/copy.txt") + "\n";
  const double paraShare = static_cast<double>(para) / documentChars();
  const std::string paraRow =
      sharePercentText(paraShare) + "\t1\t" + std::to_string(para) + "\t" + dir_.file("arts/para.txt") + "\n";
  char justBelow[16];
  // Takes the paragraph's share in percent and cuts it down to one decimal. Example: 20.34 % gives
  // "20.3", so the paragraph, at 20.34 %, still passes.
  std::snprintf(justBelow, sizeof justBelow, "%.1f", std::floor(paraShare * 1000) / 10);

  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"all", {}, copyRow + paraRow},
      {"top", {"--top", "1"}, copyRow},
      {"min share", {"--min-share=50"}, copyRow},
      {"min share just below the paragraph's", {"--min-share", justBelow}, copyRow + paraRow},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--home", home.path(), "similar"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir_.file("doc.txt"));
    args.push_back(dir_.file("arts"));
    const test::CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }

  // A missing folder still prints every row, names the folder on stderr and makes the status 1.
  const test::CliResult partly =
      runCli({"--home", home.path(), "similar", dir_.file("doc.txt"), dir_.file("missing"), dir_.file("arts")});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(partly.out, copyRow + paraRow);
  EXPECT_EQ(partly.err, "mofa: cannot read folder " + dir_.file("missing") + "\n");

  const test::CliResult noDoc = runCli({"--home", home.path(), "similar", dir_.file("none.txt"), dir_.file("arts")});
  EXPECT_EQ(noDoc.status, 1);
  EXPECT_EQ(noDoc.out, "");

  // Each must fail with status 2: only one path, top 0, --top with no number (the path is taken as
  // its value), a minimum share above 100 or below 0, and an unknown option.
  const std::vector<std::vector<std::string>> usage = {
      {"similar", dir_.file("doc.txt")},
      {"similar", "--top", "0", dir_.file("doc.txt"), dir_.path()},
      {"similar", "--top", dir_.file("doc.txt"), dir_.path()},
      {"similar", "--min-share", "101", dir_.file("doc.txt"), dir_.path()},
      {"similar", "--min-share", "-1", dir_.file("doc.txt"), dir_.path()},
      {"similar", "--fast", dir_.file("doc.txt"), dir_.path()},
  };
  for (const auto& args : usage) {
    std::vector<std::string> full = {"--home", home.path()};
    full.insert(full.end(), args.begin(), args.end());
    // args[1] names the case: the option, or the document path for the first.
    EXPECT_EQ(runCli(full).status, 2) << args[1];
  }
}

}  // namespace
}  // namespace mofa
