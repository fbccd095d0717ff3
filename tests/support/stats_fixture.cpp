/*
 * Fills score tables for statistics tests through one QSqlDatabase handle. student remembers a
 * name for each xh, and each row method builds its column list and values and passes them to
 * insert. Generated keys come from nextKey, which counts per table, jsid and xq, so they follow
 * jsid.xq.serial. Where a method takes a mark, the weighted score is derived from it in code, and
 * the XN column always comes from xq. The first failure is stored and later inserts are skipped,
 * so a test checks ok() or error() once after all the inserts.
 */
#include "stats_fixture.h"

#include <QSqlError>
#include <QSqlQuery>

StatsFixture::StatsFixture(QSqlDatabase db) : m_db(db) {}

QString StatsFixture::nextKey(const QString& table, int jsid, int xq)
{
    // Counters are keyed by table plus jsid.xq, so each table numbers its rows separately. For
    // example, the first two RCCJB rows for jsid 102001 and xq 202609 get 102001.202609.0001 and
    // 102001.202609.0002; a serial above 9999 simply grows wider.
    const QString middle = QStringLiteral("%1.%2").arg(jsid).arg(xq);
    const int serial = ++m_serials[table + middle];
    return QStringLiteral("%1.%2").arg(middle).arg(serial, 4, 10, QChar(u'0'));
}

void StatsFixture::insert(const QString& table, const QStringList& fields,
                          const QVariantList& values)
{
    // Once an error is stored, later inserts return at once, so the first failure is the one
    // reported.
    if (!m_error.isEmpty())
        return;
    QSqlQuery q(m_db);
    QStringList marks;
    // One positional ? is made per field, and values bind in the order given, so values must match
    // fields one to one.
    for (qsizetype i = 0; i < fields.size(); ++i)
        marks << QStringLiteral("?");
    if (!q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(table, fields.join(QStringLiteral(", ")), marks.join(u','))))
        m_error = q.lastError().text();
    for (const QVariant& v : values)
        q.addBindValue(v);
    // exec is skipped when prepare failed. Exec errors are prefixed with the table name; prepare
    // errors are not.
    if (m_error.isEmpty() && !q.exec())
        m_error = table + QStringLiteral(": ") + q.lastError().text();
}

namespace {
QVariant orNull(const QVariant& v, QMetaType::Type type)
{
    // An invalid QVariant becomes a null of the given type, so the column receives SQL NULL rather
    // than an untyped value.
    return v.isValid() ? v : QVariant(QMetaType(type));
}
int schoolYear(int xq)
{
    // A term ending in 09 belongs to the next year: 202609 gives 2027, and 202703 also gives 2027.
    return xq % 100 == 9 ? xq / 100 + 1 : xq / 100;
}
} // namespace

void StatsFixture::student(const QString& xh, const QString& xy, const QString& bj, int nj,
                           const QString& mz)
{
    // The name is remembered so later score rows for this xh repeat it. Rows for an xh never
    // passed to student use the xh itself as the name.
    m_names.insert(xh, QStringLiteral("学生") + xh);
    insert(QStringLiteral("XSB"), {"ID", "XM", "XB", "MZ", "BZK", "XY", "X", "ZY", "NJ", "BJ"},
           {xh, nameOf(xh), QStringLiteral("男"), mz, QStringLiteral("本科"), xy,
            xy.left(2) + QStringLiteral("系"), xy.left(2) + QStringLiteral("专业"), nj, bj});
}

void StatsFixture::daily(const QString& xh, int jsid, const QVariant& df, int xq,
                         const QVariant& njbz)
{
    // CJ is always a typed null here; only DF carries a score.
    insert(
        QStringLiteral("RCCJB"),
        {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "XZBMC", "NJBZ", "KCMC", "CJ", "DF", "XQ", "XN"},
        {nextKey("RCCJB", jsid, xq), xh, nameOf(xh), QStringLiteral("男"), jsid, 203001,
         QStringLiteral("篮球1班"), orNull(njbz, QMetaType::QString), QStringLiteral("篮球"),
         QVariant(QMetaType(QMetaType::Double)), orNull(df, QMetaType::Double), xq,
         schoolYear(xq)});
}

void StatsFixture::dailyMark(const QString& xh, int jsid, const QVariant& cj, int xq,
                             const QVariant& njbz, const QString& xzbmc)
{
    insert(
        QStringLiteral("RCCJB"),
        {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "XZBMC", "NJBZ", "KCMC", "CJ", "DF", "XQ", "XN"},
        {nextKey("RCCJB", jsid, xq), xh, nameOf(xh), QStringLiteral("男"), jsid, 203001, xzbmc,
         orNull(njbz, QMetaType::QString), QStringLiteral("篮球"), orNull(cj, QMetaType::Double),
         cj.toDouble() * 0.3, xq, schoolYear(xq)});
}

void StatsFixture::attendance(const QString& xh, int jsid, const QVariant& df, int xq,
                              const QVariant& njbz)
{
    // CJ is fixed at 100.0 and BZ at 0.2, so only DF varies between rows.
    insert(
        QStringLiteral("BXCQCJB"),
        {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "NJBZ", "XZBMC", "CJ", "BZ", "DF", "XQ", "XN"},
        {nextKey("BXCQCJB", jsid, xq), xh, nameOf(xh), QStringLiteral("男"), jsid, 203009,
         orNull(njbz, QMetaType::QString), QStringLiteral("篮球1班"), 100.0, 0.2,
         orNull(df, QMetaType::Double), xq, schoolYear(xq)});
}

void StatsFixture::attendanceMark(const QString& xh, int jsid, const QVariant& cj, double jf,
                                  int xq)
{
    // DF is (cj - jf) * 0.2, so cj 90 with jf 5 stores 17.
    insert(QStringLiteral("BXCQCJB"),
           {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "NJBZ", "XZBMC", "CJ", "JF", "BZ", "DF", "XQ",
            "XN"},
           {nextKey("BXCQCJB", jsid, xq), xh, nameOf(xh), QStringLiteral("男"), jsid, 203009,
            QStringLiteral("1A"), QStringLiteral("篮球1班"), orNull(cj, QMetaType::Double), jf, 0.2,
            (cj.toDouble() - jf) * 0.2, xq, schoolYear(xq)});
}

void StatsFixture::fitness(const QString& xh, int jsid, const QVariant& tbdf, int xq,
                           const QString& id)
{
    // A non-empty id is used as given and does not advance the CJB counter.
    insert(QStringLiteral("CJB"), {"ID", "XH", "XSXM", "XB", "JSID", "XZBMC", "TBDF", "XQ", "XN"},
           {id.isEmpty() ? nextKey("CJB", jsid, xq) : id, xh, nameOf(xh), QStringLiteral("男"),
            jsid, QStringLiteral("篮球1班"), orNull(tbdf, QMetaType::Double), xq, schoolYear(xq)});
}
