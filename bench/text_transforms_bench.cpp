// The clean-up commands writers run on whole articles (trim all lines, delete blank lines,
// first-line indent, find and replace) over a 10 MB GBK document, each against the same
// transformation written as the obvious std::string loop, which ignores character boundaries.
// The *_Command rows run the editor command on the in-memory edit box, so they include reading
// the document out of the box and putting the result back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>

#include <memory>
#include <optional>
#include <string>

#include "bench_documents.h"
#include "bench_ratios.h"
#include "editor/editing_commands.h"
#include "editor/memory_edit_box.h"
#include "editor/text_transforms.h"
#include "text/encoding.h"

namespace {

using mofa::bench::plainReplace;

using mofa::Text;

// An article as pasted from the web: indented paragraphs of Chinese mixed with ASCII, blank
// lines, lines of spaces of both widths and stray single letters.
const std::string& article() {
  // Built on the first call and shared by every row afterwards, so all benchmarks work on the very
  // same bytes.
  static const std::string doc = [] {
    // The lines cover each trimming case: a full-width indent, a full-width space plus an ASCII
    // space at a line's end, an empty line, a line of two spaces, the one-letter line "a", a line
    // of a lone full-width space and the one-character line "短".
    const std::string block = mofa::utf8ToGbk(
        "　　随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。Writers paste text from the web, "
        "clean it up and publish it. 一篇好的文章需要标题、正文和配图，电脑上的编辑器让这一切更简单。　 \r\n"
        "\r\n"
        "  \r\n"
        "a\r\n"
        "  第二段落以空格开头，包含数字 2024 和英文单词 Editor，以及更多的中文内容用于测试。  \r\n"
        "　\r\n"
        "短\r\n");
    std::string d;
    // The loop stops once the size reaches 10 MiB, so the last block can overshoot by at most one
    // block. Reserving that much up front means the string never reallocates.
    d.reserve(10 * 1024 * 1024 + block.size());
    while (d.size() < 10 * 1024 * 1024) d += block;
    return d;
  }();
  return doc;
}

const std::string kSearched = mofa::utf8ToGbk("电脑");
const std::string kReplacement = mofa::utf8ToGbk("计算机");
// The GBK full-width space is two bytes. The plain trim strips it alongside the one-byte ASCII
// space.
const std::string kFullSpace = "\xA1\xA1";

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(article().size()));
}

// --- the competent plain loops ------------------------------------------------------------
//
// What a programmer who cares writes without our character checks: lines found with memchr
// and viewed in place, the output reserved once.

template <class F>
void plainForEachLine(std::string_view text, F f) {
  // Calls f on each line without its CR LF, and then on whatever follows the last CR LF, even if
  // that is empty. For example, "ab\r\ncd" gives "ab" and "cd", while "ab\r\n" gives "ab" and "".
  size_t from = 0;
  for (;;) {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    size_t p = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    // A line ends at CR LF; a lone LF belongs to the line.
    while (p != std::string_view::npos && (p == 0 || text[p - 1] != '\r')) {
      hit = std::memchr(text.data() + p + 1, '\n', text.size() - p - 1);
      p = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
    if (p == std::string_view::npos) {
      f(text.substr(from));
      break;
    }
    // The length p - 1 - from leaves out the CR that sits just before the LF.
    f(text.substr(from, p - 1 - from));
    from = p + 1;
  }
}

std::string plainTrimAllLines(const std::string& text) {
  std::string out;
  // The output is never longer than the input, except for a CR LF added to a last line that lacked
  // one, hence the extra 2.
  out.reserve(text.size() + 2);
  plainForEachLine(text, [&](std::string_view line) {
    // Lines of at most one byte are dropped before trimming. So "a" and the empty piece after the
    // final CR LF vanish, while "  " is kept and comes out as an empty line.
    if (line.size() <= 1) return;
    for (;;) {
      if (!line.empty() && line[0] == ' ') {
        line.remove_prefix(1);
      } else if (line.substr(0, 2) == kFullSpace) {
        line.remove_prefix(2);
      } else {
        break;
      }
    }
    for (;;) {
      if (!line.empty() && line.back() == ' ') {
        line.remove_suffix(1);
      } else if (line.size() >= 2 && line.substr(line.size() - 2) == kFullSpace) {
        line.remove_suffix(2);
      } else {
        break;
      }
    }
    // Every kept line gets CR LF, including a last line that had none.
    out.append(line).append("\r\n");
  });
  return out;
}

std::string plainDeleteBlankLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  plainForEachLine(text, [&](std::string_view line) {
    // Keeps lines longer than one byte. A line of spaces counts as content here.
    if (line.size() > 1) out.append(line).append("\r\n");
  });
  return out;
}

// --- pairs -----------------------------------------------------------------------------------

void BM_TrimAllLines_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::trimAllLines(article()));
  setBytes(state);
}
void BM_TrimAllLines_PlainLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainTrimAllLines(article()));
  setBytes(state);
}

void BM_DeleteBlankLines_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::deleteBlankLines(article()));
  setBytes(state);
}
void BM_DeleteBlankLines_PlainLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainDeleteBlankLines(article()));
  setBytes(state);
}

