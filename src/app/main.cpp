// mofa-editor: the article editor. The first argument, when present and not empty, names a
// text file to open.
#include <QApplication>

#include "app/editor_setup.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mofa::setUpEditorApplication(app);
  const mofa::EditorServices services;
  mofa::MainWindow window(services.env);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  window.start(args);
  return app.exec();
}
