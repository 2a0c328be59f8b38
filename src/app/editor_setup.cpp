#include "app/editor_setup.h"

#include <QIcon>

#include "app/translations.h"
#include "platform/paths.h"

namespace mofa {

void setUpEditorApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("mofa"));
  // No application display name: the window system would append it to every window title,
  // and the title must be exactly the editor's own prefix and the document's path.
  installChineseTranslations(app);
  // Outside a desktop session Qt has no icon theme and the toolbar would show only its drawn
  // fallbacks; the freedesktop names then come from Adwaita where it is installed.
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

EditorServices::EditorServices()
    : env(makeEnvironment(http, clock, files, defaultProgramDirectory(), &speech, &chinese)) {}

}  // namespace mofa
