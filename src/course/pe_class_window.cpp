/*
 * Manages the PE department's class rows as a TFStdGrid window whose SQL PEClassRowsSql builds
 * from the current operator's role, name and id. The 本科/专科 radio buttons and the current year pick
 * the query for class names, and every rebuild replaces the grid's columns so the MC pick list
 * follows. Field hooks derive XN from XQ and KC from KCID as values are entered. The KCID cell
 * button opens TFsetselkc to set both keys and names in one edit. mayConfirm checks every inserted
 * or modified row again, and nextKey and the Excel import both take keys from NextPEClassKey.
 */
#include "pe_class_window.h"

#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "course/course_chooser.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "window_kit/import_xls_window.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
GridColumn readOnly(GridColumn c)
{
    c.readOnly = true;
    return c;
}

// classNames only feeds the MC pick list. The read-only columns are filled by code rather than
// typed: JSID and JSXM from the operator, KC from KCID, and XN from XQ.
QList<GridColumn> columnsWith(const QStringList& classNames)
{
    GridColumn key = readOnly(MakeGridColumn("ID", "索引号", 100));
    key.footer = QStringLiteral("共0个");
    return {key,
            MakeGridColumn("MC", "班级名称", 140, GridEditor::PickList, classNames),
            readOnly(MakeGridColumn("JSID", "教师编号", 80)),
            readOnly(MakeGridColumn("JSXM", "教师姓名", 80)),
            MakeGridColumn("KCID", "课程比重索引号", 170, GridEditor::Button),
            readOnly(MakeGridColumn("KC", "课程", 200)),
            MakeGridColumn("XQ", "学期", 80, GridEditor::Number),
            readOnly(MakeGridColumn("XN", "学年", 60))};
}

// True only when the trimmed id parses as a whole number and is not -1. For example, ' 1024 '
// passes, while '-1', '' and 'admin' fail.
bool operatorHasNumber()
{
    bool ok = false;
    currentOperator().CurOperId.trimmed().toLongLong(&ok);
    return ok && currentOperator().CurOperId.trimmed() != u"-1";
}
} // namespace

TFStdGrid::Params TFxzbgl::makeParams(TFDM&)
{
    const CurrentOperator& op = currentOperator();
    Params p;
    p.objectName = QStringLiteral("TFxzbgl");
    p.caption = QStringLiteral("体育部班级管理");
    p.sql = PEClassRowsSql(op.CurOperRole, op.CurOperName, op.CurOperId);
    // The substitute query matches no row, so the grid still opens with XZBB's columns.
    if (p.sql.isEmpty()) // a position that sees no classes
        p.sql = QStringLiteral("Select * from XZBB where 1=0");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 103001;
    p.title = QStringLiteral("体育部班级表");
    // The id goes in untrimmed. For example, id 1024 gives 体育班级信息表_1024_ followed by the name.
    p.exchangeTitle = QStringLiteral("体育班级信息表_") + op.CurOperId + u'_' + op.CurOperName;
    // JSID is given as an integer parsed from the trimmed id. Without a numeric id, new rows get
    // no teacher defaults.
    if (operatorHasNumber()) {
        p.newRowValues = {{QStringLiteral("JSID"), op.CurOperId.trimmed().toLongLong()},
                          {QStringLiteral("JSXM"), op.CurOperName}};
    }
    // The pick list starts empty. The constructor's rebuildClassNames replaces these columns once
    // the radio buttons exist.
    p.columns = columnsWith({});
    return p;
}

