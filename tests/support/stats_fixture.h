#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// Students and their term's score rows, inserted as generation and the teachers leave them, for
// the statistics tests. Keys are made like the program's (teacher.term.serial). Failures are
// collected: check ok() once after the inserts.
class StatsFixture
{
public:
    explicit StatsFixture(QSqlDatabase db);

    void student(const QString& xh, const QString& xy = QStringLiteral("文学院"),
                 const QString& bj = QStringLiteral("中文2601"), int nj = 2026,
                 const QString& mz = QStringLiteral("汉族"));
    // A daily row with only its weighted score (the mark is not what the results read).
    void daily(const QString& xh, int jsid, const QVariant& df, int xq = 202609,
               const QVariant& njbz = QStringLiteral("1A"));
    // A daily row with a mark, weighted 0.3.
    void dailyMark(const QString& xh, int jsid, const QVariant& cj, int xq = 202609,
                   const QVariant& njbz = QStringLiteral("1A"),
                   const QString& xzbmc = QStringLiteral("篮球1班"));
    void attendance(const QString& xh, int jsid, const QVariant& df, int xq = 202609,
                    const QVariant& njbz = QStringLiteral("1A"));
    // An attendance row with a mark and a deduction, weighted 0.2.
    void attendanceMark(const QString& xh, int jsid, const QVariant& cj, double jf,
                        int xq = 202609);
    void fitness(const QString& xh, int jsid, const QVariant& tbdf, int xq = 202609,
                 const QString& id = QString());

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QString nextKey(const QString& table, int jsid, int xq);
    void insert(const QString& table, const QStringList& fields, const QVariantList& values);
    QString nameOf(const QString& xh) const { return m_names.value(xh, xh); }

    QSqlDatabase m_db;
    QHash<QString, int> m_serials;
    QHash<QString, QString> m_names;
    QString m_error;
};
