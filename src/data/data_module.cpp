/*
 * Owns the run's single database connection and the shared datasets bound to it, and brings both
 * up at start-up. create reads the configuration and connects through connectServer or
 * connectEmbedded, which create a missing database according to MissingDatabase. It then widens
 * old columns and opens the shared datasets, falling back to CreateTablesAndKeys when they fail to
 * open. OpenConnection is the one place the connection is made: it closes every dataset first and
 * rebinds them only after a successful open.
 */
#include "data_module.h"

#include "core/app_registry.h"
#include "core/config.h"
#include "core/error_display.h"
#include "core/messages.h"
#include "core/settings_store.h"
#include "core/whole_file.h"
#include "core/xerrors.h"
#include "data/query_rows.h"
#include "data/schema.h"
#include "data/services.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Set by the first TFDM constructed and cleared only by that instance's destructor; later
// instances never replace it.
TFDM* g_instance = nullptr;
// Installed by setFirstRunDialog. connectServer calls it when there is no stored login or the
// stored one fails, and shows its own messages only when none is installed.
TFDM::FirstRunDialog g_firstRunDialog;

// Prefers the driver's own message and falls back to the combined text when that is empty.
QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}
} // namespace

// The host is everything before the last colon, so "db:6543" gives "db" and a plain "db" gives
// itself.
QString ServerLogin::host() const
{
    const qsizetype colon = server.lastIndexOf(u':');
    const QString host = (colon < 0 ? server : server.left(colon)).trimmed();
    // "(local)", the dialogs' default, and "." name this machine, as the old server tools
    // had it; libpq knows neither. What the operator typed is what is stored.
    if (host.compare(u"(local)", Qt::CaseInsensitive) == 0 || host == u".")
        return QStringLiteral("127.0.0.1");
    return host;
}

// Without a colon, with a non-number, or outside 1..65535, the port is 5432: "db:6543" gives 6543,
// while "db:70000" gives 5432.
int ServerLogin::port() const
{
    const qsizetype colon = server.lastIndexOf(u':');
    bool ok = false;
    const int p = colon < 0 ? 0 : server.mid(colon + 1).trimmed().toInt(&ok);
    return ok && p > 0 && p < 65536 ? p : 5432;
}

