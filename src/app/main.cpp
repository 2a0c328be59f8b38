// mofa-editor: the article editor. The first argument, when present and not empty, names a
// text file to open.
#include <QApplication>
#include <QFontDatabase>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("mofa"));
  QApplication::setApplicationDisplayName(QStringLiteral("墨筏自媒体文章编辑器"));
  mofa::MainWindow window;
  QStringList args = QApplication::arguments();
  args.removeFirst();
  window.start(args);
  return app.exec();
}
