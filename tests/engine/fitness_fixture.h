/*
 * Writes student rows into XSB and scored rows into CJB through one database handle. student() and
 * row() fill a full set of default columns, let `more` replace or add columns, and pass the map to
 * insert(), which builds and runs a parameterized insert. The first failure is stored and makes
 * every later insert() return at once, so a test can run all its inserts and then check error() a
 * single time.
 */
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Students and their fitness-test rows as the score window leaves them, for the fitness
// statistics tests. Failures are collected: check error() once after the inserts.
class FitnessFixture
{
public:
    explicit FitnessFixture(QSqlDatabase db) : m_db(db) {}

    void insert(const QString& table, const QVariantMap& values)
    {
        // Once an error is stored nothing more is written, so error() reports the first failure
        // and not a later one it caused.
        if (!m_error.isEmpty())
            return;
        QSqlQuery q(m_db);
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        // The column list and the bound values both come from the QVariantMap in its sorted key
        // order, so each ? lines up with its column; a prepare failure is stored without the table
        // name.
        if (!q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(table, values.keys().join(u','), marks.join(u',')))) {
            m_error = q.lastError().text();
            return;
        }
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            m_error = table + QStringLiteral(": ") + q.lastError().text();
    }

    // A student at school, grade `nj`, entered on `sj` (the date the range filters on).
    void student(const QString& xh, int nj = 2006, const QVariantMap& more = {})
    {
        QVariantMap v{{"ID", xh},
                      {"XM", QStringLiteral("学生") + xh},
                      {"XB", QStringLiteral("男")},
                      {"MZ", QStringLiteral("汉族")},
                      {"BZK", QStringLiteral("本科")},
                      {"XY", QStringLiteral("文学院")},
                      {"ZY", QStringLiteral("中文")},
                      {"X", QStringLiteral("中文系")},
                      {"NJ", nj},
                      {"BJ", QStringLiteral("中文0601")},
                      {"ZX", QStringLiteral("是")},
                      {"SJ", QDateTime(QDate(2007, 3, 1), QTime(10, 0))}};
        // Entries in `more` overwrite defaults with the same key and add any other column as
        // given.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            v[it.key()] = it.value();
        insert(QStringLiteral("XSB"), v);
    }

    // A scored row of school year `xn` with total `zf` and grade `dj`.
    void row(const QString& id, const QString& xh, int jsid, const QVariant& zf, const QString& dj,
             int xn = 2007, const QVariantMap& more = {})
    {
        // XQ is derived from the year: xn 2007 gives (2007 - 1) * 100 + 9 = 200609.
        QVariantMap v{{"ID", id},
                      {"XH", xh},
                      {"XSXM", QStringLiteral("学生") + xh},
                      {"XB", QStringLiteral("男")},
                      {"JSID", jsid},
                      {"MS", QStringLiteral("否")},
                      {"XZBMC", QStringLiteral("篮球1班")},
                      {"XN", xn},
                      {"XQ", (xn - 1) * 100 + 9},
                      {"ZF", zf},
                      {"DJ", dj}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            v[it.key()] = it.value();
        insert(QStringLiteral("CJB"), v);
    }

    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    QString m_error;
};
