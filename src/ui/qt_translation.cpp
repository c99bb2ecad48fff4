#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

bool InstallQtTranslation(QCoreApplication& app)
{
    // One translator for the life of the application; loading it twice adds nothing.
    static QTranslator* s_pTranslator = nullptr;
    if (s_pTranslator != nullptr)
        return true;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    s_pTranslator = translator;
    return true;
}

} // namespace ui
