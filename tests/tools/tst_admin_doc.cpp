/*
 * Tests the admin tool's doc add and doc show sub-commands against a demo SQLite installation that
 * initTestCase creates once, in a temporary folder all slots share. Each slot runs the tool as a
 * separate process through admin(), then reads the database file directly with sql() to check what
 * was stored. The slots build on each other's rows: keys() expects key 1020010001 to be taken
 * already by addAndShow, so the slots rely on running in declared order. wrongArguments points at
 * a folder that does not exist, so exit code 2 there shows the arguments were rejected before any
 * database was opened.
 */
#include "engine/document_body.h"
#include "support/admin_process.h"
#include "support/format_runs.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A statement on the demo's database file, as another program would run it.
QString sql(const QString& file, const QString& statement)
{
    // The result is the error text when the statement fails, the first column of the first row
    // when there is one, and empty otherwise. A successful INSERT therefore yields an empty
    // string, which is why the tests compare inserts with QString().
    QString result;
    {
        // The inner scope destroys this handle before removeDatabase runs; otherwise the "peek"
        // connection would still be in use when it is removed.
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
    QSqlDatabase::removeDatabase("peek");
    return result;
}
} // namespace

class TestAdminDoc : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    AdminRun admin(const QStringList& args) { return runAdmin(args, m_dir.filePath("home")); }
    // Writes the bytes into the shared temporary folder and returns the path, or an empty string
    // when the file cannot be opened.
    QString file(const char* name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QString::fromUtf8(name)));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return f.fileName();
    }
    QStringList add(const QStringList& extra)
    {
        return QStringList{"doc", "add", "--dir", m_dir.path()} + extra;
    }