TFxzbgl::TFxzbgl(TFDM& dm, QWidget* parent) : TFStdGrid(dm, makeParams(dm), parent)
{
    BOK->setObjectName(QStringLiteral("bok"));
    BCan->setObjectName(QStringLiteral("bcan"));
    DBG->setGroupSummary(QStringLiteral("小计0个班"));

    auto* levels = new QWidget(this);
    auto* row = new QHBoxLayout(levels);
    row->setContentsMargins(4, 0, 4, 0);
    RBK = new QRadioButton(QStringLiteral("本科"), levels);
    RBK->setObjectName(QStringLiteral("RBK"));
    RZK = new QRadioButton(QStringLiteral("专科"), levels);
    RZK->setObjectName(QStringLiteral("RZK"));
    // 专科 is checked at start, so the first class-name list is the 专科 one.
    RZK->setChecked(true);
    row->addWidget(RBK);
    row->addWidget(RZK);
    row->addStretch(1);
    // The base window's layout must be a QVBoxLayout, since static_cast does not check. Index 1
    // puts the radio row second in that layout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, levels);
    connect(RBK, &QRadioButton::clicked, this, &TFxzbgl::rebuildClassNames);
    connect(RZK, &QRadioButton::clicked, this, &TFxzbgl::rebuildClassNames);

    SpeedButton3 = addToolButton("SpeedButton3", QStringLiteral("导入Excel表"));
    connect(SpeedButton3, &QPushButton::clicked, this, &TFxzbgl::importExcel);
    // The field name is compared case-insensitively, so 'kcid' also opens the chooser.
    connect(DBG, &DataGrid::cellButtonClicked, this, [this](int row, const QString& field) {
        if (field.compare(u"KCID", Qt::CaseInsensitive) == 0)
            chooseCourses(row);
    });
    QP->setFieldHook(u"XQ", [this](Dataset& ds, int f) { onTermChanged(ds, f); });
    QP->setFieldHook(u"KCID", [this](Dataset& ds, int f) { onCourseKeysChanged(ds, f); });
    // The course list and the teachers (read at start-up; 确认 in their windows reads them again).
    for (Dataset* shared : {dm.BZB, dm.JSB}) {
        if (!shared->isOpen())
            shared->open();
    }
    // After 确认, the shared XZBB copy is reopened unless it holds pending changes.
    connect(this, &TFStdGrid::confirmed, this, [&dm] {
        if (!dm.XZBB->hasPendingChanges())
            dm.XZBB->open();
    });
    rebuildClassNames();
}

// A failed query leaves the list empty, so MC then offers no names. Either radio button's click
// rebuilds the list.
void TFxzbgl::rebuildClassNames()
{
    QSqlQuery q(dm().DBConn());
    q.setForwardOnly(true);
    m_classNames.clear();
    if (q.exec(ClassNameListSql(RBK->isChecked(), QDate::currentDate().year()))) {
        while (q.next())
            m_classNames << q.value(0).toString();
    }
    DBG->setColumns(columnsWith(m_classNames));
}

QVariant TFxzbgl::nextKey()
{
    QString refusal;
    const std::optional<qint64> key =
        NextPEClassKey(*QP, dm().DBConn(), currentOperator().CurOperId, &refusal);
    // Shows the refusal and returns an invalid QVariant when no key can be made.
    if (!key) {
        ShowErrorMessage(refusal);
        return {};
    }
    return *key;
}

void TFxzbgl::onTermChanged(Dataset& ds, int field)
{
    const QVariant value = ds.fieldValue(field);
    // A NULL term leaves XN as it is.
    if (value.isNull())
        return;
    const std::optional<int> year = SchoolYearOfTerm(value.toString().trimmed());
    if (!year) {
        ShowErrorMessage(TermRefusalText());
        return; // the row keeps the typed term; 确认 will not write it
    }
    ds.setFieldValue(u"XN", *year);
}

void TFxzbgl::onCourseKeysChanged(Dataset& ds, int field)
{
    // chooseCourses writes KCID and KC together. While it does, this guard keeps the hook from
    // checking the keys and rewriting KC.
    if (m_settingCourses)
        return;
    const QString keys = ds.fieldValue(field).toString().trimmed();
    QString names;
    const QString refusal = CheckCourseKeys(CourseCategoriesOf(*dm().BZB), keys, &names);
    if (!refusal.isEmpty()) {
        ShowErrorMessage(refusal);
        return;
    }
    // Empty keys set KC to NULL. Refused keys return above and leave KC unchanged.
    ds.setFieldValue(u"KC", keys.isEmpty() ? QVariant() : QVariant(names));
}

