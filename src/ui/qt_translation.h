#pragma once
// Qt's own texts (the buttons of message boxes, the folder picker) in Japanese.
class QCoreApplication;

namespace ui {

// Loads Qt's Japanese translation whatever the locale: the program's own texts are Japanese in
// every locale, and Qt's must match them. False when the translation is not installed (the
// texts then stay English).
bool InstallQtTranslation(QCoreApplication& app);

} // namespace ui
