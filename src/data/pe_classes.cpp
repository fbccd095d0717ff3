/*
 * Adds PE classes to XZBB, replaces their course lists and lists them, each through a Dataset on
 * the given connection. Category keys are turned into positions among the course categories read
 * from the database and handed to the course chooser; a refusal from the chooser stops the change.
 * Each change is posted and then written with a batch update, and the written row is read back
 * into the outcome.
 */
#include "pe_classes.h"

#include "data/course_rules.h"
#include "data/dataset.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// NULL becomes empty text; any other value is converted and trimmed.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

PEClassRow rowOf(const Dataset& ds, int r)
{
    const auto v = [&](const char16_t* f) { return ds.value(r, ds.fieldIndex(f)); };
    // Fields are read by name in the struct's order, so KCID and KC fill courseKeys and
    // courseNames before XQ and XN fill term and year.
    return {v(u"ID").toLongLong(), text(v(u"MC")), text(v(u"JSID")), text(v(u"JSXM")),
            text(v(u"KCID")),      text(v(u"KC")), text(v(u"XQ")),   text(v(u"XN"))};
}

// The chooser's result for categories given by key, in that order.
bool chooseByKeys(QSqlDatabase db, const QList<qint64>& keys, CourseChoice& choice,
                  PEClassOutcome& outcome)
{
    std::vector<CourseCategory> all;
    QString error;
    if (!ReadCourseCategories(db, all, &error)) {
        outcome.refusal = error;
        return false;
    }
    QList<int> selected;
    // Each key must name a category that was read. Positions keep the given order, so keys 7 then
    // 3 give the position of 7 first.
    for (qint64 key : keys) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const CourseCategory& c) { return c.id == key; });
        if (found == all.end()) {
            outcome.refusal = QStringLiteral("课程比重索引号有误: ") + QString::number(key);
            return false;
        }
        selected << int(found - all.begin());
    }
    choice = ChooseCourses(all, selected);
    if (choice.onlyAttendance)
        outcome.info = Grade34Text();
    // Success is exactly an empty refusal from the chooser.
    outcome.refusal = CourseChoiceRefusal(choice);
    return outcome.refusal.isEmpty();
}

bool write(Dataset& ds, PEClassOutcome& outcome)
{
    // A failed post reports lastError. A failed batch update with no lastError reports the batch
    // error instead.
    if (!ds.post() || !ds.updateBatch()) {
        outcome.refusal = QStringLiteral("更新数据失败\r\n") +
                          (ds.lastError().isEmpty() ? ds.batchError().message : ds.lastError());
        return false;
    }
    // AddPEClass and SetPEClassCourses ignore the return value and hand back the outcome, whose
    // row is set only here.
    outcome.row = rowOf(ds, ds.currentRow());
    return true;
}
} // namespace

QString PEClassLine(const PEClassRow& r)
{
    return QStringLiteral("class ID=%1 MC=%2 JSID=%3 JSXM=%4 XQ=%5 XN=%6 KCID=%7 KC=%8")
        .arg(r.id)
        .arg(r.name, r.teacher, r.teacherName, r.term, r.year, r.courseKeys, r.courseNames);
}

