/*
 * Inserts XSB students and CJB rows with prepared statements for graduation-average tests. One
 * Inserter per function holds the connection, a serial shared by every row it inserts and the
 * first error text. After an error each later insert is skipped, so the function returns that
 * first error or an empty string. InsertGraduatingClass writes hand-picked cases, and the other
 * two functions generate rows from counts or lists.
 */
#include "support/graduation_fixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

class Inserter
{
public:
    explicit Inserter(QSqlDatabase db) : m_db(db) {}

    // Every XSB column is filled from the number alone: the name ends in the number's last two
    // digits, the class label holds the grade modulo 100 (2004 gives 4), and IC is a prefix plus
    // the number.
    void student(const QString& xh, int nj = 2004, const QString& level = QStringLiteral("本科"),
                 const QString& xb = QStringLiteral("男"),
                 const QString& mz = QStringLiteral("汉族"))
    {
        run(QStringLiteral("INSERT INTO XSB (ID, XM, XB, MZ, BZK, XY, X, ZY, NJ, BJ, SF, DQ, XF, "
                           "IC, CSNR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {xh, QStringLiteral("学生") + xh.right(2), xb, mz, level, QStringLiteral("文学院"),
             QStringLiteral("中文系"), QStringLiteral("汉语言文学"), nj,
             QStringLiteral("中文%1班").arg(nj % 100), QStringLiteral("河北"),
             QStringLiteral("130100"), QStringLiteral("本部"), QStringLiteral("IC") + xh,
             QStringLiteral("198601")});
    }
    // A scored row of school year `xn`; a null total is a row not scored.
    void row(const QString& xh, int xn, const QVariant& zf, int jsid = 102001)
    {
        // Teacher, term and a four-digit serial counted over all rows of this Inserter keep keys
        // apart: teacher 102001, xn 2008 and the third row give 102001.200709.0003.
        const QString id = QStringLiteral("%1.%2.%3")
                               .arg(jsid)
                               .arg((xn - 1) * 100 + 9)
                               .arg(++m_serial, 4, 10, QLatin1Char('0'));
        // An invalid zf becomes a null of type Double, so the column receives NULL and the label
        // below is empty.
        const QVariant total = zf.isValid() ? zf : QVariant(QMetaType(QMetaType::Double));
        const double z = zf.toDouble();
        // Thresholds 90, 80 and 60 choose among four labels; 85 takes the second, 59.99 the last.
        const QString dj = !zf.isValid() ? QString()
                           : z >= 90     ? QStringLiteral("优秀")
                           : z >= 80     ? QStringLiteral("良好")
                           : z >= 60     ? QStringLiteral("及格")
                                         : QStringLiteral("不及格");
        run(QStringLiteral("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XZBMC, NJBZ, XN, XQ, MS, ZF, "
                           "DJ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, xh, QStringLiteral("学生") + xh.right(2), QStringLiteral("男"), jsid,
             QStringLiteral("篮球1班"), QStringLiteral("1A"), xn, (xn - 1) * 100 + 9,
             QStringLiteral("否"), total, dj});
    }
    QString error() const { return m_error; }

private:
    // Values bind by position, so each caller's list must follow its column list one for one.
    void run(const QString& sql, const QVariantList& values)
    {
        if (!m_error.isEmpty())
            return;
        QSqlQuery q(m_db);
        if (!q.prepare(sql)) {
            m_error = q.lastError().text();
            return;
        }
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            m_error = q.lastError().text();
    }

    QSqlDatabase m_db;
    int m_serial = 0;
    QString m_error;
};

} // namespace

QString InsertGraduatingClass(QSqlDatabase db)
{
    Inserter in(db);
    // 70, 80, 90 then 85: 82.50 良好.
    in.student("200401");
    for (auto [xn, zf] : {std::pair{2005, 70}, {2006, 80}, {2007, 90}, {2008, 85}})
        in.row("200401", xn, zf);
    // The same without a graduation row (one after it does not count): 40.00.
    in.student("200402");
    for (auto [xn, zf] : {std::pair{2005, 70}, {2006, 80}, {2007, 90}, {2009, 100}})
        in.row("200402", xn, zf);
    // Two rows in 2005: the average is over rows (60, 90, 90), not years: 40 + 40 = 80.00.
    in.student("200403");
    for (auto [xn, zf] : {std::pair{2005, 60}, {2005, 90}, {2006, 90}, {2008, 80}})
        in.row("200403", xn, zf);
    // Two graduation rows (80, 90): one student, 40 + 42.5 = 82.50.
    in.student("200404");
    for (auto [xn, zf] : {std::pair{2005, 80}, {2008, 80}, {2008, 90}})
        in.row("200404", xn, zf);
    // 59.99 / 2 + 60.01 / 2 is 59.99999999999999 in binary: 60.00, 及格.
    in.student("200405");
    in.row("200405", 2005, 60.73);
    in.row("200405", 2006, 58.66);
    in.row("200405", 2007, 60.58);
    in.row("200405", 2008, 60.01);
    // An empty total counts 0: (0 + 100) / 2 / 2 + 50 = 75.00.
    in.student("200406");
    in.row("200406", 2005, QVariant());
    in.row("200406", 2006, 100);
    in.row("200406", 2008, 100);
    // Only a graduation row: not listed.
    in.student("200407");
    in.row("200407", 2008, 90);
    // The earlier row is another teacher's: 45 + 48 = 93.00 for a director.
    in.student("200408");
    // Only this row is teacher 102002's, so its key and JSID differ from those of the graduation
    // row.
    in.row("200408", 2005, 90, 102002);
    in.row("200408", 2008, 96);
    // Another level, another grade: never in the 2004 本科 class.
    in.student("200409", 2004, QStringLiteral("专科"));
    in.row("200409", 2005, 80);
    in.row("200409", 2008, 80);
    // A grade-2005 student graduates in 2009 by the grade+4 rule, so these rows stay outside the
    // grade-2004 class.
    in.student("200501", 2005);
    in.row("200501", 2006, 80);
    in.row("200501", 2008, 80);
    // A woman of another nation: 25 + 20 = 45.00.
    in.student("200411", 2004, QStringLiteral("本科"), QStringLiteral("女"),
               QStringLiteral("回族"));
    in.row("200411", 2007, 50);
    in.row("200411", 2008, 40);
    return in.error();
}

QString InsertPassingClass(QSqlDatabase db, int grade, int students, int passing)
{
    Inserter in(db);
    for (int i = 0; i < students; ++i) {
        // Numbers are the grade and a three-digit index from 1: grade 2010 and i 0 give 2010001.
        const QString xh = QStringLiteral("%1%2").arg(grade).arg(i + 1, 3, 10, QLatin1Char('0'));
        in.student(xh, grade);
        // 60 + 60 or 50 + 50, spread a little.
        const double total = (i < passing ? 60 : 50) + i % 5;
        // Both rows carry the same total, 60 to 64 for the first `passing` students and 50 to 54
        // after them, so i 7 below passing gives 62.
        in.row(xh, grade + 1, total);
        in.row(xh, grade + 4, total);
    }
    return in.error();
}

QString InsertYearTotals(QSqlDatabase db, int grade,
                         const QList<std::pair<QString, QList<double>>>& students)
{
    Inserter in(db);
    for (const auto& [xh, totals] : students) {
        in.student(xh, grade);
        // The k-th total goes to school year grade+1+k: four totals for grade 2004 fill 2005 to
        // 2008.
        for (qsizetype k = 0; k < totals.size(); ++k)
            in.row(xh, grade + 1 + int(k), totals[k]);
    }
    return in.error();
}
