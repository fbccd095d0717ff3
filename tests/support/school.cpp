/*
 * Fills a database with a generated school for the statistics benchmarks. InsertSchool first calls
 * InsertScoreYear, then in one transaction writes students to XSB, two daily rows each to RCCJB
 * and one attendance row each to BXCQCJB. InsertEarlierYears writes three earlier years of CJB
 * rows in its own transaction. insertAll prepares one INSERT with a placeholder per field and
 * passes the query to a callback that binds and executes each row, so a failed row ends the
 * callback and the transaction is rolled back. Draws come from a seeded QRandomGenerator, so one
 * seed gives the same data each run.
 */
#include "school.h"

#include "support/score_year.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const char* const kColleges[][3] = {
    {"文学院", "中文系", "汉语言文学"},         {"外国语学院", "英语系", "英语"},
    {"理学院", "数学系", "数学与应用数学"},     {"物理学院", "物理系", "应用物理学"},
    {"工学院", "计算机系", "计算机科学与技术"}, {"土木学院", "土木系", "土木工程"},
};

// rows runs only when the prepare succeeded and must bind its values in the order of fields.
bool insertAll(QSqlDatabase db, const QString& table, const QStringList& fields,
               const std::function<bool(QSqlQuery&)>& rows)
{
    QStringList marks;
    for (qsizetype i = 0; i < fields.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(db);
    return q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, fields.join(u','), marks.join(u','))) &&
           rows(q);
}

} // namespace

bool InsertSchool(QSqlDatabase db, int year, int students, quint32 seed)
{
    if (!InsertScoreYear(db, year, students, seed))
        return false;
    // Seeded with seed + 1, not the seed passed to InsertScoreYear.
    QRandomGenerator r(seed + 1);
    const int term = year * 100 + 9;
    if (!db.transaction())
        return false;
    const auto xh = [year](int i) {
        // Year plus a six-digit zero-padded index: year 2008 and i 42 give 2008000042.
        return QStringLiteral("%1%2").arg(year).arg(i, 6, 10, QLatin1Char('0'));
    };
    // Keys as unique as the program's, short enough for ID varchar(18) at 40,000 students.
    const auto key = [term](int teacher, int serial) {
        // Teacher 102003, term 200809 and serial 17 give 3.200809.000017, 15 characters; any
        // serial below 1,000,000 keeps that length.
        return QStringLiteral("%1.%2.%3")
            .arg(teacher % 100)
            .arg(term)
            .arg(serial, 6, 10, QLatin1Char('0'));
    };
    const auto exec = [&](QSqlQuery& q, const QVariantList& values) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    };
    // A null of type Double, bound where a mark is not typed so that the column gets NULL.
    const QVariant none(QMetaType(QMetaType::Double));
    bool ok =
        insertAll(db, QStringLiteral("XSB"),
                  {"ID", "XM", "XB", "MZ", "BZK", "XY", "X", "ZY", "NJ", "BJ"}, [&](QSqlQuery& q) {
                      for (int i = 0; i < students; ++i) {
                          const int klass = i % 60; // 15 classes per grade
                          // Classes 0 to 14 are grade year-1 and classes 45 to 59 grade year-4, 15
                          // to a grade.
                          const int grade = year - 1 - klass / 15;
                          const auto& c = kColleges[klass % 6];
                          if (!exec(q, {xh(i), QStringLiteral("学生%1").arg(i),
                                        i % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                                        i % 25 ? QStringLiteral("汉族") : QStringLiteral("回族"),
                                        klass % 5 ? QStringLiteral("本科") : QStringLiteral("专科"),
                                        QString::fromUtf8(c[0]), QString::fromUtf8(c[1]),
                                        QString::fromUtf8(c[2]), grade,
                                        QStringLiteral("%1%2班").arg(grade).arg(klass + 1)}))
                              return false;
                      }
                      return true;
                  });
    ok =
        ok &&
        insertAll(
            db, QStringLiteral("RCCJB"),
            {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "XZBMC", "NJBZ", "KCMC", "CJ", "DF", "XQ",
             "XN"},
            [&](QSqlQuery& q) {
                for (int i = 0; i < students; ++i) {
                    const int teacher = 102001 + i % 4;
                    for (int course = 0; course < 2; ++course) {
                        // Some marks not typed yet, some 0, the rest 40 to 100.
                        const int roll = int(r.bounded(100));
                        const QVariant cj = roll < 4   ? none
                                            : roll < 7 ? QVariant(0.0)
                                                       : QVariant(double(r.bounded(40, 101)));
                        // DF is CJ times 0.3 for the first course and 0.2 for the second; a NULL
                        // mark converts to 0, giving DF 0.
                        const double weight = course == 0 ? 0.3 : 0.2;
                        // Serial i*2+course keeps a student's two rows apart: i 5 gives serials 10
                        // and 11.
                        if (!exec(q, {key(teacher, i * 2 + course), xh(i),
                                      QStringLiteral("学生%1").arg(i),
                                      i % 2 ? QStringLiteral("女") : QStringLiteral("男"), teacher,
                                      203001 + course, QStringLiteral("篮球%1班").arg(i % 12 + 1),
                                      QStringLiteral("1A"),
                                      course == 0 ? QStringLiteral("篮球") : QStringLiteral("田径"),
                                      cj, cj.toDouble() * weight, term, year}))
                            return false;
                    }
                }
                return true;
            });
    ok = ok &&
         insertAll(db, QStringLiteral("BXCQCJB"),
                   {"ID", "XH", "XSXM", "XB", "JSID", "LBID", "NJBZ", "XZBMC", "CJ", "JF", "BZ",
                    "DF", "XQ", "XN"},
                   [&](QSqlQuery& q) {
                       for (int i = 0; i < students; ++i) {
                           const int teacher = 102001 + i % 4;
                           // About one student in six gets a JF from 1 to 8 and the rest get 0; DF
                           // is (100 - JF) * 0.2, so JF 5 gives 19.
                           const double jf = r.bounded(6) == 0 ? double(r.bounded(1, 9)) : 0;
                           if (!exec(q, {key(teacher, i), xh(i), QStringLiteral("学生%1").arg(i),
                                         i % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                                         teacher, 203009, QStringLiteral("1A"),
                                         QStringLiteral("篮球%1班").arg(i % 12 + 1), 100.0, jf, 0.2,
                                         (100 - jf) * 0.2, term, year}))
                               return false;
                       }
                       return true;
                   });
    // A failure in any of the three inserts rolls all three back; InsertScoreYear ran before this
    // transaction began.
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