void BM_IndentFirstLines_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::indentFirstLines(article()));
  setBytes(state);
}
void BM_IndentFirstLines_PlainLoop(benchmark::State& state) {
  // Inserts four spaces after every CR LF. The document's first line is not indented.
  for (auto _ : state) benchmark::DoNotOptimize(plainReplace(article(), "\r\n", "\r\n    "));
  setBytes(state);
}

void BM_FindAndReplace_Mofa(benchmark::State& state) {
  // Splitting the "word replacement" input happens once, outside the loop, so only the replacement
  // itself is timed.
  const mofa::FindReplaceInput input = mofa::splitFindReplaceInput(kSearched + " " + kReplacement);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::findAndReplace(article(), input));
  setBytes(state);
}
void BM_FindAndReplace_PlainLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainReplace(article(), kSearched, kReplacement));
  setBytes(state);
}

// --- the commands on the in-memory box -------------------------------------------------------

class NoDialogs : public mofa::Dialogs {
 public:
  // Every message is answered OK. input returns the preset answer, which is how the
  // find-and-replace command receives its text without a dialog.
  mofa::MessageAnswer message(const Text&, const Text&, mofa::MessageIcon, mofa::MessageButtons) override {
    return mofa::MessageAnswer::Ok;
  }
  std::optional<Text> input(const Text&, const Text&, const Text&) override { return answer; }
  std::optional<std::string> openFile(const std::string&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<Text> answer;
};

// Every window call is ignored, so the commands run with no interface cost.
class NoWindow : public mofa::EditorWindow {
 public:
  void setStatus(const Text&) override {}
  void setStatusVisible(bool) override {}
  void setTitle(const Text&) override {}
  bool menuChecked(mofa::CommandId) const override { return false; }
  void setMenuChecked(mofa::CommandId, bool) override {}
  void setToolbarPressed(mofa::CommandId, bool) override {}
  void setTimerPeriod(int) override {}
  void setAlwaysOnTop(bool) override {}
};

// Members are initialised in declaration order. The box takes the clipboard's address, and the
// context binds to the members above it, so those must come first.
struct BoxEditor {
  mofa::MemoryClipboard clipboard;
  mofa::MemoryEditBox box{&clipboard};
  NoDialogs dialogs;
  NoWindow window;
  mofa::SystemClock clock;
  mofa::EditorState state;
  mofa::EditorContext context{box, clipboard, dialogs, window, clock, mofa::realFileSystem(), state};
};

// answer is what the input dialog will return. Commands that never ask leave it empty.
void runCommand(benchmark::State& state, void (*command)(mofa::EditorContext&), std::optional<Text> answer = {}) {
  for (auto _ : state) {
    // A fresh box each time: the undo history of a 10 MB document would otherwise pile up.
    state.PauseTiming();
    // Building the editor and filling the box are untimed. Only the command runs on the clock,
    // including its reading from the box and writing back into it.
    auto e = std::make_unique<BoxEditor>();
    e->dialogs.answer = answer;
    e->box.setContent(article());
    state.ResumeTiming();
    command(e->context);
    state.PauseTiming();
    // Destroying the editor, with its 10 MB content and undo history, is also kept out of the
    // timing.
    e.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}

void BM_TrimAllLines_Command(benchmark::State& state) { runCommand(state, mofa::trimAllLinesCommand); }
void BM_DeleteBlankLines_Command(benchmark::State& state) { runCommand(state, mofa::deleteBlankLinesCommand); }
void BM_IndentFirstLines_Command(benchmark::State& state) { runCommand(state, mofa::indentFirstLinesCommand); }
void BM_FindAndReplace_Command(benchmark::State& state) {
  // The same "word replacement" string as the direct row, delivered through the input dialog.
  runCommand(state, mofa::findAndReplaceCommand, kSearched + " " + kReplacement);
}

}  // namespace

BENCHMARK(BM_TrimAllLines_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimAllLines_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteBlankLines_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteBlankLines_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentFirstLines_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentFirstLines_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAndReplace_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAndReplace_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimAllLines_Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteBlankLines_Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentFirstLines_Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAndReplace_Command)->Unit(benchmark::kMillisecond);

// The command rows are divided by the same plain loops as the direct rows, so their ratios also
// include the cost of the box.
int main(int argc, char** argv) {
  return mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_TrimAllLines_Mofa", "BM_TrimAllLines_PlainLoop", "trim lines / plain loop"},
       {"BM_DeleteBlankLines_Mofa", "BM_DeleteBlankLines_PlainLoop", "delete blank lines / plain loop"},
       {"BM_IndentFirstLines_Mofa", "BM_IndentFirstLines_PlainLoop", "indent / plain loop"},
       {"BM_FindAndReplace_Mofa", "BM_FindAndReplace_PlainLoop", "find and replace / plain loop"},
       {"BM_TrimAllLines_Command", "BM_TrimAllLines_PlainLoop", "trim command (memory box) / plain loop"},
       {"BM_DeleteBlankLines_Command", "BM_DeleteBlankLines_PlainLoop", "delete blank lines command / plain loop"},
       {"BM_IndentFirstLines_Command", "BM_IndentFirstLines_PlainLoop", "indent command / plain loop"},
       {"BM_FindAndReplace_Command", "BM_FindAndReplace_PlainLoop", "find and replace command / plain loop"}});
}
