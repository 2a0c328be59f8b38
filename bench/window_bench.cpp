// A 10 MB article in the window: replacing the document as one undoable step (what every
// command that sets the document does), reading it back, and a clean-up command end to end,
// against QPlainTextEdit::setPlainText, the fastest way to show text (which loses undo);
// replacing most of it through a selection; and 行末插入硬回车 over 32,000 lines, plain and
// messy, against the same walk over Qt's layouts.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "app/editor_setup.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "bench_documents.h"
#include "bench_ratios.h"
#include "editor/document_commands.h"
#include "editor/editing_commands.h"
#include "editor/text_transforms.h"
#include "editor/tool_commands.h"
#include "platform/curl_http_transport.h"
#include "platform/espeak_speech_engine.h"
#include "platform/fake_dialogs.h"
#include "platform/file_system.h"
#include "platform/opencc_chinese_converter.h"
#include "platform/paths.h"

namespace {

using mofa::bench::tenMegabyteArticle;

const mofa::Environment& environment() {
  static mofa::CurlHttpTransport http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static const mofa::Environment env = mofa::makeEnvironment(http, clock, files, mofa::defaultProgramDirectory());
  return env;
}

std::string firstLines(const std::string& text, int lines) {
  size_t end = 0;
  for (int i = 0; i < lines && end != std::string::npos; ++i) {
    end = text.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  return text.substr(0, end);
}

struct Window {
  mofa::MainWindow window{environment()};
  Window() {
    window.resize(1077, 522);
    window.start({});
  }
};

// The article replacing another text (a file opened over the last one); setting the same text
// again would change nothing.
void BM_SetContentUndoable_Mofa(benchmark::State& state) {
  Window w;
  const mofa::Text other = mofa::bench::messyArticle(1 << 20);
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(other);
    QApplication::processEvents();
    state.ResumeTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    QApplication::processEvents();
  }
}

void BM_SetPlainText_Qt(benchmark::State& state) {
  Window w;
  const QString text = mofa::toQString(tenMegabyteArticle());
  for (auto _ : state) {
    w.window.editor()->setPlainText(text);
    QApplication::processEvents();
  }
}

// The aim of a bulk command: showing its result the fastest way Qt can.
void BM_SetPlainTextOfTrimmed_Qt(benchmark::State& state) {
  Window w;
  const QString text = mofa::toQString(mofa::trimAllLines(tenMegabyteArticle()));
  for (auto _ : state) {
    w.window.editor()->setPlainText(text);
    QApplication::processEvents();
  }
}

// A command with nothing to change: 删除所有行首空格 a second time.
void BM_TrimAllLinesAgain_Mofa(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    mofa::trimAllLinesCommand(w.window.context());
    state.ResumeTiming();
    mofa::trimAllLinesCommand(w.window.context());
    QApplication::processEvents();
  }
}

// 首行缩进 through the clipboard route (characters put in after every line break).
void BM_IndentInWindow_Mofa(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    state.ResumeTiming();
    mofa::indentFirstLinesCommand(w.window.context());
    QApplication::processEvents();
  }
}

void BM_SetPlainTextOfIndented_Qt(benchmark::State& state) {
  Window w;
  const QString text = mofa::toQString(mofa::indentFirstLines(tenMegabyteArticle()));
  for (auto _ : state) {
    w.window.editor()->setPlainText(text);
    QApplication::processEvents();
  }
}

void BM_ReadContent_Mofa(benchmark::State& state) {
  Window w;
  w.window.editBox().setContent(tenMegabyteArticle());
  for (auto _ : state) benchmark::DoNotOptimize(w.window.editBox().content());
}

void BM_TrimAllLinesInWindow_Mofa(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    state.ResumeTiming();
    mofa::trimAllLinesCommand(w.window.context());
    QApplication::processEvents();
  }
}

// The runs of the article's characters the trim takes out, [begin, end) in the widget's
// characters, found before timing.
std::vector<std::pair<int, int>> trimmedRuns() {
  const std::u16string before = mofa::toBoxCharacters(tenMegabyteArticle());
  const std::u16string after = mofa::toBoxCharacters(mofa::trimAllLines(tenMegabyteArticle()));
  std::vector<std::pair<int, int>> runs;
  size_t i = 0;
  for (size_t k = 0; k < after.size(); ++k, ++i) {
    const size_t from = i;
    while (before[i] != after[k]) ++i;
    if (i > from) runs.emplace_back(static_cast<int>(from), static_cast<int>(i));
  }
  if (i < before.size()) runs.emplace_back(static_cast<int>(i), static_cast<int>(before.size()));
  return runs;
}

