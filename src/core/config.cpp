/*
 * Keeps the process-wide settings: the installation settings and the configuration table as
 * function-local statics, plus the program folder. Working-folder paths are built by appending
 * names to the program folder. ReadConfig opens the configuration file in the program folder
 * through the shared TXIni and copies five named values into the settings. WriteConfigFile builds
 * such a file from rows for the installer.
 */
#include "config.h"

#include "core/interaction.h"
#include "core/strict_number.h"
#include "core/txfile.h"
#include "core/txini.h"
#include "core/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_programFolder;

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}
} // namespace

const AppSettings& appSettings()
{
    return mutableAppSettings();
}

AppSettings& mutableAppSettings()
{
    static AppSettings settings;
    return settings;
}

QString ProgramFolder()
{
    // Before any application object exists this returns empty without caching, so a later call can
    // still fill it in.
    if (g_programFolder.isEmpty() && QCoreApplication::instance())
        g_programFolder = withSlash(QCoreApplication::applicationDirPath());
    return g_programFolder;
}

void setProgramFolder(const QString& folder)
{
    // For example, "." run from /opt/x becomes "/opt/x/." as an absolute path, "/opt/x" once
    // cleaned, and "/opt/x/" stored.
    g_programFolder = withSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

QString TransFolder()
{
    return ProgramFolder() + QStringLiteral("Trans");
}

QString BackupFolder()
{
    return ProgramFolder() + QStringLiteral("Backup/");
}

QString ExcelFolder()
{
    return ProgramFolder() + QStringLiteral("Excel/");
}

QString MainImgFolder()
{
    return ProgramFolder() + QStringLiteral("MainImg/");
}

void prepareWorkingFolders()
{
    const QDir program(ProgramFolder());
    // mkpath creates only what is missing; folders already present are kept.
    for (const char* name : {"Temp", "Trans", "Backup", "MainImg", "Excel"})
        program.mkpath(QString::fromLatin1(name));
}

TXIni& configIni()
{
    static TXIni ini;
    return ini;
}

bool ReadConfig()
{
    const QString path = ProgramFolder() + QLatin1String(kConfigFileName);
    if (!QFileInfo::exists(path)) {
        Interaction::current().showSystemMessage(QStringLiteral("缺少配置文件,请与管理员联系..."),
                                                 QStringLiteral("错误"), SystemMessageIcon::Error);
        return false;
    }
    TXIni& ini = configIni();
    // A negative result from setFileName means the file could not be read as a table.
    if (ini.setFileName(path) < 0) {
        // Said plainly: read on, every value would be empty and the first number would fail.
        Interaction::current().showSystemMessage(
            QStringLiteral("配置文件已损坏,请与管理员联系...\r\n") + QDir::toNativeSeparators(path),
            QStringLiteral("错误"), SystemMessageIcon::Error);
        return false;
    }
    AppSettings& s = mutableAppSettings();
    s.DatabaseName = ini.ReadValue(QStringLiteral("XDBName"));
    // A non-numeric code throws out of here after DatabaseName is already set, leaving the later
    // fields untouched.
    s.UnitCode = StrToInt(ini.ReadValue(QStringLiteral("DanWeiDaiMa")));
    s.InstitutionName = ini.ReadValue(QStringLiteral("DanWeiMingCheng"));
    s.DatabaseType = ini.ReadValue(QStringLiteral("DBType"));
    s.SuperPassword = ini.ReadValue(QStringLiteral("SuperOperPassword"));
    return true;
}

bool WriteConfigFile(const QString& folder, const QList<std::pair<QString, QString>>& rows,
                     int compression, QString* error)
{
    TXFile container;
    container.setPackHeader(compression, QString(), QString());
    // The header is given the compression and then has its source name emptied.
    container.header().sourceName.clear();
    // The rows become the container's payload in the same encoding the table reads.
    container.setPayload(TXIni::encodeRows(rows));
    // The file holds the super password: readable by its owner only.
    return container.SaveToFile(QDir(folder).filePath(QLatin1String(kConfigFileName)), kOwnerOnly,
                                error) >= 0;
}
