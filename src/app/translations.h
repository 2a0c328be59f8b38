// Qt's own texts (standard buttons, file dialogs, the edit box's context menu) in Chinese,
// whatever the system locale: the editor's users read Chinese.
#pragma once

class QCoreApplication;

namespace mofa {

// Loads Qt's Simplified Chinese translations into app. False when they are not installed
// (Debian's qt6-translations-l10n); the English texts then stay.
bool installChineseTranslations(QCoreApplication& app);

}  // namespace mofa
