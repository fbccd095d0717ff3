#pragma once

#include <QString>
#include <QTemporaryDir>

#include <utility>

// A throwaway installation: program folder and both settings stores in one temp folder.
class TestEnvironment
{
public:
    TestEnvironment();
    QString root() const { return m_dir.path(); }
    QString programFolder() const;
    QString path(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// Sets the current operator as a login would, for windows opened without the login dialog.
void setCurrentOperator(const QString& id, const QString& name, const QString& role);

// A PDF's text as pdftotext -layout gives it, runs of blanks squeezed to one.
QString pdfLayoutText(const QString& path);

// Writes a configuration file with these rows into the folder.
bool writeConfigFile(const QString& folder, const QList<std::pair<QString, QString>>& rows,
                     int compression = 1);
