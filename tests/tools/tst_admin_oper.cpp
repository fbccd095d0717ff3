/*
 * Runs the admin tool's oper and passwd commands against a demo installation in a temporary
 * folder, then checks their output, exit codes and the rows they leave in the operator table CZYB.
 * The sql helper reads or changes the demo database directly, as another program would, both to
 * set up cases and to confirm what the tool stored. initTestCase must run first: it builds the
 * demo and adds the teacher m_teacher, whom addListAndLogIn turns into an operator. Later slots
 * see the operators that earlier slots added or changed. Exit 2 marks arguments refused before any
 * work, and exit 1 a refusal based on the data.
 */
#include "core/passwords.h"
#include "support/admin_installation.h"
#include "support/admin_process.h"
#include "support/test_database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A statement on the demo's database file, as another program would run it.
QString sql(const QString& file, const QString& statement)
{
    // Returns the error text if the statement fails, otherwise the first column of the first row,
    // otherwise an empty string.
    QString result;
    {
        // The same connection name is used on every call, so the connection must be removed before
        // the next call adds it again.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                result = q.lastError().text();
            else if (q.next())
                result = q.value(0).toString();
        }
    }
    // By this point the inner block has destroyed the QSqlDatabase and QSqlQuery handles, and Qt
    // expects no handle to a connection to be alive when it is removed.
    QSqlDatabase::removeDatabase("peek");
    return result;
}
} // namespace

