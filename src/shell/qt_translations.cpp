/*
 * Chooses and installs the translation catalogue for Qt's own dialogs from Qt's translations
 * folder.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QString QtTranslationLocaleName(const QLocale& system)
{
    // Traditional Chinese is chosen only for Chinese outside China: zh_Hant_MO and zh_HK give
    // zh_TW, zh_SG gives zh_CN, and every non-Chinese locale gives zh_CN.
    if (system.language() == QLocale::Chinese && system.territory() != QLocale::China &&
        (system.script() == QLocale::TraditionalChineseScript ||
         system.territory() == QLocale::Taiwan || system.territory() == QLocale::HongKong))
        return QStringLiteral("zh_TW");
    return QStringLiteral("zh_CN");
}

bool InstallQtTranslations(QCoreApplication& app, const QLocale& system)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString locale = QtTranslationLocaleName(system);
    // "qt" gathers the catalogues of every module ("qtbase" holds the dialogs' texts).
    for (const char* catalogue : {"qt", "qtbase"}) {
        // Each translator is parented to the application, and one that fails to load is deleted by
        // the unique_ptr. Only the first catalogue that loads is installed, so qtbase is tried
        // only when qt is missing.
        auto translator = std::make_unique<QTranslator>(&app);
        if (translator->load(QLatin1String(catalogue) + u'_' + locale, folder)) {
            app.installTranslator(translator.release());
            return true;
        }
    }
    return false;
}
