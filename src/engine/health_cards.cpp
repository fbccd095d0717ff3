/*
 * Loads health-card data: the student header from XSB and, per study year 1 to 7, the first rated
 * CJB row the operator may see. forGrade selects students with one statement over the window's
 * condition, then reads all their year rows in a second; forStudents does both steps in chunks of
 * kChunk numbers. Both build the cards in order first, keep an id-to-position index, and let
 * readYears fill the years from rows ordered by XH, XN and ID. FourYearGraduationScore works on a
 * finished card.
 */
#include "health_cards.h"

#include "core/busy_work.h"
#include "core/exact_decimal.h"
#include "data/query_rows.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kStudentColumns = QStringLiteral(
    "B.ID, B.XM, B.XB, B.MZ, B.CSNR, B.XY, B.ZY, B.X, B.BJ, B.SF, B.DQ, B.XF, B.IC, B.BZK, B.NJ");

// Parameters per statement when students are listed by number: far below both engines' limits.
constexpr qsizetype kChunk = 500;

// Positions follow kStudentColumns: the first fourteen are read as text and the fifteenth, NJ, as
// a number, so that list and this one change together.
CardStudent studentAt(const QSqlQuery& q)
{
    CardStudent s;
    QString* texts[] = {&s.id, &s.xm, &s.xb, &s.mz, &s.csnr, &s.xy, &s.zy,
                        &s.x,  &s.bj, &s.sf, &s.dq, &s.xf,   &s.ic, &s.bzk};
    for (int i = 0; i < 14; ++i)
        *texts[i] = q.value(i).toString();
    s.nj = q.value(14).toInt();
    return s;
}

bool run(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = DriverMessage(q.lastError());
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = DriverMessage(q.lastError());
        return false;
    }
    return true;
}

// Example: marks(3) is "?, ?, ?"; marks(0) is empty.
QString marks(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

const QString kShown = QStringLiteral("SHOWN_TO_OPERATOR");

// Reads rows of CJB (alias Y, with JSXM and whether the operator may see the row) ordered by
// XH, XN, ID into the cards of their students: the first shown row by ID of each study year;
// a row he may not see marks its year withheld.
bool readYears(QSqlQuery& q, int grade, QList<HealthCard>& cards,
               const QHash<QString, qsizetype>& index, QString* error)
{
    // Columns are found by name because Y.* makes their positions depend on CJB's layout.
    const int xh = q.record().indexOf(QStringLiteral("XH"));
    const int xn = q.record().indexOf(QStringLiteral("XN"));
    const int shown = q.record().indexOf(kShown);
    return ReadAllRows(
        q,
        [&] {
            BusyWork::tick();
            const auto it = index.constFind(q.value(xh).toString());
            // The study year is XN minus the grade, so with grade 2020 a row of XN 2023 is year 3.
            // Unknown numbers and years outside 1..7 are ignored. A withheld row marks its year
            // even when a shown row of that year fills the slot.
            const int year = q.value(xn).toInt() - grade;
            if (it == index.constEnd() || year < 1 || year > 7)
                return;
            HealthCard& card = cards[*it];
            if (q.value(shown).toInt() == 0) {
                card.withheld[size_t(year - 1)] = true;
                return;
            }
            std::optional<QSqlRecord>& slot = card.years[size_t(year - 1)];
            if (!slot) {
                QSqlRecord row = q.record();
                // The marker column is removed, so the stored record holds CJB's columns and JSXM
                // only; since rows come by XN then ID, the slot keeps the smallest shown ID.
                row.remove(shown);
                slot = row;
            }
        },
        error);
}

// The rated rows of study years 1..7 of every teacher, each telling whether the operator may
// see it; its values: the operator's, then the grade twice.
QString yearRowsHead(const OperatorCondition& op)
{
    // JSB left-joined: a row whose teacher is gone still prints, with an empty signature.
    const QString shown = op.scope() == OperatorScope::Own
                              ? QStringLiteral("CASE WHEN Y.JSID = ? THEN 1 ELSE 0 END")
                              : QStringLiteral("1");
    // The operator's condition appears only inside the CASE, not in WHERE, so another teacher's
    // rows come back flagged 0 and become withheld years; XN > grade and XN <= grade + 7 bound
    // years 1 to 7.
    return QStringLiteral("SELECT Y.*, T.XM AS JSXM, ") + shown + QStringLiteral(" AS ") + kShown +
           QStringLiteral(" FROM CJB Y LEFT JOIN JSB T ON T.ID = Y.JSID "
                          "WHERE Y.XN > ? AND Y.XN <= ? AND Y.DJ <> ''");
}

} // namespace

// Example: ZF 70, 80, no year-3 row and 90 give (70 + 80 + 0 + 3 × 90) / 6 = 70.00, banded 及格.
GraduationScore FourYearGraduationScore(const HealthCard& card)
{
    // A score without a year the operator may not see would be wrong, not partial.
    if (card.withheld[0] || card.withheld[1] || card.withheld[2])
        return {};
    const auto millionths = [&card](int k) -> std::optional<qint64> {
        const std::optional<QSqlRecord>& row = card.years[size_t(k)];
        return row ? DecimalMillionths(row->value(QStringLiteral("ZF")).toDouble()) : 0;
    };
    const std::optional<qint64> last = millionths(3);
    // Year 4 is not tested for withholding above, but a withheld fourth year without a shown row
    // leaves its slot empty, counts 0 and also ends here with an empty score.
    if (!last || *last <= 0)
        return {};
    // ((A + B + C) / 3) * 0.5 + D * 0.5 is (A + B + C + 3D) / 6.
    qint64 sum = 3 * *last;
    for (int k = 0; k < 3; ++k) {
        const std::optional<qint64> total = millionths(k);
        if (!total)
            return {};
        sum += *total;
    }
    const ExactDecimal cj(sum, 6);
    // Banded as printed.
    const qint64 hundredths = cj.scaled(2, HalfRule::Up);
    QString rating;
    if (hundredths < 6000)
        rating = QStringLiteral("不及格");
    else if (hundredths < 8000)
        rating = QStringLiteral("及格");
    else if (hundredths < 9000)
        rating = QStringLiteral("良好");
    else
        rating = QStringLiteral("优秀");
    return {cj.text(2, HalfRule::Up), rating};
}