bool TestServerLogin(const ServerLogin& login, QString* error)
{
    // A UUID name keeps this test connection apart from the module's own connection and from other
    // tests.
    const QString name =
        QStringLiteral("orvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(login.host());
        db.setPort(login.port());
        db.setUserName(login.user);
        db.setPassword(login.password);
        // The login is tested against the maintenance database, so the program's own database need
        // not exist yet.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        ok = db.open();
        if (!ok && error)
            *error = errorText(db.lastError());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

const std::vector<LookupLayout>& lookupLayouts()
{
    // Built once on first call; findLookupLayout hands out pointers into this static vector, and
    // they stay valid for the run. Each entry gives the layout name, the source dataset, the
    // returned key field, the visible columns with UTF-8 captions and the hidden fields.
    static const std::vector<LookupLayout> layouts = {
        {"DBGJS",
         "JSB",
         "ID",
         {{"ID", "索引号"}, {"XM", "姓名"}},
         {"XB", "BYYX", "ZY", "XL", "XW", "ZC", "GRJS"}},
        {"DBGXY",
         "XYZYB",
         "XY",
         {{"ID", "索引号"}, {"X", "系"}, {"ZY", "专业"}, {"KN", "科类"}, {"CC", "层次"}},
         {"PID", "XY"}},
        {"DBGZY",
         "XYZYB",
         "ZY",
         {{"ID", "索引号"}, {"X", "系"}, {"ZY", "专业"}, {"KN", "科类"}, {"CC", "层次"}},
         {"PID", "XY"}},
        {"DBGX",
         "XYZYB",
         "X",
         {{"ID", "索引号"}, {"ZY", "专业"}, {"X", "系"}},
         {"PID", "XY", "KN", "CC"}},
        {"DBGXS",
         "XSB",
         "ID",
         {{"ID", "学号"}, {"XM", "姓名"}},
         {"XB", "MZ", "CSNR", "XY", "ZY", "NJ", "BJ", "SF", "DQ", "XF"}},
        {"DBGXZB",
         "XZBB",
         "ID",
         {{"ID", "索引号"}, {"MC", "名称"}, {"JSXM", "教师姓名"}, {"KC", "课程"}, {"XN", "学年"}},
         {"XQ"}},
        {"DBGKC",
         "KCB",
         "ID",
         {{"ID", "索引号"},
          {"KCBM", "课程代码"},
          {"LBID", "课程类别索引"},
          {"KCLB", "课程类别"},
          {"KCMC", "课程名称"}},
         {"KCEMC", "JS", "KCNR", "XXDX", "XXKC", "CKCL", "XN", "XQ"}},
        {"DBGCJLB",
         "BZB",
         "ID",
         {{"ID", "课程类别索引号"},
          {"KB", "课别"},
          {"NR", "课程内容"},
          {"NJBZ", "年级标志"},
          {"Mark", "标志"}},
         {"BZ", "SSNJ"}},
        {"DBGNJ", "NJB", "ID", {{"BM", "编码"}, {"DYNJ", "对应年级"}}, {}},
        {"DBGZB",
         "QGL",
         "ZBBM",
         {{"ZBBM", "指标编码"},
          {"ZBMC", "指标名称"},
          {"ZBLBBM", "指标类别编码"},
          {"ZBLBMC", "指标类别名称"}},
         {}},
        {"DBGLB", "QLB", "BM", {{"DYNJ", "年级类别"}}, {"BM"}},
    };
    return layouts;
}

const LookupLayout* findLookupLayout(QStringView name)
{
    // Compares case-insensitively; the first match wins, and nullptr means no layout has the name.
    for (const LookupLayout& l : lookupLayouts()) {
        if (name.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0)
            return &l;
    }
    return nullptr;
}

TFDM::TFDM(QObject* parent) : QObject(parent)
{
    // One named connection per data module; datasets share it.
    m_db = QSqlDatabase();
    // Most tables read as SELECT * ordered by ID. CPGZB reads table CPGZ, and NJB and QGL have
    // their own statements. QLB is opened with its statement in create, and QC and the QADO
    // scratch sets start empty.
    const auto table = [this](const char* name) {
        return makeDataset(name,
                           QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(name)));
    };
    BZB = table("BZB");
    CJB = table("CJB");
    JSB = table("JSB");
    KCB = table("KCB");
    SGTZB = table("SGTZB");
    TZJKB = table("TZJKB");
    XSB = table("XSB");
    XYZYB = table("XYZYB");
    XZBB = table("XZBB");
    FLWJB = table("FLWJB");
    CPGZB = makeDataset("CPGZB", QStringLiteral("SELECT * FROM CPGZ ORDER BY ID"));
    HMCB = table("HMCB");
    CZYB = table("CZYB");
    NJB = makeDataset("NJB", QStringLiteral("select * from NJB"));
    QGL = makeDataset("QGL", QStringLiteral("Select ZBBM,ZBMC,ZBLBBM,ZBLBMC from ZBLBB "));
    QLB = makeDataset("QLB", QString());
    QC = makeDataset("QC", QString());
    QADO = makeDataset("QADO", QString());
    QADOT = makeDataset("QADOT", QString());
    QADOQ = makeDataset("QADOQ", QString());
    if (!g_instance)
        g_instance = this;
}

TFDM::~TFDM()
{
    // The datasets hold the connection (also those windows made on it); they go before it is
    // removed.
    qDeleteAll(findChildren<Dataset*>(Qt::FindDirectChildrenOnly));
    // The pointers were just deleted, so the list is emptied before anything can walk it.
    m_datasets.clear();
    const QString name = m_db.connectionName();
    m_db.close();
    // The handle is dropped before removeDatabase, so no copy of this connection is still held
    // when it is removed.
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
    if (g_instance == this)
        g_instance = nullptr;
}

TFDM* TFDM::instance()
{
    return g_instance;
}

Dataset* TFDM::dataset(QStringView name) const
{
    // Searches only the datasets made by makeDataset, by object name, case-insensitively.
    for (Dataset* d : m_datasets) {
        if (name.compare(d->objectName(), Qt::CaseInsensitive) == 0)
            return d;
    }
    return nullptr;
}

Dataset* TFDM::makeDataset(const char* name, const QString& sql)
{
    // Parented to the module, so the destructor's findChildren deletes it.
    auto* d = new Dataset(this);
    d->setObjectName(QLatin1String(name));
    d->setSql(sql);
    m_datasets.push_back(d);
    return d;
}

void TFDM::setFirstRunDialog(FirstRunDialog dialog)
{
    g_firstRunDialog = std::move(dialog);
}

QString TFDM::embeddedDatabaseFile()
{
    // The program folder and the configured database name are joined as they stand, then ".db" is
    // appended.
    return ProgramFolder() + appSettings().DatabaseName + QStringLiteral(".db");
}

bool TFDM::OpenConnection(const ConnectionSpec& spec)
{
    // Datasets are closed before the connection is touched, so none reads through a connection
    // that is being reconfigured.
    for (Dataset* d : m_datasets)
        d->close();
    m_connectionError.clear();
    const Dialect dialect(spec.kind);
    if (m_db.isValid())
        m_db.close();
    // With the same driver, the named connection is kept across reopens. A driver change detaches
    // every dataset, removes the old connection and adds a new, uniquely named one.
    if (!m_db.isValid() || m_db.driverName() != dialect.driverName()) {
        for (Dataset* d : m_datasets)
            d->setConnection(QSqlDatabase(), nullptr);
        const QString old = m_db.connectionName();
        m_db = QSqlDatabase();
        if (!old.isEmpty())
            QSqlDatabase::removeDatabase(old);
        m_db = QSqlDatabase::addDatabase(dialect.driverName(),
                                         QStringLiteral("orvane-") +
                                             QUuid::createUuid().toString(QUuid::Id128));
    }
    // The dialect is replaced even when the open below fails.
    m_dialect = dialect;
    if (spec.kind == Dialect::Kind::PostgreSQL) {
        m_serverLogin = spec.login;
        m_db.setHostName(spec.login.host());
        m_db.setPort(spec.login.port());
        m_db.setUserName(spec.login.user);
        m_db.setPassword(spec.login.password);
        // An empty database name means the maintenance database postgres, which serves login
        // checks and CREATE DATABASE.
        m_db.setDatabaseName(spec.database.isEmpty() ? QStringLiteral("postgres") : spec.database);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=15"));
    } else {
        // SQLite would create a missing file by the umask; it holds password hashes and
        // identity numbers, and its journals take its permissions.
        if (!CreateOwnerOnlyFile(spec.file, &m_connectionError))
            return false;
        m_db.setDatabaseName(spec.file);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    // On any failure the datasets stay closed, and the reason is kept in m_connectionError for
    // lastConnectionError.
    if (!m_db.open()) {
        m_connectionError = errorText(m_db.lastError());
        return false;
    }
    if (spec.kind == Dialect::Kind::SQLite) {
        // A file that is not a database opens lazily; make it show now.
        QSqlQuery probe(m_db);
        // Reading the schema version forces SQLite to read the file, so a non-database file fails
        // here rather than at the first dataset query.
        if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
            m_connectionError = errorText(probe.lastError());
            m_db.close();
            return false;
        }
    }
    // Datasets are rebound only after a successful open, and they take the module's dialect by
    // address.
    for (Dataset* d : m_datasets)
        d->setConnection(m_db, &m_dialect);
    return true;
}

bool TFDM::OpenSharedDatasets()
{
    // Opens these ten shared datasets in this order and stops at the first failure; the other
    // datasets are not opened here.
    for (Dataset* d : {BZB, JSB, KCB, SGTZB, TZJKB, XYZYB, XZBB, CZYB, NJB, QGL}) {
        if (!d->open())
            return false;
    }
    return true;
}

int TFDM::CreateTablesAndKeys()
{
    // Cleared here, so the steps describe only this run; WidenColumns appends its own steps
    // between the table and key steps.
    m_schemaSteps.clear();
    QStringList existing;
    {
        QSqlQuery q(m_db);
        const bool ok = m_db.isOpen() &&
                        (m_dialect.kind() == Dialect::Kind::PostgreSQL
                             ? q.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE "
                                                     "schemaname = current_schema()"))
                             : q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                     "'table' AND name NOT LIKE 'sqlite_%'")));
        // A list cut short by a read error would make existing tables look missing.
        if (!ok || !ReadAllRows(q, [&] { existing.append(q.value(0).toString()); })) {
            // Without a complete table list nothing is created, and 0 is returned after the
            // message.
            ShowErrorMessage(QStringLiteral("创建数据表失败!\r\n请与管理员联系..."));
            return 0;
        }
    }

    for (const TableDef& table : schemaTables()) {
        const QString name = QLatin1String(table.name);
        // Names compare case-insensitively, so a table whose stored name differs only in case
        // counts as existing.
        if (existing.contains(name, Qt::CaseInsensitive)) {
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Existed, QString()});
            continue;
        }
        QSqlQuery q(m_db);
        // The first table that cannot be created ends the run with 0; tables created before it
        // remain.
        if (!q.exec(m_dialect.createTableSql(table))) {
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Failed, errorText(q.lastError())});
            ShowErrorMessage(QStringLiteral("创建") + QString::fromUtf8(table.description) +
                             QStringLiteral("失败!\r\n请检查数据库..."));
            return 0;
        }
        m_schemaSteps.push_back({name, SchemaStep::Outcome::Created, QString()});
    }

    // Widening runs after the tables and before the keys; its failures are recorded but do not
    // change the result.
    WidenColumns();

    for (const KeyDef& key : schemaKeys()) {
        const QString name = QLatin1String(key.name);
        QString readError;
        // keyExists leaves readError empty when the key is simply absent. A non-empty readError
        // means the check itself failed, and that key is recorded as Failed and skipped.
        if (m_dialect.keyExists(m_db, key, &readError)) {
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Existed, QString()});
            continue;
        }
        if (!readError.isEmpty()) {
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Failed, readError});
            continue;
        }
        QSqlQuery q(m_db);
        // Key failures are only recorded; the method still returns 1, because its result speaks
        // only of tables.
        if (q.exec(m_dialect.createKeySql(key)))
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Created, QString()});
        else
            m_schemaSteps.push_back({name, SchemaStep::Outcome::Failed, errorText(q.lastError())});
    }
    return 1;
}

