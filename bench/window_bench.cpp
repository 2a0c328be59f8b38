// A 10 MB article in the window: replacing the document as one undoable step (what every
// command that sets the document does), reading it back, and a clean-up command end to end,
// against QPlainTextEdit::setPlainText, the fastest way to show text (which loses undo).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "bench_documents.h"
#include "editor/editing_commands.h"
#include "platform/curl_http_transport.h"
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

struct Window {
  mofa::MainWindow window{environment()};
  Window() {
    window.resize(1077, 522);
    window.start({});
  }
};

void BM_SetContentUndoable_Mofa(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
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

BENCHMARK(BM_ReplaceMostOfTheArticle_Mofa)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeleteCurrentLineAtEnd_Mofa)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SetContentUndoable_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetPlainText_Qt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadContent_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TrimAllLinesInWindow_Mofa)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
