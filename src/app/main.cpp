// mofa-editor: the article editor. The first argument, when present and not empty, names a
// text file to open. This is where the editor's real environment is built: the curl
// transport, the machine's clock and file system, the program directory and the espeak-ng
// speech engine.
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>

#include "app/main_window.h"
#include "app/translations.h"
#include "platform/curl_http_transport.h"
#include "platform/espeak_speech_engine.h"
#include "platform/opencc_chinese_converter.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mofa"));
  // No application display name: the window system would append it to every window title,
  // and the title must be exactly the editor's own prefix and the document's path.
  mofa::installChineseTranslations(app);
  // Outside a desktop session Qt has no icon theme and the toolbar would show only its drawn
  // fallbacks; the freedesktop names then come from Adwaita where it is installed.
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  mofa::CurlHttpTransport http;
  mofa::SystemClock clock;
  mofa::RealFileSystem files;
  mofa::EspeakSpeechEngine speech;
  mofa::OpenccChineseConverter chinese;  // opens OpenCC on the first conversion
  const mofa::Environment env =
      mofa::makeEnvironment(http, clock, files, mofa::defaultProgramDirectory(), &speech, &chinese);
  mofa::MainWindow window(env);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  window.start(args);
  return app.exec();
}
