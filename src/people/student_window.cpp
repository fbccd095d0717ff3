/*
 * Builds the students window on top of the standard grid window. The constructor opens two side
 * queries, one for the 民族 pick list and one for the 地区 lookup, then sets the grid columns, adds
 * three tool buttons, and places a query panel of radio buttons above the grid. Every action that
 * loads new rows (查询, the first 增加, the Excel import) goes through reopen. reopen commits the open
 * cell and lets the operator settle pending changes before the statement changes. The panel has
 * three kinds (全部, 入学年度, 学号), two of them with optional level sub-choices: picking a sub-choice
 * also picks its kind, and picking a kind clears the sub-choices of the other kinds.
 */
#include "student_window.h"

#include "people/student_batch_dialog.h"

#include "core/busy_work.h"
#include "core/input_box.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/people_rules.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_services.h"
#include "window_kit/import_xls_window.h"

#include <QButtonGroup>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeView>

namespace {
// These captions are also the level values that levelOf hands to StudentSelectionSql, so changing
// the text changes what is queried as well as what is shown.
const QString kBachelor = QStringLiteral("本科");
const QString kJunior = QStringLiteral("专科");

// Column list for XSB. The 民族 list is read once, here, from the rows the nations query holds at
// construction, each name trimmed. 地区 is looked up in the regions query by ID and shows MC.
QList<GridColumn> studentColumns(Dataset* nations, Dataset* regions)
{
    GridColumn id = MakeGridColumn("ID", "学号", 110);
    id.footer = QStringLiteral("共,0个");
    id.repeatOnPages = true;
    GridColumn name = MakeGridColumn("XM", "姓名", 80);
    name.repeatOnPages = true;
    QStringList nationNames;
    // A negative index ends the loop at once, so a nations query without MC gives an empty pick
    // list instead of an error.
    const int mc = nations->fieldIndex(u"MC");
    for (int r = 0; mc >= 0 && r < nations->rowCount(); ++r)
        nationNames << nations->value(r, mc).toString().trimmed();
    // 是 is also the exact value the row colour hook tests for in TYWY. 是否在校 accepts only these two
    // values, while 体育委员 also takes typed text.
    const QStringList yesNo = {QStringLiteral("是"), QStringLiteral("否")};
    return {
        id, MakeGridColumn("IC", "IC卡号", 100), name,
        MakeGridColumn("XB", "性别", 50, GridEditor::PickList,
                       {QStringLiteral("男"), QStringLiteral("女")}),
        // A name from the list or typed freely.
        MakeGridColumn("MZ", "民族", 70, GridEditor::PickList, nationNames),
        MakeGridColumn("CSNR", "出生年月", 80), MakeGridColumn("SFZH", "身份证号", 150),
        MakeGridColumn("XY", "学院", 100), MakeGridColumn("X", "系", 90),
        MakeGridColumn("ZY", "专业", 120), MakeGridColumn("BZK", "层次", 50),
        MakeGridColumn("XZ", "学制", 50, GridEditor::Number),
        MakeGridColumn("NJ", "入学年度", 70, GridEditor::Number), MakeGridColumn("BJ", "班级", 100),
        MakeGridColumn("BH", "班号", 70), MakeGridColumn("SF", "省份", 70),
        MakeLookupColumn("DQ", "地区", 90, regions, "ID",
                         {QStringLiteral("ID"), QStringLiteral("MC")},
                         {QStringLiteral("编码"), QStringLiteral("省份地区")}, "MC"),
        MakeGridColumn("XF", "县份", 70), MakeGridColumn("SJ", "截止日期", 90, GridEditor::Date),
        MakeGridColumn("ZX", "是否在校", 70, GridEditor::ListOnly, yesNo),
        MakeGridColumn("TYWY", "体育委员", 70, GridEditor::PickList, yesNo),
        MakeGridColumn("LX", "联系方式", 160, GridEditor::Memo)};
}

// keyField ID is the field the import and the batch change use to match rows, through
// params().keyField.
TFStdGrid::Params studentParams()
{
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFsetxs");
    p.caption = QStringLiteral("学生管理");
    p.sql = QStringLiteral("Select * from XSB order by ID");
    p.keyField = QStringLiteral("ID");
    p.title = QStringLiteral("学生表");
    p.exchangeTitle = QStringLiteral("学生信息表");
    p.confirmError = QStringLiteral("增加记录出错,可能学号重复!");
    return p;
}

// The button is only created and named here; it joins its button group in the constructor.
QRadioButton* radio(QWidget* parent, const char* name, const QString& caption)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// A group whose choice can also be cleared (the sub-choices start unset).
void clearChoice(QButtonGroup* group)
{
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared and then restored.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

// Empty when neither level is checked. For example, 全部 with no sub-choice sends an empty level,
// and 本科 sends 本科.
QString levelOf(const QRadioButton* bachelor, const QRadioButton* junior)
{
    return bachelor->isChecked() ? kBachelor : junior->isChecked() ? kJunior : QString();
}
} // namespace

TFsetxs::TFsetxs(TFDM& dm, QWidget* parent) : TFStdGrid(dm, studentParams(), parent)
{
    // Both side queries must be open before setColumns, because studentColumns reads the nation
    // rows at once. QSYB is also handed later to the batch dialog.
    QMZ = new Dataset(this);
    QMZ->setObjectName(QStringLiteral("QMZ"));
    QMZ->setConnection(dm.DBConn(), &dm.dialect());
    QMZ->setSql(QStringLiteral("select * from tNation order by DM"));
    QMZ->open();
    QSYB = new Dataset(this);
    QSYB->setObjectName(QStringLiteral("QSYB"));
    QSYB->setConnection(dm.DBConn(), &dm.dialect());
    QSYB->setSql(QStringLiteral("select * from SYB order by ID"));
    QSYB->open();
    DBG->setColumns(studentColumns(QMZ, QSYB));
    DBG->setGroupSummary(QStringLiteral("小计,0个"));
    // The class's sports representative stands out.
    DBG->setRowColorHook([this](int row) {
        // The field index is looked up at each call, so the hook works whatever statement is open.
        // It paints green a row whose trimmed TYWY is 是.
        const int f = QP->fieldIndex(u"TYWY");
        return f >= 0 && QP->cell(row, f).toString().trimmed() == QStringLiteral("是")
                   ? QColor(0, 255, 0)
                   : QColor();
    });

    SpeedButton5 = insertToolButton("SpeedButton5", QStringLiteral("查询"), BTAdd0);
    SpeedButton3 = insertToolButton("SpeedButton3", QStringLiteral("导入Excel表"), SpeedButton7);
    Bpl = insertToolButton("Bpl", QStringLiteral("批量修改"), RzToolButton1);
    connect(SpeedButton5, &QPushButton::clicked, this, &TFsetxs::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFsetxs::importExcel);
    connect(Bpl, &QPushButton::clicked, this, &TFsetxs::BplClick);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("QueryPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    // kinds makes 全部, 入学年度 and 学号 mutually exclusive. The two level groups are separate, so
    // checking 本科 under one kind never unchecks a level under the other.
    auto* kinds = new QButtonGroup(panel);
    m_allLevel = new QButtonGroup(panel);
    m_gradeLevel = new QButtonGroup(panel);
    RA = radio(panel, "RA", QStringLiteral("全部"));
    RBK = radio(panel, "RBK", kBachelor);
    RZK = radio(panel, "RZK", kJunior);
    RND = radio(panel, "RND", QStringLiteral("入学年度"));
    ND = new QLineEdit(panel);
    ND->setObjectName(QStringLiteral("ND"));
    ND->setMaximumWidth(70);
    // A number box: letters cannot be typed into it.
    ND->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), ND));
    RBK1 = radio(panel, "RBK1", kBachelor);
    RZK1 = radio(panel, "RZK1", kJunior);
    RX = radio(panel, "RX", QStringLiteral("学号"));
    XH = new QLineEdit(panel);
    XH->setObjectName(QStringLiteral("XH"));
    XH->setMaximumWidth(140);
    XH->setMaxLength(15);
    for (QRadioButton* k : {RA, RND, RX})
        kinds->addButton(k);
    m_allLevel->addButton(RBK);
    m_allLevel->addButton(RZK);
    m_gradeLevel->addButton(RBK1);
    m_gradeLevel->addButton(RZK1);
    // Left to right: 全部 with its levels, then the year box with its levels, then 学号 with its box.
    // The final stretch keeps them packed to the left.
    for (QWidget* w : std::initializer_list<QWidget*>{RA, RBK, RZK}) {
        row->addWidget(w);
    }
    row->addSpacing(16);
    for (QWidget* w : std::initializer_list<QWidget*>{RND, ND, RBK1, RZK1})
        row->addWidget(w);
    row->addSpacing(16);
    row->addWidget(RX);
    row->addWidget(XH);
    row->addStretch(1);
    insertAboveGrid(panel);
    // The clicked kind is already checked by its own group; chooseKind only clears the levels that
    // belong to the other kinds.
    for (QRadioButton* k : {RA, RND, RX})
        connect(k, &QRadioButton::clicked, this, [this, k] { chooseKind(k); });
    // Choosing a sub-choice chooses its kind.
    for (QRadioButton* sub : {RBK, RZK})
        connect(sub, &QRadioButton::clicked, this, [this] {
            // Checking RA unchecks RND or RX through the kinds group, and chooseKind then clears
            // the 入学年度 levels.
            RA->setChecked(true);
            chooseKind(RA);
        });
    for (QRadioButton* sub : {RBK1, RZK1})
        connect(sub, &QRadioButton::clicked, this, [this] {
            // The same for the year levels: RND becomes the kind and the 全部 levels are cleared.
            RND->setChecked(true);
            chooseKind(RND);
        });
}