// What Qt alone costs for the trim's edits as one undo step: its runs removed from the last
// back in one edit block, as the edit box does.
void removeRunsByQtAlone(QPlainTextEdit* editor, const std::vector<std::pair<int, int>>& runs) {
  QTextCursor c(editor->document());
  c.beginEditBlock();
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    c.setPosition(r->first);
    c.setPosition(r->second, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  c.endEditBlock();
  QApplication::processEvents();
}

void BM_TrimRunsRemovedByQtAlone_Qt(benchmark::State& state) {
  Window w;
  const std::vector<std::pair<int, int>> runs = trimmedRuns();
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    QApplication::processEvents();
    state.ResumeTiming();
    removeRunsByQtAlone(w.window.editor(), runs);
  }
}

// The bulk commands and their aim measured in turns within one run, so that the state of the
// machine's memory, which moves these times by a third from one run to the next, weighs on
// both alike: each turn sets the article and times the command, then times setPlainText of its
// result over a text setPlainText put there, as the setPlainText rows do, and for the trim Qt
// removing the same runs by itself (what any way of keeping one undo step costs). Reported:
// the median of the turns' ratios.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <typename Command>
void bulkCommandInTurns(benchmark::State& state, Command command, const mofa::Text& result,
                        const std::vector<std::pair<int, int>>* qtRuns = nullptr) {
  Window w;
  const QString resultText = mofa::toQString(result);
  std::vector<double> toPlainText, toQtAlone, qtAloneToPlainText;
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    QApplication::processEvents();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    command(w.window.context());
    QApplication::processEvents();
    const double ours = secondsSince(t0);
    state.PauseTiming();
    // As in the setPlainText rows: replacing a text that setPlainText put there.
    w.window.editor()->setPlainText(resultText);
    QApplication::processEvents();
    t0 = std::chrono::steady_clock::now();
    w.window.editor()->setPlainText(resultText);
    QApplication::processEvents();
    const double peer = secondsSince(t0);
    toPlainText.push_back(ours / peer);
    if (qtRuns) {
      w.window.editBox().setContent(tenMegabyteArticle());
      QApplication::processEvents();
      t0 = std::chrono::steady_clock::now();
      removeRunsByQtAlone(w.window.editor(), *qtRuns);
      const double qt = secondsSince(t0);
      toQtAlone.push_back(ours / qt);
      qtAloneToPlainText.push_back(qt / peer);
    }
    state.ResumeTiming();
  }
  state.counters["per_setPlainText"] = median(toPlainText);
  if (qtRuns) {
    state.counters["per_QtAlone"] = median(toQtAlone);
    state.counters["QtAlone_per_setPlainText"] = median(qtAloneToPlainText);
  }
}

void BM_TrimInTurnsWithSetPlainText_Mofa(benchmark::State& state) {
  static const std::vector<std::pair<int, int>> runs = trimmedRuns();
  bulkCommandInTurns(state, mofa::trimAllLinesCommand, mofa::trimAllLines(tenMegabyteArticle()), &runs);
}
void BM_IndentInTurnsWithSetPlainText_Mofa(benchmark::State& state) {
  bulkCommandInTurns(state, mofa::indentFirstLinesCommand, mofa::indentFirstLines(tenMegabyteArticle()));
}
BENCHMARK(BM_TrimInTurnsWithSetPlainText_Mofa)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_IndentInTurnsWithSetPlainText_Mofa)->Unit(benchmark::kMillisecond)->Iterations(9);

// Delete current line near the end of the document: the display lines before the caret
// must be laid out to know which line holds it.
void BM_DeleteCurrentLineAtEnd_Mofa(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(tenMegabyteArticle());
    w.window.editBox().setSelectionStart(1 << 30);
    state.ResumeTiming();
    mofa::deleteCurrentLine(w.window.context());
    QApplication::processEvents();
  }
}