bool TFDM::WidenColumns()
{
    // There is nothing to widen on SQLite or without an open connection, so that counts as
    // success.
    if (m_dialect.kind() != Dialect::Kind::PostgreSQL || !m_db.isOpen())
        return true;
    bool ok = true;
    for (const TableDef& table : schemaTables()) {
        for (const ColumnDef& column : table.columns) {
            if (column.type != ColumnType::BigInt)
                continue;
            QSqlQuery q(m_db);
            // Both names are compared lowercased, so the match does not depend on how the server
            // stored their case.
            q.prepare(QStringLiteral("SELECT data_type FROM information_schema.columns WHERE "
                                     "table_schema = current_schema() AND lower(table_name) = "
                                     "lower(?) AND lower(column_name) = lower(?)"));
            q.addBindValue(QLatin1String(table.name));
            q.addBindValue(QLatin1String(column.name));
            const QString name = QLatin1String(table.name) + u'.' + QLatin1String(column.name);
            bool failed = false;
            QString readError;
            // No row and no error means the column is absent, and it is skipped silently; only a
            // read error becomes a Failed step.
            if (!q.exec() || !NextRow(q, &failed, &readError)) {
                if (failed) {
                    m_schemaSteps.push_back({name, SchemaStep::Outcome::Failed, readError});
                    ok = false;
                }
                continue;
            }
            // Only integer columns are altered; bigint or any other type is left as it is.
            if (q.value(0).toString() != QLatin1String("integer"))
                continue;
            QSqlQuery alter(m_db);
            if (alter.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE BIGINT")
                               .arg(QLatin1String(table.name), QLatin1String(column.name)))) {
                m_schemaSteps.push_back({name, SchemaStep::Outcome::Widened, QString()});
            } else {
                m_schemaSteps.push_back(
                    {name, SchemaStep::Outcome::Failed, errorText(alter.lastError())});
                ok = false;
            }
        }
    }
    return ok;
}

