/*
 * Builds a disposable installation inside a QTemporaryDir, which deletes it when the object goes.
 * The constructor makes the program folder, points the program at it, and puts both settings
 * stores in subfolders. The free helpers set the logged-in operator, write config files through
 * the program's own writer and extract PDF text for checks.
 */
#include "test_environment.h"

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

TestEnvironment::TestEnvironment()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("program"));
    setProgramFolder(programFolder());
    SettingsStore::configure(path(QStringLiteral("store/local-machine")),
                             path(QStringLiteral("store/current-user")));
}

QString TestEnvironment::programFolder() const
{
    return path(QStringLiteral("program")) + u'/';
}

QString TestEnvironment::path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

bool writeConfigFile(const QString& folder, const QList<std::pair<QString, QString>>& rows,
                     int compression)
{
    return WriteConfigFile(folder, rows, compression);
}

void setCurrentOperator(const QString& id, const QString& name, const QString& role)
{
    CurrentOperator& op = currentOperator();
    // Both the operator id and number get the same id.
    op.CurOperId = id;
    op.CurOperNo = id;
    op.CurOperName = name;
    op.CurOperRole = role;
}

QString pdfLayoutText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 30 seconds. If pdftotext is missing or slow, whatever output exists by then,
    // possibly none, is returned.
    p.waitForFinished(30000);
    // Blank runs become one space, so tests can match text without depending on column widths.
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}
