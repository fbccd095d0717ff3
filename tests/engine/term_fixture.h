/*
 * Fills a database in one transaction with course weights, students, PE classes, roster rows and
 * fitness rows, all derived from loop indices so the same arguments give the same data. Build()
 * writes each table in turn through a prepared query, and run() binds values by position and
 * executes it; any failure stops Build() and leaves the error text. Students are split into
 * classes of classSize in order, and each class takes the next entry of kKinds and a teacher
 * chosen by class number.
 */
#pragma once

// A term's master data and saved roster written straight into a database, for the generation
// tests and the benchmark: course weights, students, PE classes of every kind and roster rows.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace TermFixture {

// Course categories: (ID, NR, Mark, NJBZ, BZ).
struct Category
{
    int id;
    const char* name;
    const char* mark;
    const char* njbz;
    double bz;
};
// Each entry becomes a BZB row with NR from `name`, Mark from `mark`, NJBZ from `njbz` and BZ from
// `bz`; the class kinds below refer to these IDs.
inline const Category kCategories[] = {
    {203001, "体标测验", "2", "1A", 0.3}, {203002, "出勤与表现", "3", "1A", 0.2},
    {203003, "体标测验", "2", "1B", 0.2}, {203004, "出勤与表现", "3", "1B", 0.2},
    {203005, "篮球", "1", "1A", 0.3},     {203006, "排球", "1", "1A", 0.3},
    {203013, "体标测验", "2", "34", 0.5}, {203014, "出勤与表现", "3", "34", 1.0},
    {203015, "体标测验", "2", "C", 0.5},  {203016, "出勤与表现", "3", "C", 0.2},
    {203017, "体标测验", "2", "X", 0.5},  {203018, "出勤与表现", "3", "X", 0.2},
    {203019, "体标测验", "2", "B", 0.5},  {203020, "出勤与表现", "3", "B", 0.2},
    {203021, "保健体育", "1", "B", 0.3},  {203022, "重修体育", "1", "C", 0.3},
    {203023, "健美操", "1", "X", 0.3},
};

// The kinds of PE class: course keys and names, the roster's category and grade mark.
struct ClassKind
{
    const char* keys;
    const char* names;
    int category;
    const char* njbz;
};
// The `keys` and `names` of each entry are semicolon-terminated lists of the same courses in the
// same order, and `category` is the ID in kCategories with the same NJBZ.
inline const ClassKind kKinds[] = {
    {"203005;203001;203002;", "篮球;体标测验;出勤与表现;", 203002, "1A"},
    {"203005;203006;203001;203002;", "篮球;排球;体标测验;出勤与表现;", 203002, "1A"},
    {"203014;", "出勤与表现;", 203014, "34"},
    {"203022;203015;203016;", "重修体育;体标测验;出勤与表现;", 203016, "C"},
    {"203023;203017;203018;", "健美操;体标测验;出勤与表现;", 203018, "X"},
    {"203021;203019;203020;", "保健体育;体标测验;出勤与表现;", 203020, "B"},
    {"203006;203003;203004;", "排球;体标测验;出勤与表现;", 203004, "1B"},
};

// Binds values by position to a query that is already prepared and executes it; on failure it
// writes the driver's error text to *error, which must not be null.
inline bool run(QSqlQuery& q, const QVariantList& values, QString* error)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

inline QString studentId(int i)
{
    // Gives nine characters for indices up to 99999: 42 gives "202600042".
    return QStringLiteral("2026%1").arg(i, 5, 10, QLatin1Char('0'));
}

inline int teacherOf(int classNo, int teachers)
{
    // Teachers rotate by class number starting at 102001: with 3 teachers, class 5 gets 102003.
    // `teachers` must not be zero.
    return 102001 + classNo % teachers;
}

inline QVariant sexOf(int i)
{
    // Students with i % 97 == 50 get a null string for sex; the others alternate, with odd i 女 and
    // even i 男.
    if (i % 97 == 50)
        return QVariant(QMetaType(QMetaType::QString)); // neither
    return i % 2 ? QStringLiteral("女") : QStringLiteral("男");
}