QString TFDM::gradeCategorySql() const
{
    // For BM, "1" passes by its length of 1 and "1A" passes because A sorts after 9, while "12" is
    // left out. The length and substring come from the dialect, so the same text works on both
    // databases.
    return QStringLiteral("Select * from NJB where (%1=1) or (%2>'9')")
        .arg(m_dialect.length(QStringLiteral("BM")),
             m_dialect.substring(QStringLiteral("BM"), 2, 1));
}

bool TFDM::connectEmbedded(MissingDatabase missing)
{
    const QString file = embeddedDatabaseFile();
    // The mode decides what happens to a missing file: Refuse reports and stops, Ask stops when
    // declined, and Create goes on without asking.
    if (!QFileInfo::exists(file)) {
        if (missing == MissingDatabase::Refuse) {
            ShowErrorMessage(QStringLiteral("主数据库不存在!\r\n") +
                             QDir::toNativeSeparators(file));
            return false;
        }
        if (missing == MissingDatabase::Ask &&
            !AskYesNo(QStringLiteral("主数据库不存在,是否创建?"), true))
            return false;
        // r stays 0 when the file cannot be opened, so both failures end in the same message.
        int r = 0;
        if (OpenConnection({Dialect::Kind::SQLite, file, {}, {}}))
            r = CreateTablesAndKeys();
        if (r < 1) {
            ShowErrorMessage(QStringLiteral("创建数据不成功,退出系统!"));
            return false;
        }
        return true;
    }
    // An existing file is only opened here; create makes its tables later, and only if the shared
    // datasets fail to open.
    if (!OpenConnection({Dialect::Kind::SQLite, file, {}, {}})) {
        // The file is there: it cannot be read, or it is not a database at all.
        ShowErrorMessage(QStringLiteral("数据库文件无法打开,可能已损坏或不是数据库文件!\r\n") +
                         QDir::toNativeSeparators(file) + QStringLiteral("\r\n") +
                         m_connectionError);
        return false;
    }
    return true;
}