PEClassOutcome AddPEClass(QSqlDatabase db, const Dialect& dialect, const QString& teacher,
                          const QString& name, const QString& term, const QList<qint64>& categories)
{
    PEClassOutcome outcome;
    const std::optional<int> year = SchoolYearOfTerm(term);
    if (!year) {
        outcome.refusal = TermRefusalText();
        return outcome;
    }
    bool numeric = false;
    const qint64 teacherNo = teacher.trimmed().toLongLong(&numeric);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT XM FROM JSB WHERE ID = ?"));
    q.addBindValue(numeric ? QVariant(teacherNo) : QVariant(-1));
    // A non-numeric teacher binds -1, but the query never runs, because the test on numeric comes
    // first.
    if (!numeric || !q.exec() || !q.next()) {
        outcome.refusal = QStringLiteral("教师编号不存在: ") + teacher;
        return outcome;
    }
    const QString teacherName = text(q.value(0));
    // A statement left open keeps SQLite's read lock: the write below could not wait for
    // another program then.
    q.finish();
    CourseChoice choice;
    // Without categories the chooser is not run, and KCID and KC stay unset on the new row.
    if (!categories.isEmpty() && !chooseByKeys(db, categories, choice, outcome))
        return outcome;

    Dataset ds;
    ds.setConnection(db, &dialect);
    ds.setSql(QStringLiteral("Select * from XZBB where JSID=? order by ID"), {teacherNo});
    if (!ds.open()) {
        outcome.refusal = ds.lastError();
        return outcome;
    }
    // The key is asked of NextPEClassKey with the teacher's classes open in ds; on failure it
    // leaves its reason in the refusal.
    const std::optional<qint64> key =
        NextPEClassKey(ds, db, QString::number(teacherNo), &outcome.refusal);
    if (!key)
        return outcome;
    const bool ok =
        ds.append() && ds.setFieldValue(u"ID", *key) && ds.setFieldValue(u"JSID", teacherNo) &&
        ds.setFieldValue(u"JSXM", teacherName) && ds.setFieldValue(u"MC", name) &&
        ds.setFieldValue(u"XQ", term.toInt()) && ds.setFieldValue(u"XN", *year) &&
        (categories.isEmpty() ||
         (ds.setFieldValue(u"KCID", choice.keys) && ds.setFieldValue(u"KC", choice.names)));
    if (!ok) {
        outcome.refusal = ds.lastError();
        return outcome;
    }
    write(ds, outcome);
    return outcome;
}

PEClassOutcome SetPEClassCourses(QSqlDatabase db, const Dialect& dialect, qint64 classId,
                                 const QList<qint64>& categories)
{
    PEClassOutcome outcome;
    CourseChoice choice;
    if (!chooseByKeys(db, categories, choice, outcome))
        return outcome;
    Dataset ds;
    ds.setConnection(db, &dialect);
    ds.setSql(QStringLiteral("Select * from XZBB where ID=? order by ID"), {classId});
    if (!ds.open()) {
        outcome.refusal = ds.lastError();
        return outcome;
    }
    // A query that opens but finds no row means the class does not exist; it is not a database
    // error.
    if (ds.isEmpty()) {
        outcome.refusal = QStringLiteral("体育部班级不存在: ") + QString::number(classId);
        return outcome;
    }
    if (!ds.first() || !ds.edit() || !ds.setFieldValue(u"KCID", choice.keys) ||
        !ds.setFieldValue(u"KC", choice.names)) {
        outcome.refusal = ds.lastError();
        return outcome;
    }
    write(ds, outcome);
    return outcome;
}

bool ListPEClasses(QSqlDatabase db, const Dialect& dialect, const QString& teacher,
                   const QString& term, QList<PEClassRow>& out, QString* error)
{
    // "where 1=1" lets each filter be appended with " and"; with neither filter, every class is
    // listed.
    QString sql = QStringLiteral("Select * from XZBB where 1=1");
    QVariantList binds;
    if (!teacher.isEmpty()) {
        sql += QStringLiteral(" and JSID=?");
        // A teacher that is not a number converts to 0.
        binds << teacher.toLongLong();
    }
    if (!term.isEmpty()) {
        sql += QStringLiteral(" and XQ=?");
        binds << term.toInt();
    }
    Dataset ds;
    ds.setConnection(db, &dialect);
    ds.setSql(sql + QStringLiteral(" order by ID"), binds);
    if (!ds.open()) {
        if (error)
            *error = ds.lastError();
        return false;
    }
    // out is cleared only after the query opened, so a failure leaves it as it was.
    out.clear();
    for (int r = 0; r < ds.rowCount(); ++r)
        out << rowOf(ds, r);
    return true;
}