// Weights, `students` students, classes of `classSize` of every kind in turn, a saved roster of
// term 202609 (every student placed once, every 50th a second time in his class) keyed by each
// class's teacher; every 10th student already has a fitness row of 2027 of another teacher.
inline bool Build(QSqlDatabase db, int students, int classSize, int teachers, QString* error,
                  bool roster = true)
{
    const QString term = QStringLiteral("202609");
    const int year = 2027;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery w(db);
    w.prepare(QStringLiteral("INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES (?, ?, ?, "
                             "?, ?, ?, ?)"));
    for (const Category& c : kCategories) {
        if (!run(w,
                 {c.id, QStringLiteral("基础课"), QString::fromUtf8(c.name), c.bz,
                  QStringLiteral("1-4年级"), QString::fromLatin1(c.mark),
                  QString::fromLatin1(c.njbz)},
                 error))
            return false;
    }
    QSqlQuery s(db);
    s.prepare(QStringLiteral("INSERT INTO XSB (ID, XM, XB, NJ, BJ) VALUES (?, ?, ?, 2026, ?)"));
    for (int i = 1; i <= students; ++i) {
        // Each student with i % 101 == 7 gets a name with an apostrophe, numbered by i % 1000; the
        // roster loop repeats the same rule so the names match.
        const QString name = i % 101 == 7 ? QStringLiteral("O'Neil%1").arg(i % 1000)
                                          : QStringLiteral("学生%1").arg(i);
        if (!run(s, {studentId(i), name, sexOf(i), QStringLiteral("班%1").arg((i - 1) / classSize)},
                 error))
            return false;
    }
    // Rounds up so that a partial last class still exists: 25 students in classes of 10 give 3
    // classes.
    const int classes = (students + classSize - 1) / classSize;
    QSqlQuery c(db);
    c.prepare(QStringLiteral("INSERT INTO XZBB (ID, MC, JSID, JSXM, KCID, KC, XN, XQ) VALUES (?, "
                             "?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery h(db);
    h.prepare(QStringLiteral("INSERT INTO HMCB (ID, XH, XSXM, XZBID, XZBMC, KCBZID, KCMC, XQ, XN, "
                             "JSID, JSXM, LBID, NJBZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?)"));
    // Holds one serial per teacher, shared by all classes of that teacher, so roster keys stay
    // distinct when a teacher has several classes.
    QHash<int, int> serials;
    for (int k = 0; k < classes; ++k) {
        const ClassKind& kind = kKinds[k % std::size(kKinds)];
        const int teacher = teacherOf(k, teachers);
        // The class ID embeds the teacher: teacher 102003 and class 5 give 1020030006.
        const qint64 id = qint64(teacher) * 10000 + k + 1;
        const QString mc = QStringLiteral("班%1").arg(k);
        if (!run(c,
                 {id, mc, teacher, QStringLiteral("教师%1").arg(teacher % 100),
                  QString::fromUtf8(kind.keys), QString::fromUtf8(kind.names), year, term.toInt()},
                 error))
            return false;
        // With roster false the classes are written but get no roster rows.
        if (!roster)
            continue;
        for (int i = k * classSize + 1; i <= std::min(students, (k + 1) * classSize); ++i) {
            // Students with i % 50 == 3 get two rows in their own class, each with its own key.
            for (int copy = 0; copy < (i % 50 == 3 ? 2 : 1); ++copy) {
                const QString key = QStringLiteral("%1.%2.%3")
                                        .arg(teacher)
                                        .arg(term)
                                        .arg(++serials[teacher], 4, 10, QLatin1Char('0'));
                const QString name = i % 101 == 7 ? QStringLiteral("O'Neil%1").arg(i % 1000)
                                                  : QStringLiteral("学生%1").arg(i);
                if (!run(h,
                         {key, studentId(i), name, id, mc, QString::fromUtf8(kind.keys),
                          QString::fromUtf8(kind.names), term.toInt(), year, teacher,
                          QStringLiteral("教师%1").arg(teacher % 100), kind.category,
                          QString::fromLatin1(kind.njbz)},
                         error))
                    return false;
            }
        }
    }
    // Fitness rows of the year from another teacher (and another term of the year).
    QSqlQuery f(db);
    f.prepare(QStringLiteral("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XQ, XN) VALUES (?, ?, ?, ?, "
                             "?, ?, ?)"));
    int n = 0;
    // Every 10th student gets one row from teacher 109999; multiples of 20 go to term 202703 and
    // the rest to 202609, while n numbers the IDs across both terms.
    for (int i = 10; i <= students; i += 10) {
        const bool otherTerm = i % 20 == 0;
        if (!run(f,
                 {QStringLiteral("109999.%1.%2")
                      .arg(otherTerm ? 202703 : 202609)
                      .arg(++n, 4, 10, QLatin1Char('0')),
                  studentId(i), QStringLiteral("旧名%1").arg(i), sexOf(i), 109999,
                  otherTerm ? 202703 : 202609, year},
                 error))
            return false;
    }
    // The rows become visible only when every insert has succeeded and this commit works.
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace TermFixture