// Clears the level groups of every kind except the one given. RX clears both groups; RA keeps
// RBK/RZK and clears RBK1/RZK1.
void TFsetxs::chooseKind(QRadioButton* kind)
{
    if (kind != RA)
        clearChoice(m_allLevel);
    if (kind != RND)
        clearChoice(m_gradeLevel);
}

bool TFsetxs::reopen(const QString& sql, const QVariantList& binds)
{
    // A cell still being edited is committed before anything else; if the commit is refused,
    // nothing is reopened.
    if (!DBG->commitEdit())
        return false;
    // BOKClick must return true for the reopen to go on; BCanClick discards the changes.
    if (!ConfirmLeavingChanges(
            *QP, [this] { return BOKClick(); }, [this] { BCanClick(); }))
        return false;
    // Reached only after the operator has saved or given up pending changes, so dropping the batch
    // here loses nothing he chose to keep.
    QP->cancelBatch();
    setEditing(false);
    const BusyWork busy(QStringLiteral("正在查询数据,请等待..."));
    // On failure the error of QP is shown and false is returned, so importExcel stops before it
    // switches editing on.
    if (!OpenBoundQuery(*QP, sql, binds)) {
        ShowErrorMessage(QStringLiteral("查询失败!\r\n") + QP->lastError());
        return false;
    }
    return true;
}