bool TFDM::connectServer(MissingDatabase missing)
{
    const QString name = appSettings().DatabaseName;
    // The stored login comes from the registry values Data Source, User ID and Password.
    m_serverLogin = {ReadAppRegString(QStringLiteral("Data Source")),
                     ReadAppRegString(QStringLiteral("User ID")),
                     ReadAppRegString(QStringLiteral("Password"))};
    // A login from the dialog replaces m_serverLogin. The result is false when no dialog is
    // installed or it is cancelled.
    const auto askLogin = [this]() {
        std::optional<ServerLogin> login = g_firstRunDialog ? g_firstRunDialog() : std::nullopt;
        if (login)
            m_serverLogin = *login;
        return login.has_value();
    };
    if (m_serverLogin.user.isEmpty() && !askLogin()) {
        if (!g_firstRunDialog)
            ShowErrorMessage(QStringLiteral("没有保存的服务器登录信息!"));
        return false;
    }
    // The dialog accepts only a login it has tested, so a failure here means the stored one.
    if (!OpenConnection({Dialect::Kind::PostgreSQL, {}, m_serverLogin, {}})) {
        const QString why = m_connectionError;
        if (!askLogin()) {
            if (!g_firstRunDialog)
                ShowErrorMessage(QStringLiteral("连接数据库服务器失败!\r\n") + why);
            return false;
        }
    }
    const ConnectionSpec database{Dialect::Kind::PostgreSQL, {}, m_serverLogin, name};
    // From here on, any failure to open the named database is treated as a missing database.
    if (OpenConnection(database))
        return true;

    if (missing == MissingDatabase::Refuse) {
        ShowErrorMessage(QStringLiteral("主数据库不存在或无法打开!\r\n") + name +
                         QStringLiteral("\r\n") + m_connectionError);
        return false;
    }
    if (missing == MissingDatabase::Ask &&
        !AskYesNo(QStringLiteral("主数据库不存在,是否创建?"), true))
        return false;
    // CREATE DATABASE runs on the maintenance database. If that reconnect fails, no create is
    // tried, and the open below fails into the same message.
    if (OpenConnection({Dialect::Kind::PostgreSQL, {}, m_serverLogin, {}})) {
        QSqlQuery create(m_db);
        // A statement that cannot bind its name: the name is quoted, and the connection uses
        // the same spelling.
        if (!create.exec(QStringLiteral("CREATE DATABASE ") + Dialect::quoteIdentifier(name))) {
            ErrorDisplay::showStandard(XDatabaseError(errorText(create.lastError())));
            return false;
        }
    }
    int r = 0;
    if (OpenConnection(database))
        r = CreateTablesAndKeys();
    if (r < 1) {
        ShowErrorMessage(QStringLiteral("创建数据不成功,退出系统!"));
        return false;
    }
    return true;
}