std::optional<QList<HealthCard>> HealthCards::forGrade(QSqlDatabase db, int grade,
                                                       const QString& condition,
                                                       const QVariantList& values,
                                                       const OperatorCondition& op, QString* error)
{
    QList<HealthCard> cards;
    if (!op.hasStatement())
        return cards;
    const QString opA = op.text(QStringLiteral("A"));
    const QString matching =
        QStringLiteral("FROM CJB A JOIN XSB B ON A.XH = B.ID WHERE B.NJ = ? AND A.DJ <> ''") + opA +
        condition;
    QVariantList matchingValues{grade};
    matchingValues += op.bindValues();
    matchingValues += values;

    QHash<QString, qsizetype> index;
    {
        QSqlQuery q(db);
        // DISTINCT keeps a student with several matching rows to one card.
        if (!run(q,
                 QStringLiteral("SELECT DISTINCT ") + kStudentColumns + u' ' + matching +
                     QStringLiteral(" ORDER BY B.ID"),
                 matchingValues, error))
            return std::nullopt;
        const bool complete = ReadAllRows(
            q,
            [&] {
                HealthCard card;
                card.student = studentAt(q);
                index.insert(card.student.id, cards.size());
                cards.append(std::move(card));
            },
            error);
        if (!complete)
            return std::nullopt;
    }
    // With no student, no year statement is run.
    if (cards.isEmpty())
        return cards;

    // The year rows of exactly those students, in one statement; the list's conditions pick
    // the students, not their other years.
    QVariantList yearValues = op.bindValues();
    // Values follow the text: the operator's for the CASE, grade and grade + 7, then the
    // subquery's grade, operator values and condition values.
    yearValues << grade << grade + 7;
    yearValues += matchingValues;
    QSqlQuery q(db);
    if (!run(q,
             yearRowsHead(op) + QStringLiteral(" AND Y.XH IN (SELECT A.XH ") + matching +
                 QStringLiteral(") ORDER BY Y.XH, Y.XN, Y.ID"),
             yearValues, error))
        return std::nullopt;
    if (!readYears(q, grade, cards, index, error))
        return std::nullopt;
    return cards;
}

std::optional<QList<HealthCard>> HealthCards::forStudents(QSqlDatabase db, int grade,
                                                          const QStringList& studentIds,
                                                          const OperatorCondition& op,
                                                          QString* error)
{
    QList<HealthCard> cards;
    if (!op.hasStatement())
        return cards;
    // Duplicates are dropped at their later positions, so cards follow the given order with each
    // student once.
    QStringList ids;
    QSet<QString> seen;
    for (const QString& id : studentIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }

    QHash<QString, CardStudent> students;
    // Each statement binds at most kChunk numbers; a failing chunk returns nullopt and the chunks
    // already read are discarded.
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QStringList part = ids.mid(from, kChunk);
        QSqlQuery q(db);
        if (!run(q,
                 QStringLiteral("SELECT ") + kStudentColumns +
                     QStringLiteral(" FROM XSB B WHERE B.ID IN (") + marks(part.size()) + u')',
                 QVariantList(part.cbegin(), part.cend()), error))
            return std::nullopt;
        if (!ReadAllRows(
                q, [&] { students.insert(q.value(0).toString(), studentAt(q)); }, error))
            return std::nullopt;
    }
    // A number without an XSB row gets no card and no index entry, so any year rows for it are
    // skipped by readYears.
    QHash<QString, qsizetype> index;
    for (const QString& id : std::as_const(ids)) {
        const auto it = students.constFind(id);
        if (it == students.constEnd())
            continue;
        index.insert(id, cards.size());
        HealthCard card;
        card.student = *it;
        cards.append(std::move(card));
    }

    // The index's key order is arbitrary; readYears places rows through the index, so that order
    // does not affect the cards.
    const QStringList found(index.keyBegin(), index.keyEnd());
    for (qsizetype from = 0; from < found.size(); from += kChunk) {
        const QStringList part = found.mid(from, kChunk);
        QVariantList values = op.bindValues();
        // Only rows of students whose XSB grade equals `grade` come back; values are the
        // operator's, the two year bounds, that grade, then the chunk's numbers.
        values << grade << grade + 7 << grade;
        for (const QString& id : part)
            values.append(id);
        QSqlQuery q(db);
        if (!run(q,
                 yearRowsHead(op) +
                     QStringLiteral(" AND Y.XH IN (SELECT B.ID FROM XSB B WHERE B.NJ = ? AND "
                                    "B.ID IN (") +
                     marks(part.size()) + QStringLiteral(")) ORDER BY Y.XH, Y.XN, Y.ID"),
                 values, error))
            return std::nullopt;
        if (!readYears(q, grade, cards, index, error))
            return std::nullopt;
    }
    return cards;
}
