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
    auto* pTranslator = new QTranslator(&app);
    if (!pTranslator->load(QStringLiteral("qtbase_ja"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete pTranslator;
        return false;
    }
    app.installTranslator(pTranslator);
    s_pTranslator = pTranslator;
    return true;
}

} // namespace ui
