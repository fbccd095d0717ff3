#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// The catalogue of Qt's own texts (file, print, colour and font dialogs) for a system locale:
// the system's own Chinese when it is Chinese, simplified Chinese otherwise.
QString QtTranslationLocaleName(const QLocale& system);

// Installs Qt's translations for the locale; false when the catalogue is missing.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& system = QLocale::system());