// Builds a StudentSelection from whichever kind is checked, and StudentSelectionSql turns it into
// a statement with bound values. With no kind checked nothing is queried. For 入学年度 the year is the
// raw ND text, at most four digits under its validator but possibly empty; a false return from
// StudentSelectionSql is reported as 年级必须是数字.
void TFsetxs::SpeedButton5Click()
{
    StudentSelection s;
    if (RA->isChecked()) {
        s.kind = StudentSelection::Kind::All;
        s.level = levelOf(RBK, RZK);
    } else if (RND->isChecked()) {
        s.kind = StudentSelection::Kind::Grade;
        s.grade = ND->text();
        s.level = levelOf(RBK1, RZK1);
    } else if (RX->isChecked()) {
        s.kind = StudentSelection::Kind::Id;
        s.id = XH->text();
    } else {
        ShowErrorMessage(QStringLiteral("请选择下方单选项设置查询条件！"));
        return;
    }
    QString sql;
    QVariantList binds;
    if (!StudentSelectionSql(s, &sql, &binds)) {
        ShowErrorMessage(QStringLiteral("年级必须是数字!"));
        return;
    }
    // The no-rows notice follows only a successful reopen; a failed one has already shown its own
    // error.
    if (reopen(sql, binds) && QP->isEmpty())
        ShowInfoMessage(QStringLiteral("没有查到相应记录!"));
}

