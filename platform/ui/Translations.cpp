#include "Translations.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Ui {

QTranslator* installQtTranslations(const QLocale& locale) {
    if (!QCoreApplication::instance()) return nullptr;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_xx" is the catalog to load: for most languages it only names the module catalogs
    // (qtbase_xx, ...), which load with it; for some (pt_PT) it holds the translations itself.
    for (const QString& catalog : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, catalog, QStringLiteral("_"), folder) && !translator->isEmpty()
            && QCoreApplication::installTranslator(translator))
            return translator;
        delete translator;
    }
    return nullptr;
}

} // namespace Ui