bool InsertEarlierYears(QSqlDatabase db, int year, int students, quint32 seed)
{
    QRandomGenerator r(seed);
    if (!db.transaction())
        return false;
    const QVariant none(QMetaType(QMetaType::Double));
    const bool ok =
        insertAll(db, QStringLiteral("CJB"),
                  {"ID", "XH", "XSXM", "XB", "JSID", "XZBMC", "NJBZ", "XN", "XQ", "MS", "BZ",
                   "TBDF", "ZF", "DJ"},
                  [&](QSqlQuery& q) {
                      // School years year-3 to year-1, and only indices with i % 60 of 45 or more,
                      // the classes of grade year-4.
                      for (int xn = year - 3; xn < year; ++xn) {
                          for (int i = 0; i < students; ++i) {
                              if (i % 60 < 45)
                                  continue; // not the graduating grade
                              const int teacher = 102001 + i % 4;
                              // A few rows never scored; the rest 35 to 98 with two decimals.
                              const bool unscored = r.bounded(25) == 0;
                              // One row in 25 is unscored, leaving TBDF and ZF NULL and DJ empty;
                              // the rest are 35 plus 0 to 6299 hundredths, 35.00 to 97.99.
                              const double zf = unscored ? 0 : 35 + r.bounded(6300) / 100.0;
                              // Thresholds 60, 80 and 90 choose among four labels; 75.50 takes the
                              // second.
                              const QString dj = unscored  ? QString()
                                                 : zf < 60 ? QStringLiteral("不及格")
                                                 : zf < 80 ? QStringLiteral("及格")
                                                 : zf < 90 ? QStringLiteral("良好")
                                                           : QStringLiteral("优秀");
                              // A key joins the full teacher number, the school year and a
                              // five-digit index: teacher 102002, xn 2006 and i 45 give
                              // 102002.2006.00045. NJBZ is the offset of xn from year-4 followed
                              // by A for offsets 1 and 2, then the fixed 34; with year 2008, xn
                              // 2005 gives 1A and xn 2007 gives 34. TBDF is ZF times 0.3, the
                              // value bound to BZ.
                              const QVariantList row = {
                                  QStringLiteral("%1.%2.%3")
                                      .arg(teacher)
                                      .arg(xn)
                                      .arg(i, 5, 10, QLatin1Char('0')),
                                  QStringLiteral("%1%2").arg(year).arg(i, 6, 10, QLatin1Char('0')),
                                  QStringLiteral("学生%1").arg(i),
                                  i % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                                  teacher,
                                  QStringLiteral("篮球%1班").arg(i % 12 + 1),
                                  xn - (year - 4) <= 2 ? QStringLiteral("%1A").arg(xn - (year - 4))
                                                       : QStringLiteral("34"),
                                  xn,
                                  (xn - 1) * 100 + 9,
                                  QStringLiteral("否"),
                                  0.3,
                                  unscored ? none : QVariant(zf * 0.3),
                                  unscored ? none : QVariant(zf),
                                  dj};
                              for (const QVariant& v : row)
                                  q.addBindValue(v);
                              if (!q.exec())
                                  return false;
                          }
                      }
                      return true;
                  });
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}