class TestAdminOper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the demo's embedded database file, set by initTestCase.
    QString m_db;
    // Key of the JSB row that initTestCase inserts; the tests pass it as --teacher and --oper.
    QString m_teacher; // a teacher who is not an operator yet

    // Both overloads give the tool a home folder inside the temporary folder. The second also
    // feeds bytes to the tool's standard input, which --password - reads.
    AdminRun admin(const QStringList& args) { return runAdmin(args, m_dir.filePath("home")); }
    AdminRun admin(const QStringList& args, const QByteArray& input)
    {
        return runAdminReading(args, input, m_dir.filePath("home"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Creates the demo installation in m_dir that every other slot in this class works on.
        QCOMPARE(admin({"demo", "--dir", m_dir.path(), "--students", "20"}).exitCode, 0);
        m_db = m_dir.filePath("OrvaneDemo.db");
        // The next teacher key is the largest + 1; the row goes in as the teachers window would.
        m_teacher = QString::number(sql(m_db, "SELECT MAX(ID) FROM JSB").toInt() + 1);
        // An empty result means the INSERT reported no error.
        QCOMPARE(sql(m_db, "INSERT INTO JSB (ID, XM, XB) VALUES (" + m_teacher + ", '赵六', '男')"),
                 QString());
    }

    void addListAndLogIn()
    {
        // The key the tool is expected to give the new operator: one past the largest in CZYB.
        const int id = sql(m_db, "SELECT MAX(ID) FROM CZYB").toInt() + 1;
        // With --password -, the password is read from standard input, and the trailing newline is
        // not part of it, as the VerifyPassword check shows. Asking for the one caption also
        // stores its parent 统计 before it, as the expected QX shows.
        AdminRun r = admin({"oper", "add", "--dir", m_dir.path(), "--teacher", m_teacher, "--level",
                            "教师", "--password", "-", "--rights", "体标测验成绩查询统计"},
                           "zhao secret\n");
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString("operator ID=%1 PID=-1 JSID=%2 JSXM=赵六 ZW=教师 "
                                "QX=统计;体标测验成绩查询统计;\n")
                            .arg(id)
                            .arg(m_teacher));
        // The stored KL is an argon2id hash that matches the typed password, not the clear text.
        const QString hash = sql(m_db, "SELECT KL FROM CZYB WHERE JSID = " + m_teacher);
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(VerifyPassword("zhao secret", hash));

        // The list, in ID order, never with a hash.
        r = admin({"oper", "list", "--dir", m_dir.path()});
        QCOMPARE(r.exitCode, 0);
        // Five lines: the four demo operators plus the new one, which comes last because its ID is
        // the largest.
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.first().startsWith("ID=501001 PID=-1 JSID=102001 JSXM=王建国 ZW=教师 KL=set "
                                         "QX=成绩管理;"));
        QCOMPARE(lines.last(), QString("ID=%1 PID=-1 JSID=%2 JSXM=赵六 ZW=教师 KL=set "
                                       "QX=统计;体标测验成绩查询统计;")
                                   .arg(id)
                                   .arg(m_teacher));
        // KL=set only reports that a password is stored; no line may carry the hash prefix.
        QVERIFY(!r.out.contains("argon2"));

        // He logs in with only 统计 and that command enabled.
        r = admin({"oper", "login", "--dir", m_dir.path(), "--oper", m_teacher, "--password", "-"},
                  "zhao secret\n");
        // CurOperId carries the teacher key JSID, not the operator ID, and enabled lists only the
        // granted captions.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString("accepted CurOperId=%1 CurOperName=赵六 CurOperRole=教师\n"
                                "enabled=统计;体标测验成绩查询统计;\n")
                            .arg(m_teacher));

        // A wrong password: the login window's message, exit 1.
        r = admin({"oper", "login", "--dir", m_dir.path(), "--oper", m_teacher, "--password",
                   "Zhao secret"});
        // This password differs from the stored one only in the case of its first letter, so the
        // comparison is case sensitive. The refusal goes to stderr, and nothing goes to stdout.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("口令输入有误,请核对后重新输入!\n看大小写锁定是否打开!\n"));
        QVERIFY(r.out.isEmpty());

        // New rights: a parent caption grants everything below it.
        r = admin({"oper", "rights", "--dir", m_dir.path(), "--oper", m_teacher, "--rights",
                   "口令设置,法律规则"});
        QCOMPARE(r.exitCode, 0);
        // The stored order follows the tree, not the argument order. 法律规则 came second on the
        // command line yet is stored first, followed by its two children. Then comes 口令设置,
        // preceded by its parent 系统维护.
        QCOMPARE(r.out, QString("operator ID=%1 PID=-1 JSID=%2 JSXM=赵六 ZW=教师 "
                                "QX=法律规则;体育法规文件管理;裁判规则管理;系统维护;口令设置;\n")
                            .arg(id)
                            .arg(m_teacher));
        // Changing rights leaves the password hash untouched.
        QCOMPARE(sql(m_db, "SELECT KL FROM CZYB WHERE JSID = " + m_teacher), hash);
    }

    void superAndLegacyLogins()
    {
        // The super operator is not a CZYB row: it logs in with the configured super password and
        // gets ID -1, the name SuperOper and an empty role.
        AdminRun r = admin({"oper", "login", "--dir", m_dir.path(), "--oper", "super", "--password",
                            "orvane-super"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("accepted CurOperId=-1 CurOperName=SuperOper CurOperRole=\n"));
        // Takes the second output line. The checks below accept any captions except the help and
        // window menus and the separator entry.
        const QString enabled = r.out.section('\n', 1, 1);
        QVERIFY(enabled.startsWith("enabled=初始数据;设置数据库连接;学院专业管理;"));
        QVERIFY(enabled.contains(";操作员管理;口令设置;数据维护;"));
        QVERIFY(!enabled.contains("帮助") && !enabled.contains("窗口") && !enabled.contains(";-;"));

        // The super password without an operator; any other password asks for one.
        r = admin({"oper", "login", "--dir", m_dir.path(), "--password", "orvane-super"});
        QCOMPARE(r.exitCode, 0);
        r = admin({"oper", "login", "--dir", m_dir.path(), "--password", "wang2026"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("请选择操作员!\n"));

        // A password an old installation kept in clear is accepted once and hashed.
        QCOMPARE(sql(m_db, "UPDATE CZYB SET KL = 'plain1' WHERE JSID = 102002"), QString());
        r = admin(
            {"oper", "login", "--dir", m_dir.path(), "--oper", "102002", "--password", "plain1"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("accepted CurOperId=102002 CurOperName=李秀英 CurOperRole=教师"));
        // The login rewrote KL as a hash that still matches the old clear password.
        const QString stored = sql(m_db, "SELECT KL FROM CZYB WHERE JSID = 102002");
        QVERIFY(IsPasswordHash(stored) && VerifyPassword("plain1", stored));
    }

    void refusals_data()
    {
        // Each row holds the arguments (with DIR standing for the installation folder), the
        // expected exit code and a piece of text that stderr must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Base for add rows that lack only --teacher; each row appends it, plus at most one more
        // option.
        const QStringList add = {"oper",    "add",  "--dir",      "DIR",
                                 "--level", "教师", "--password", "p"};
        // Rows up to "unknown option" fail argument checking with exit 2. The rows from "already
        // an operator" on pass argument checking and are refused against the data with exit 1.
        QTest::newRow("level outside its list")
            << QStringList{"oper",   "add",     "--dir", "DIR",        "--teacher",
                           "102001", "--level", "校长",  "--password", "p"}
            << 2 << "--level";
        QTest::newRow("teacher not a number")
            << add + QStringList{"--teacher", "1020x1"} << 2 << "not a number";
        QTest::newRow("unknown caption")
            << add + QStringList{"--teacher", "102001", "--rights", "统计,帮助"} << 2 << "帮助";
        QTest::newRow("parent not a number")
            << add + QStringList{"--teacher", "102001", "--parent", "x"} << 2 << "--parent";
        QTest::newRow("missing password")
            << QStringList{"oper", "add", "--dir", "DIR", "--teacher", "102001", "--level", "教师"}
            << 2 << "usage";
        QTest::newRow("unknown option")
            << QStringList{"oper", "list", "--dir", "DIR", "--all"} << 2 << "unknown option --all";
        QTest::newRow("login operator not a number")
            << QStringList{"oper", "login", "--dir", "DIR", "--oper", "wang", "--password", "p"}
            << 2 << "not a number";
        QTest::newRow("already an operator")
            << add + QStringList{"--teacher", "102001"} << 1 << "该教师已是操作员!";
        QTest::newRow("no such teacher")
            << add + QStringList{"--teacher", "999999"} << 1 << "教师编号必须是教师表中的六位编号!";
        QTest::newRow("no such parent") << add + QStringList{"--teacher", "102003", "--parent", "7"}
                                        << 1 << "父索引必须是已有操作员的索引号!";
        // 65 characters, one over the 64-character limit.
        QTest::newRow("password too long")
            << QStringList{"oper",   "add",     "--dir", "DIR",        "--teacher",
                           "102003", "--level", "教师",  "--password", QString(65, 'x')}
            << 1 << "口令不能超过64个字符!";
        // super names no CZYB row, so oper rights finds no operator to change.
        QTest::newRow("rights of the super operator")
            << QStringList{"oper", "rights", "--dir", "DIR", "--oper", "super", "--rights", "统计"}
            << 1 << "没有操作员 super";
        QTest::newRow("rights of nobody")
            << QStringList{"oper", "rights", "--dir", "DIR", "--oper", "999999", "--rights", ""}
            << 1 << "没有操作员 999999";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Only an argument that is exactly DIR is replaced, so captions and other values are left
        // as they are.
        args.replaceInStrings(QRegularExpression("^DIR$"), m_dir.path());
        // Row count and largest key joined as one count|max string, so any added operator row
        // changes it.
        const QString before = sql(m_db, "SELECT COUNT(*) || '|' || MAX(ID) FROM CZYB");
        const AdminRun r = admin(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // A refusal writes nothing to stdout.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(sql(m_db, "SELECT COUNT(*) || '|' || MAX(ID) FROM CZYB"), before);
    }

    // passwd takes a new password as the windows do: trimmed, at most 64 characters.
    void passwdTrimsAndLimits_data() { TestDatabase::addEngineRows(); }
    void passwdTrimsAndLimits()
    {
        // One run per database engine supplied by TestDatabase::addEngineRows, each with its own
        // fresh demo that has no students.
        QFETCH(Dialect::Kind, engine);
        AdminInstallation demo(engine);
        const AdminRun made = demo.makeDemo({"--students", "0"});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // Exactly at the 64-character limit.
        const QString longest(64, u'p');
        // Seventy characters with blanks around 64: the 64 are the password.
        const QByteArray padded = "   " + longest.toUtf8() + "   \n";
        // passwd trims the blanks and the newline before the length check; otherwise the 70
        // characters would be refused as over 64.
        AdminRun r =
            demo.admin({"passwd", "--dir", "DIR", "--oper", "102001", "--password", "-"}, &padded);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString("password of operator 102001 (王建国) set\n"));
        const QString stored = demo.value("SELECT KL FROM CZYB WHERE JSID = 102001");
        QVERIFY(IsPasswordHash(stored) && VerifyPassword(longest, stored));
        // The 64 characters, given on the command line without blanks, log in.
        r = demo.admin(
            {"oper", "login", "--dir", "DIR", "--oper", "102001", "--password", longest});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The same padded bytes on standard input are refused by login, so login does not take
        // them as the stored password.
        r = demo.admin({"oper", "login", "--dir", "DIR", "--oper", "102001", "--password", "-"},
                       &padded);
        QCOMPARE(r.exitCode, 1);

        // Refused before anything is written.
        r = demo.admin({"passwd", "--dir", "DIR", "--oper", "abc", "--password", "x"});
        // Exit 2 because the operator argument is refused before the database is used. The
        // too-long password below passes argument checking and is refused with exit 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--oper abc is not a number"), qPrintable(r.err));
        r = demo.admin({"passwd", "--dir", "DIR", "--oper", "102001", "--password", longest + "q"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("口令不能超过64个字符!\n"));
        // The hash set earlier is still stored after both refusals.
        QCOMPARE(demo.value("SELECT KL FROM CZYB WHERE JSID = 102001"), stored);
    }

    // oper rights changes the rights of the tree and keeps the ones it has no node for.
    void rightsOutsideTheTreeStay()
    {
        // 102003 is a demo operator whose QX holds captions that the rights tree has no node for.
        const QString director = sql(m_db, "SELECT QX FROM CZYB WHERE JSID = 102003");
        QVERIFY(director.contains("设置数据库连接;") && director.contains("转出上报数据;"));
        const AdminRun r = admin(
            {"oper", "rights", "--dir", m_dir.path(), "--oper", "102003", "--rights", "统计"});
        QCOMPARE(r.exitCode, 0);
        const QString now = sql(m_db, "SELECT QX FROM CZYB WHERE JSID = 102003");
        // Fields 0 to 5 are 统计 and the five entries it grants, so section from field 6 on holds
        // what was kept.
        QVERIFY2(now.startsWith("统计;日常成绩查询统计;"), qPrintable(now));
        // Rights from the tree that were not asked for this time are dropped.
        QVERIFY(!now.contains("学院专业管理"));
        // The director's entries outside the tree, in the order they were stored.
        QCOMPARE(now.section(';', 6), QString("设置数据库连接;通信;接收PDA数据;发送服务器数据;"
                                              "接收分校数据;发送总校数据;日志管理;转出上报数据;"
                                              "窗口;平铺;层叠;排列;帮助;关于;退出系统;"));
    }

    void passwordFromAnEmptyInput()
    {
        // An empty standard input gives no password at all, which is an argument error (exit 2),
        // not a wrong password.
        const AdminRun r =
            admin({"oper", "login", "--dir", m_dir.path(), "--oper", "102001", "--password", "-"},
                  QByteArray());
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("standard input"));
    }
};

QTEST_GUILESS_MAIN(TestAdminOper)
#include "tst_admin_oper.moc"