private Q_SLOTS:
    // Ten students are enough to supply operator 102001, whom the adds below name.
    void initTestCase()
    {
        QCOMPARE(admin({"demo", "--dir", m_dir.path(), "--students", "10"}).exitCode, 0);
        m_db = m_dir.filePath("OrvaneDemo.db");
    }

    // A Markdown body is stored as the editor stores it and shown back as text and as HTML;
    // the operator's number and the key follow the window's rules.
    void addAndShow()
    {
        // The body mixes a heading, bold text, a list item and U+20000, a character outside the
        // Basic Multilingual Plane, so storing and showing must carry a surrogate pair intact.
        const QString md = file("规则.md", "# 田径规则\n\n**第一条** 起跑 𠀀\n\n- 犯规\n");
        AdminRun r =
            admin(add({"--kind", "law", "--oper", "102001", "--body", md, "--title", "田径",
                       "--date", "2026-09-01", "--number", "体字1号", "--path", "/docs/田径.doc"}));
        QCOMPARE(r.exitCode, 0);
        // The key is the operator number followed by a four-digit sequence: 102001 and 0001 give
        // 1020010001.
        QCOMPARE(r.out.trimmed(), QString("id=1020010001"));
        QCOMPARE(sql(m_db, "SELECT JSID || '|' || BT || '|' || WH || '|' || WZ || '|' || "
                           "substr(SJ, 1, 10) FROM FLWJB"),
                 QString("102001|田径|体字1号|/docs/田径.doc|2026-09-01"));
        const QString stored = sql(m_db, "SELECT NR FROM FLWJB WHERE ID = 1020010001");
        QVERIFY(IsStoredRichText(stored));
        QTextDocument d;
        LoadStoredBody(d, stored);
        QVERIFY(formatRuns(d).first().contains(QStringLiteral("|田径规则|")));
        QVERIFY(formatRuns(d).first().endsWith(QLatin1String("|1|0|0")));

        r = admin({"doc", "show", "--dir", m_dir.path(), "--kind", "law", "--id", "1020010001"});
        QCOMPARE(r.exitCode, 0);
        // As text, each paragraph is printed on its own line, with the Markdown marks and the bold
        // dropped.
        QCOMPARE(r.out, QStringLiteral("田径规则\n第一条 起跑 𠀀\n犯规\n"));
        r = admin({"doc", "show", "--dir", m_dir.path(), "--kind", "law", "--id", "1020010001",
                   "--as", "html"});
        // As HTML, the stored value is printed unchanged, followed by one newline.
        QCOMPARE(r.out, stored + u'\n');

        // A value another program wrote is shown as it is.
        QCOMPARE(sql(m_db, "INSERT INTO CPGZ (ID, XM, GZ) VALUES (302001, '跳高', "
                           "'{\\rtf1 规则}')"),
                 QString());
        // The rule row was inserted directly with RTF-like text, and show prints it as it is
        // rather than converting it.
        r = admin({"doc", "show", "--dir", m_dir.path(), "--kind", "rule", "--id", "302001"});
        QCOMPARE(r.out, QStringLiteral("{\\rtf1 规则}\n"));
        // Rules continue from the last key; a text body keeps its paragraphs.
        const QString txt = file("rule.txt", "一、场地\r\n二、器材\n");
        // The super operator's rule takes 302002, the key right after the 302001 inserted above;
        // the CRLF and LF line ends both become paragraph breaks.
        r = admin(add({"--kind", "rule", "--oper", "super", "--body", txt, "--item", "跳远"}));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QString("id=302002"));
        r = admin({"doc", "show", "--dir", m_dir.path(), "--kind", "rule", "--id", "302002"});
        QCOMPARE(r.out, QStringLiteral("一、场地\n二、器材\n"));
    }

    // A key another operator took in the teacher's range is skipped; the super operator's
    // documents carry JSID -1.
    void keys()
    {
        const QString txt = file("k.txt", "内容\n");
        // Key 1020010002 lies in 102001's range but belongs to operator 102003, so the next add by
        // 102001 must step over it to 1020010003.
        QCOMPARE(sql(m_db, "INSERT INTO FLWJB (ID, JSID) VALUES (1020010002, 102003)"), QString());
        AdminRun r = admin(add({"--kind", "law", "--oper", "102001", "--body", txt}));
        QCOMPARE(r.out.trimmed(), QString("id=1020010003"));
        // The super operator's document continues from the same highest key, 1020010004, and its
        // stored JSID is -1.
        r = admin(add({"--kind", "law", "--oper", "super", "--body", txt}));
        QCOMPARE(r.out.trimmed(), QString("id=1020010004"));
        QCOMPARE(sql(m_db, "SELECT JSID FROM FLWJB WHERE ID = 1020010004"), QString("-1"));
    }

    // Refusals write nothing and say why (exit 1); wrong arguments exit 2 before the database
    // is opened.
    void refusals()
    {
        const QString txt = file("r.txt", "内容\n");
        const QString before = sql(m_db, "SELECT COUNT(*) FROM FLWJB");
        // 41 copies of U+957F are counted as 82 bytes, two per character, which exceeds the 80
        // bytes allowed for BT.
        AdminRun r = admin(add({"--kind", "law", "--oper", "102001", "--body", txt, "--title",
                                QString(41, QChar(0x957f))}));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("“BT”的内容太长: 82 字节, 最多 80 字节")),
                 qPrintable(r.err));
        r = admin(add({"--kind", "law", "--oper", "999999", "--body", txt}));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("没有操作员 999999")));
        // A body file that does not exist is also refused with exit 1; the unchanged count shows
        // that none of the three refused adds wrote a row.
        r = admin(
            add({"--kind", "law", "--oper", "102001", "--body", m_dir.filePath("missing.txt")}));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(sql(m_db, "SELECT COUNT(*) FROM FLWJB"), before);
        r = admin({"doc", "show", "--dir", m_dir.path(), "--kind", "law", "--id", "7"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("没有查到相应记录!")));
    }

    void wrongArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        // Because this folder does not exist, an exit code of 2 can only come from argument
        // checking, never from a database error.
        const QString dir = QStringLiteral("/nonexistent-i21");
        const QStringList base = {"doc", "add", "--dir", dir, "--oper", "102001"};
        QTest::newRow("no sub-command") << QStringList{"doc"};
        QTest::newRow("unknown sub-command") << QStringList{"doc", "list", "--dir", dir};
        QTest::newRow("unknown option")
            << base + QStringList{"--kind", "law", "--body", "a.txt", "--colour", "red"};
        QTest::newRow("missing value") << base + QStringList{"--kind", "law", "--body"};
        QTest::newRow("missing body") << base + QStringList{"--kind", "law"};
        QTest::newRow("kind") << base + QStringList{"--kind", "laws", "--body", "a.txt"};
        QTest::newRow("operator") << QStringList{"doc", "add",    "--dir", dir,      "--oper",
                                                 "abc", "--kind", "law",   "--body", "a.txt"};
        QTest::newRow("date") << base + QStringList{"--kind", "law",    "--body",
                                                    "a.txt",  "--date", "2026-13-01"};
        QTest::newRow("item of a document")
            << base + QStringList{"--kind", "law", "--body", "a.txt", "--item", "跳高"};
        QTest::newRow("title of a rule")
            << base + QStringList{"--kind", "rule", "--body", "a.txt", "--title", "x"};
        // An .rtf body is rejected at argument checking, whereas the .md and .txt bodies above are
        // accepted.
        QTest::newRow("body kind") << base + QStringList{"--kind", "law", "--body", "a.rtf"};
        QTest::newRow("show as") << QStringList{"doc", "show", "--dir", dir,    "--kind",
                                                "law", "--id", "1",     "--as", "pdf"};
        QTest::newRow("show id") << QStringList{"doc",    "show", "--dir", dir,
                                                "--kind", "law",  "--id",  "1x"};
    }
    void wrongArguments()
    {
        QFETCH(QStringList, args);
        const AdminRun r = admin(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
    }
};

QTEST_MAIN(TestAdminDoc)
#include "tst_admin_doc.moc"