// Replacing a selection that covers most of the article (查找替换 with a selection), right
// after the whole article was replaced and that undone, as a writer does when a conversion
// went wrong; against replacing the whole document.
void BM_ReplaceMostOfTheArticle_Mofa(benchmark::State& state) {
  Window w;
  mofa::EditBox& box = w.window.editBox();
  const std::string& doc = tenMegabyteArticle();
  const std::u16string chars = mofa::toBoxCharacters(doc);
  const int length = static_cast<int>(chars.size()) - 2000;
  const mofa::Text replaced =
      mofa::fromBoxCharacters(std::u16string_view(chars).substr(1000, static_cast<size_t>(length)));
  for (auto _ : state) {
    state.PauseTiming();
    box.setContent(doc);
    box.setSelectionLength(-1);
    box.setSelectedText(doc);
    box.undo();
    box.setSelectionStart(1000);
    box.setSelectionLength(length);
    QApplication::processEvents();
    state.ResumeTiming();
    box.setSelectedText(replaced);
    QApplication::processEvents();
  }
}

// The first lines (range 1: 16,000 or 32,000) of the plain or the messy article (range 0),
// word wrap on as by default.
const std::string& articleLines(const benchmark::State& state) {
  static const std::string plain = tenMegabyteArticle();
  static const std::string mess = mofa::bench::messyArticle(10 << 20);
  static std::map<std::pair<int64_t, int64_t>, std::string> cut;
  const auto key = std::make_pair(state.range(0), state.range(1));
  auto it = cut.find(key);
  if (it == cut.end())
    it = cut.emplace(key, firstLines(key.first != 0 ? mess : plain, static_cast<int>(key.second))).first;
  return it->second;
}

// 行末插入硬回车: every display line read and the document replaced by them.
void BM_HardBreakLines_Mofa(benchmark::State& state) {
  Window w;
  const std::string& doc = articleLines(state);
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(doc);
    QApplication::processEvents();
    state.ResumeTiming();
    mofa::hardBreakLines(w.window.context());
    QApplication::processEvents();
  }
}

// The same with Qt alone: the lines of every block's layout joined and set as plain text
// (which keeps no undo step).
void BM_HardBreakLines_Qt(benchmark::State& state) {
  Window w;
  const std::string& doc = articleLines(state);
  QPlainTextEdit* editor = w.window.editor();
  for (auto _ : state) {
    state.PauseTiming();
    w.window.editBox().setContent(doc);
    QApplication::processEvents();
    state.ResumeTiming();
    QString result;
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
      editor->document()->documentLayout()->blockBoundingRect(b);
      const QString text = b.text();
      for (int k = 0; k < b.layout()->lineCount(); ++k) {
        const QTextLine l = b.layout()->lineAt(k);
        result += QStringView(text).mid(l.textStart(), l.textLength());
        result += u'\n';
      }
    }
    editor->setPlainText(result);
    QApplication::processEvents();
  }
}