bool TFDM::create(MissingDatabase missing)
{
    if (!ReadConfig())
        return false;
    // With kind None neither branch below connects, and no database name is required.
    const Dialect::Kind kind = Dialect::kindForDatabaseType(appSettings().DatabaseType);
    m_dialect = Dialect(kind);
    if (kind != Dialect::Kind::None && appSettings().DatabaseName.trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("配置文件中没有数据库名(XDBName),请与管理员联系..."));
        return false;
    }
    if (kind == Dialect::Kind::PostgreSQL) {
        if (!connectServer(missing))
            return false;
    } else if (kind == Dialect::Kind::SQLite) {
        if (!connectEmbedded(missing))
            return false;
    }

    // Before the shared datasets read their field types.
    WidenColumns();
    // When the shared datasets do not open, the tables are created and the open is tried again;
    // the result of that second try is not checked.
    if (!OpenSharedDatasets()) {
        if (CreateTablesAndKeys() < 1) {
            ShowErrorMessage(QStringLiteral("数据表打开有误,退出程序!"));
            return false;
        }
        OpenSharedDatasets();
    }
    prepareWorkingFolders();
    // The Excel import lists start empty for the run.
    targetFields.clear();
    sourceFields.clear();
    // The value is written, empty, only when reading it reports nothing, so an existing value is
    // never overwritten.
    if (!SettingsStore::readValue(SettingsStore::Root::CurrentUser, QStringLiteral("Sabrel"),
                                  QStringLiteral("管理员")))
        SettingsStore::writeValue(SettingsStore::Root::CurrentUser, QStringLiteral("Sabrel"),
                                  QStringLiteral("管理员"), QByteArray());
    // QLB is filled last, with the dialect's grade-category statement on the new connection.
    OpenQuery(*QLB, gradeCategorySql());
    return true;
}