void TFxzbgl::chooseCourses(int datasetRow)
{
    if (!DBG->commitEdit())
        return;
    TFsetselkc chooser(dm(), this);
    Interaction::current().runDialog(chooser);
    // keys() stays empty unless 确认 produced a choice, so 取消 changes no row.
    if (chooser.keys().isEmpty())
        return;
    // A negative row means the current row. If moving to another row fails, nothing is written.
    if (datasetRow >= 0 && datasetRow != QP->currentRow() && !QP->setCurrentRow(datasetRow))
        return;
    if (!isEditing())
        setEditing(true);
    m_settingCourses = true;
    // The && chain stops at the first failed step. The flag is cleared before the error path, and
    // cancel drops the partial edit.
    const bool ok = QP->edit() && QP->setFieldValue(u"KCID", chooser.keys()) &&
                    QP->setFieldValue(u"KC", chooser.names()) && QP->post();
    m_settingCourses = false;
    if (!ok) {
        ShowErrorMessage(QP->lastError());
        QP->cancel();
    }
}

bool TFxzbgl::mayConfirm()
{
    // A pending edit is posted first, so its values are part of the scan below.
    if ((QP->state() == Dataset::State::Edit || QP->state() == Dataset::State::Insert) &&
        !QP->post()) {
        ShowErrorMessage(QP->lastError());
        return false;
    }
    // Pending rows whose term or course keys were refused are not written; nothing is lost.
    const std::vector<CourseCategory> categories = CourseCategoriesOf(*dm().BZB);
    const int term = QP->fieldIndex(u"XQ");
    const int keys = QP->fieldIndex(u"KCID");
    // Rows that are neither inserted nor modified are skipped. The term is checked first, and
    // course keys only when the term passes. The first refused row becomes current and stops the
    // check.
    for (int r = 0; r < QP->rowCount(); ++r) {
        const Dataset::RowStatus status = QP->rowStatus(r);
        if (status != Dataset::RowStatus::Inserted && status != Dataset::RowStatus::Modified)
            continue;
        QString refusal;
        const QVariant xq = QP->value(r, term);
        if (!xq.isNull() && !SchoolYearOfTerm(xq.toString().trimmed()))
            refusal = TermRefusalText();
        const QVariant kcid = QP->value(r, keys);
        if (refusal.isEmpty() && !kcid.isNull())
            refusal = CheckCourseKeys(categories, kcid.toString().trimmed(), nullptr);
        if (!refusal.isEmpty()) {
            QP->setCurrentRow(r);
            ShowErrorMessage(refusal);
            return false;
        }
    }
    return true;
}

void TFxzbgl::importExcel()
{
    if (!DBG->commitEdit())
        return;
    if (!isEditing())
        setEditing(true);
    // If NextPEClassKey refuses, the generator returns 0 and the refusal text is dropped.
    ImportExcel(QStringLiteral("ID"), *QP, QString(), false, 103001, nullptr, [this]() -> qint64 {
        QString refusal;
        return NextPEClassKey(*QP, dm().DBConn(), currentOperator().CurOperId, &refusal)
            .value_or(0);
    });
    // Imported classes without a teacher are the operator's, as 增加 makes them.
    if (!operatorHasNumber())
        return;
    const int jsid = QP->fieldIndex(u"JSID");
    // Only inserted rows whose JSID is NULL are filled. A failed write cancels that row's edit
    // alone and the loop goes on, so the current row ends on the last row touched.
    for (int r = 0; r < QP->rowCount(); ++r) {
        if (QP->rowStatus(r) != Dataset::RowStatus::Inserted || !QP->value(r, jsid).isNull())
            continue;
        if (QP->setCurrentRow(r) && QP->edit()) {
            const bool ok = QP->setFieldValue(u"JSID", currentOperator().CurOperId.toLongLong()) &&
                            QP->setFieldValue(u"JSXM", currentOperator().CurOperName) && QP->post();
            if (!ok)
                QP->cancel();
        }
    }
}