// The where 1=0 statement returns the XSB columns with no rows, so the grid starts empty for the
// rows being added.
void TFsetxs::BTAdd0Click()
{
    // The first 增加 shows only the rows being added; further ones add to them.
    if (!isEditing() && !reopen(QStringLiteral("Select * from XSB where 1=0"), {}))
        return;
    if (!DBG->commitEdit())
        return;
    setEditing(true);
    // No key is proposed: the operator types the student number.
    if (!QP->append())
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + QP->lastError());
}

void TFsetxs::BTMod0Click()
{
    // Nothing to change in an empty result, so the base window's 修改 is not run.
    if (QP->isEmpty())
        return;
    TFStdGrid::BTMod0Click();
}

QString TFsetxs::askGrade()
{
    // Starts empty; importExcel treats an answer that is empty after trimming as no import.
    QString grade;
    ShowInputBox(QStringLiteral("请输入年级"), QStringLiteral("年级录入"), QString(), grade);
    return grade;
}

// Order: ask for a grade, turn it into the grade selection, reopen on that grade's students, then
// import in editing mode. Because of this order the workbook rows join a grid that holds only that
// grade.
void TFsetxs::importExcel()
{
    ShowInfoMessage(QStringLiteral("注意:\r\n在导入学生信息表前请在Excel表中将学号列名改为ID..."));
    const QString grade = askGrade().trimmed();
    if (grade.isEmpty())
        return;
    StudentSelection s;
    s.kind = StudentSelection::Kind::Grade;
    s.grade = grade;
    QString sql;
    QVariantList binds;
    if (!StudentSelectionSql(s, &sql, &binds)) {
        ShowErrorMessage(QStringLiteral("年级必须是数字!"));
        return;
    }
    if (!reopen(sql, binds))
        return;
    setEditing(true);
    int keyless = 0;
    {
        const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
        // Rows are matched on the key field ID. The number of workbook rows without an ID comes
        // back in keyless and is reported after the busy notice ends.
        if (ImportExcel(params().keyField, *QP, QString(), true, 0, &keyless)) {
            // Students the workbook gives no 入学年度 belong to the grade typed.
            const int nj = QP->fieldIndex(u"NJ");
            QP->disableControls();
            // SetFieldValue takes no row, so each row is made current first, and a row that cannot
            // be made current is skipped. Only rows with a null NJ are filled, using the first
            // value bound for the grade-only selection. A missing NJ field ends the loop at once.
            for (int r = 0; nj >= 0 && r < QP->rowCount(); ++r) {
                if (QP->cell(r, nj).isNull() && QP->setCurrentRow(r))
                    SetFieldValue(QP, QStringLiteral("NJ"), binds.first());
            }
            QP->enableControls();
        }
    }
    if (keyless > 0)
        ShowErrorMessage(QStringLiteral("有%1行没有学号,未导入!").arg(keyless));
}

void TFsetxs::BplClick()
{
    // Editing is switched on before the selection check, so it stays on even when the operator is
    // only told to select rows.
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    setEditing(true);
    if (DBG->selectedDatasetRows().isEmpty()) {
        ShowInfoMessage(QStringLiteral("请按住Ctrl或Shift选择多条记录..."));
        return;
    }
    TFXSWEdit dialog(dm().DBConn(), QSYB, this);
    if (Interaction::current().runDialog(dialog) != QDialog::Accepted)
        return;
    // Field/value pairs picked in the dialog; an empty list means there is nothing to change.
    const QList<std::pair<QString, QVariant>> chosen = dialog.chosen();
    if (chosen.isEmpty())
        return;
    // Every value is checked before any row changes: one refused changes nothing.
    if (const QString why = FieldValuesRefusal(*QP, chosen); !why.isEmpty()) {
        ShowErrorMessage(QStringLiteral("没有修改任何记录!\r\n") + why);
        return;
    }
    const BusyWork busy(QStringLiteral("正在修改数据,请等待..."));
    // Each pair is written to every selected row, matched on ID, one field at a time.
    for (const auto& [field, value] : chosen)
        SetFieldForSelectedRows(DBG, *QP, params().keyField, value, field);
}

void registerStudentWindow()
{
    // Registered under the same name as the window's object name, with no parent widget.
    TFmain::registerWindow(QStringLiteral("TFsetxs"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFsetxs(dm); });
}