BENCHMARK(BM_HardBreakLines_Mofa)
    ->ArgNames({"messy", "lines"})
    ->ArgsProduct({{0, 1}, {16000, 32000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_HardBreakLines_Qt)
    ->ArgNames({"messy", "lines"})
    ->ArgsProduct({{0, 1}, {16000, 32000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The writer's sequence: the whole article selected and converted to full width, that undone,
// then 查找替换 "电脑 计算机" over the selection the undo leaves.
void BM_FindReplaceAfterUndoneConversion_Mofa(benchmark::State& state) {
  mofa::FakeDialogs dialogs;
  mofa::MainWindow window(environment(), &dialogs);
  window.resize(1077, 522);
  window.start({});
  mofa::EditBox& box = window.editBox();
  for (auto _ : state) {
    state.PauseTiming();
    box.setContent(tenMegabyteArticle());
    box.setSelectionLength(-1);
    mofa::toFullWidthCommand(window.context());
    QApplication::processEvents();
    box.undo();
    QApplication::processEvents();
    dialogs.inputAnswers.push_back(mofa::utf8ToGbk("电脑 计算机"));
    state.ResumeTiming();
    mofa::findAndReplaceCommand(window.context());
    QApplication::processEvents();
  }
}

// From constructing the main window to its first paint: empty, and with a 10 MB GBK article
// (plain and messy) given on the command line, which must be read, decoded and shown. A large
// article goes into the edit box a part at a time after the first screen, so "loaded" runs on
// until the whole article is in the widget. Closing and destroying the window is not timed.
std::string writtenArticle(benchmark::State& state, const std::string& article) {
  const std::string path = mofa::joinPath(std::filesystem::temp_directory_path().string(),
                                          "mofa_open_bench_" + std::to_string(::getpid()) + ".txt");
  if (!mofa::writeFileAtomic(path, article).ok()) state.SkipWithError("cannot write the article");
  return path;
}

// One window from its construction to its first paint (or, with wholeArticle, until all of the
// file is in the widget); closing it is not timed. Gives the seconds.
double startOneWindow(benchmark::State& state, const std::string* path, bool wholeArticle = false) {
  const auto t0 = std::chrono::steady_clock::now();
  mofa::FakeDialogs dialogs;
  std::optional<mofa::MainWindow> window(std::in_place, environment(), &dialogs);
  window->resize(1077, 522);
  window->start(path ? QStringList{mofa::pathToQString(*path)} : QStringList{});
  window->editor()->viewport()->repaint();
  QApplication::processEvents();
  while (wholeArticle && window->editBox().loading()) QApplication::processEvents();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.PauseTiming();
  window->close();
  window.reset();
  state.ResumeTiming();
  return seconds;
}

void startWindow(benchmark::State& state, const std::string* article, bool wholeArticle = false) {
  const std::string path = article ? writtenArticle(state, *article) : std::string();
  for (auto _ : state) startOneWindow(state, article ? &path : nullptr, wholeArticle);
  if (article) ::unlink(path.c_str());
}

// The empty window and the article's in turns, since how warm the process is (what ran
// before, what memory it has) moves these rows several times over: the median of the turns'
// ratios.
void BM_StartWithArticleInTurnsWithEmpty_Mofa(benchmark::State& state) {
  const std::string path = writtenArticle(state, tenMegabyteArticle());
  std::vector<double> ratios;
  for (auto _ : state) {
    const double empty = startOneWindow(state, nullptr);
    ratios.push_back(startOneWindow(state, &path) / empty);
  }
  state.counters["per_empty_window"] = median(ratios);
  ::unlink(path.c_str());
}

void BM_StartEmpty_Mofa(benchmark::State& state) { startWindow(state, nullptr); }
void BM_StartWithArticle_Mofa(benchmark::State& state) { startWindow(state, &tenMegabyteArticle()); }
void BM_StartWithMessyArticle_Mofa(benchmark::State& state) {
  static const std::string messy = mofa::bench::messyArticle(10 * 1024 * 1024);
  startWindow(state, &messy);
}
void BM_StartWithArticleLoaded_Mofa(benchmark::State& state) { startWindow(state, &tenMegabyteArticle(), true); }

// The same as a writer sees it: from starting the program (a new process of this benchmark,
// which sets up the editor as mofa-editor does) to its first paint, with or without the article
// named on its command line. Fresh memory, Qt's start and the window are all in it.
const char* selfPath = nullptr;

void startProcess(benchmark::State& state, const std::string* article) {
  const std::string dir =
      mofa::joinPath(std::filesystem::temp_directory_path().string(), "mofa_start_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = mofa::joinPath(dir, "article.txt");
  if (article && !mofa::writeFileAtomic(path, *article).ok()) state.SkipWithError("cannot write the article");
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = selfPath, flag = "--start-child", home = dir, file = article ? path : std::string();
    char* args[] = {self.data(), flag.data(), home.data(), file.data(), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, selfPath, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char said[16] = {};
    const bool shown = spawned == 0 && ::read(fds[0], said, sizeof said) > 0;
    const auto ended = std::chrono::steady_clock::now();
    ::close(fds[0]);
    if (spawned == 0) ::waitpid(child, nullptr, 0);
    if (!shown) {
      state.SkipWithError("the editor did not show");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
  }
  std::filesystem::remove_all(dir);
}

// The started process: the editor set up as mofa-editor sets it up, told it has shown by a
// line on standard output after its first paint.
int startChild(int argc, char** argv) {
  ::setenv("MOFA_HOME", argv[2], 1);
  QApplication app(argc, argv);
  mofa::setUpEditorApplication(app);
  const mofa::EditorServices services;
  mofa::MainWindow window(services.env);
  window.resize(1077, 522);
  window.start(argc > 3 && argv[3][0] != 0 ? QStringList{QString::fromLocal8Bit(argv[3])} : QStringList{});
  window.editor()->viewport()->repaint();
  QApplication::processEvents();
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

void BM_ProcessStartEmpty_Mofa(benchmark::State& state) { startProcess(state, nullptr); }
void BM_ProcessStartWithArticle_Mofa(benchmark::State& state) { startProcess(state, &tenMegabyteArticle()); }
void BM_ProcessStartWithMessyArticle_Mofa(benchmark::State& state) {
  static const std::string messy = mofa::bench::messyArticle(10 * 1024 * 1024);
  startProcess(state, &messy);
}

BENCHMARK(BM_ProcessStartEmpty_Mofa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessStartWithArticle_Mofa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProcessStartWithMessyArticle_Mofa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWithArticleInTurnsWithEmpty_Mofa)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_StartEmpty_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWithArticle_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWithMessyArticle_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartWithArticleLoaded_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindReplaceAfterUndoneConversion_Mofa)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReplaceMostOfTheArticle_Mofa)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteCurrentLineAtEnd_Mofa)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SetContentUndoable_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetPlainText_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadContent_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrimAllLinesInWindow_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetPlainTextOfTrimmed_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrimRunsRemovedByQtAlone_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrimAllLinesAgain_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndentInWindow_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetPlainTextOfIndented_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--start-child") return startChild(argc, argv);
  selfPath = argv[0];
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  return mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_SetContentUndoable_Mofa/iterations:3", "BM_SetPlainText_Qt/iterations:3",
        "set the article, undoable / setPlainText"},
       {"BM_StartWithArticle_Mofa/iterations:3", "BM_StartEmpty_Mofa/iterations:3",
        "start to shown, 10 MB article / empty window"},
       {"BM_StartWithMessyArticle_Mofa/iterations:3", "BM_StartEmpty_Mofa/iterations:3",
        "start to shown, messy 10 MB / empty window"},
       {"BM_ProcessStartWithArticle_Mofa/iterations:5/manual_time",
        "BM_ProcessStartEmpty_Mofa/iterations:5/manual_time", "program start to shown, 10 MB / empty", true},
       {"BM_ProcessStartWithMessyArticle_Mofa/iterations:5/manual_time",
        "BM_ProcessStartEmpty_Mofa/iterations:5/manual_time", "program start to shown, messy 10 MB / empty", true},
       {"BM_StartWithArticleLoaded_Mofa/iterations:3", "BM_SetPlainText_Qt/iterations:3",
        "start to whole article loaded / setPlainText"},
       {"BM_TrimAllLinesInWindow_Mofa/iterations:3", "BM_SetPlainTextOfTrimmed_Qt/iterations:3",
        "trim lines in the window / setPlainText of result"},
       {"BM_TrimAllLinesInWindow_Mofa/iterations:3", "BM_TrimRunsRemovedByQtAlone_Qt/iterations:3",
        "trim lines in the window / Qt removing its runs"},
       {"BM_TrimRunsRemovedByQtAlone_Qt/iterations:3", "BM_SetPlainTextOfTrimmed_Qt/iterations:3",
        "Qt removing the runs / setPlainText of result"},
       {"BM_IndentInWindow_Mofa/iterations:3", "BM_SetPlainTextOfIndented_Qt/iterations:3",
        "indent in the window / setPlainText of result"},
       {"BM_TrimAllLinesAgain_Mofa/iterations:3", "BM_ReadContent_Mofa/iterations:3",
        "trim with nothing to change / one read"},
       {"BM_HardBreakLines_Mofa/messy:0/lines:32000/iterations:1",
        "BM_HardBreakLines_Qt/messy:0/lines:32000/iterations:1", "hard breaks, 32,000 lines / Qt walk"},
       {"BM_HardBreakLines_Mofa/messy:1/lines:32000/iterations:1",
        "BM_HardBreakLines_Qt/messy:1/lines:32000/iterations:1", "hard breaks, messy / Qt walk"}});
}
