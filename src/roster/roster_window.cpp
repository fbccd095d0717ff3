/*
 * Manages the per-term student roster table HMCB for the current operator. Nothing is listed until
 * 查询 reads the rows of a valid term, filtered by role. That term is kept in m_term, and actions
 * that add or change rows first check that the term box still matches it. Keys come from
 * RecordKeyPrefix over the operator number and term, plus a serial counted in m_nextSerial.
 * Picking a class or category in the grid copies that record's fields into the row, with m_copying
 * guarding against re-entry. Deleting and confirming run mayConfirm's checks before saving, and
 * BCJB turns selected rows into score data through GenerateScoreRows.
 */
#include "roster_window.h"

#include "core/busy_work.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/query_rows.h"
#include "data/services.h"
#include "engine/record_keys.h"
#include "engine/roster_placement.h"
#include "engine/term_generation.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/batch_modify_dialog.h"
#include "window_kit/grid_services.h"
#include "window_kit/import_xls_window.h"
#include "window_kit/test_item_chooser.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSqlQuery>

namespace {
const QString kTermPrompt = QStringLiteral(
    "请输入学期\r\n如学期为上半年,则输入年份+03,如200503\r\n如学期为下半年,则输入年份+"
    "09,如200509");
const QString kNoRows = QStringLiteral("没有相应的学生记录！");
const QString kSelectMany = QStringLiteral("请按住Ctrl或Shift选择多条记录...");
const QString kIncomplete =
    QStringLiteral("信息没录入完全，相关字段值不能为空!\r\n请录入完全后才进行保存!");
const QString kClosing = QStringLiteral(
    "个.\r\n请按住Shift或Ctrl键选定好学生后，再点'批量修改'选择体育班级和课程类别.\r\n"
    "选择后再点'确认'保存，最后按住Shift或Ctrl键选定好学生后点'批量生成学生成绩数据表'.");

GridColumn readOnly(GridColumn c)
{
    c.readOnly = true;
    return c;
}

// A value counts as blank when it is null or only whitespace, so "  " is blank but "0" is not.
bool blank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// The columns of the grid; the two lookups drop down the operator's classes and the categories
// (the group column of each shown last).
QList<GridColumn> rosterColumns(Dataset* classes, Dataset* categories)
{
    // The ID column carries the 共0个 footer; the two lookup columns take their choices from the
    // classes and categories datasets passed in, keyed on ID.
    GridColumn key = MakeGridColumn("ID", "索引号", 150);
    key.footer = QStringLiteral("共0个");
    return {
        key,
        MakeGridColumn("XH", "学号", 100),
        MakeGridColumn("XSXM", "学生姓名", 80),
        MakeLookupColumn("XZBID", "体育系内部班级索引号", 120, classes, "ID",
                         {QStringLiteral("ID"), QStringLiteral("MC"), QStringLiteral("JSXM"),
                          QStringLiteral("KC"), QStringLiteral("XN"), QStringLiteral("XQ")},
                         {QStringLiteral("索引号"), QStringLiteral("名称"),
                          QStringLiteral("教师姓名"), QStringLiteral("课程"),
                          QStringLiteral("学年"), QStringLiteral("学期")},
                         "ID"),
        readOnly(MakeGridColumn("XZBMC", "体育部班级名称", 110)),
        readOnly(MakeGridColumn("KCBZID", "课程比重索引号", 150)),
        readOnly(MakeGridColumn("KCMC", "课程名称", 190)),
        readOnly(MakeGridColumn("XQ", "学期", 60)),
        readOnly(MakeGridColumn("XN", "学年", 50)),
        readOnly(MakeGridColumn("JSID", "教师编号", 70)),
        readOnly(MakeGridColumn("JSXM", "教师姓名", 70)),
        MakeLookupColumn("LBID", "课程索引", 80, categories, "ID",
                         {QStringLiteral("ID"), QStringLiteral("KB"), QStringLiteral("NR"),
                          QStringLiteral("NJBZ"), QStringLiteral("Mark"), QStringLiteral("SSNJ")},
                         {QStringLiteral("课程类别索引号"), QStringLiteral("课别"),
                          QStringLiteral("课程内容"), QStringLiteral("年级标志"),
                          QStringLiteral("标志"), QStringLiteral("适合年级")},
                         "ID"),
        readOnly(MakeGridColumn("NJBZ", "年级标志", 60))};
}

// Example: term 200509 gives 学生学期名册表_200509_<operator id>_<operator name>; the empty term used at
// creation leaves two underscores side by side.
QString rosterTitle(const QString& term)
{
    const CurrentOperator& op = currentOperator();
    return QStringLiteral("学生学期名册表_") + term + u'_' + op.CurOperId + u'_' + op.CurOperName;
}

QPushButton* renamed(QPushButton* b, const char* name)
{
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

TFxsxqmc::TFxsxqmc(TFDM& dm, QWidget* parent)
    : TFStdGrid(
          dm,
          [] {
              Params p;
              p.objectName = QStringLiteral("TFxsxqmc");
              p.caption = QStringLiteral("学生学期名册管理");
              // The base query matches no rows (1=0), so the window starts with the HMCB fields
              // but no data.
              p.sql = QStringLiteral("Select * from HMCB where 1=0");
              p.keyField = QStringLiteral("ID");
              p.title = rosterTitle(QString());
              p.confirmError = QStringLiteral("数据操作有误!");
              return p;
          }(),
          parent)
{
    BtnDel = renamed(SpeedButton1, "BtnDel");
    BtnIExcel = renamed(SpeedButton6, "BtnIExcel");
    BtnI = renamed(RzToolButton1, "BtnI");
    BtnE = renamed(RzToolButton2, "BtnE");
    SpeedButton3 = insertToolButton("SpeedButton3", QStringLiteral("查询"), BTAdd0);
    BtnEExcel = insertToolButton("BtnEExcel", QStringLiteral("导入Excel表"), SpeedButton7);
    BtnPXS = insertToolButton("BtnPXS", QStringLiteral("从学生库中生成名册表"), SpeedButton7);
    Bpl = insertToolButton("Bpl", QStringLiteral("批量修改"), BtnI);
    BCJB = insertToolButton("BCJB", QStringLiteral("批量生成学生成绩数据表"), SpeedButton8);

    // The standard buttons this window does differently.
    disconnect(BtnDel, &QPushButton::clicked, this, nullptr);
    disconnect(BtnI, &QPushButton::clicked, this, nullptr);
    // Only this window's slots were disconnected above, so the base class's delete and import
    // handlers no longer run for these two buttons.
    connect(BtnDel, &QPushButton::clicked, this, &TFxsxqmc::BtnDelClick);
    connect(BtnI, &QPushButton::clicked, this, &TFxsxqmc::BtnIClick);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFxsxqmc::SpeedButton3Click);
    connect(BtnEExcel, &QPushButton::clicked, this, &TFxsxqmc::BtnEExcelClick);
    connect(BtnPXS, &QPushButton::clicked, this, &TFxsxqmc::BtnPXSClick);
    connect(Bpl, &QPushButton::clicked, this, &TFxsxqmc::BplClick);
    connect(BCJB, &QPushButton::clicked, this, &TFxsxqmc::BCJBClick);
    // Queued, so the toolbar is refreshed after the base class has finished handling the click and
    // has changed the dataset or the edit state.
    for (QPushButton* b : {BTAdd0, BTMod0, BCan, BtnIExcel, BtnE, BPrint})
        connect(b, &QPushButton::clicked, this, &TFxsxqmc::UpdateToolbar, Qt::QueuedConnection);

    // The filter panel.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("filterPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    RXQ = new QLineEdit(panel);
    RXQ->setObjectName(QStringLiteral("RXQ"));
    RXQ->setMaximumWidth(80);
    RXY = new QRadioButton(QStringLiteral("学院："), panel);
    RXY->setObjectName(QStringLiteral("RXY"));
    CXY = new QComboBox(panel);
    CXY->setObjectName(QStringLiteral("CXY"));
    CXY->setMinimumWidth(120);
    ENJ = new QLineEdit(panel);
    ENJ->setObjectName(QStringLiteral("ENJ"));
    ENJ->setMaximumWidth(60);
    RBJ = new QRadioButton(QStringLiteral("班级："), panel);
    RBJ->setObjectName(QStringLiteral("RBJ"));
    // Choosing by class is the default source for 从学生库中生成名册表; RXY switches the source to college
    // plus grade. Both radio buttons share the panel, so only one is checked.
    RBJ->setChecked(true);
    CBJ = new QComboBox(panel);
    CBJ->setObjectName(QStringLiteral("CBJ"));
    CBJ->setMinimumWidth(120);
    CXB = new QComboBox(panel);
    CXB->setObjectName(QStringLiteral("CXB"));
    // The empty first entry means no filter on sex.
    CXB->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
    row->addWidget(new QLabel(QStringLiteral("学期:"), panel));
    row->addWidget(RXQ);
    row->addWidget(RXY);
    row->addWidget(CXY);
    row->addWidget(new QLabel(QStringLiteral("年级:"), panel));
    row->addWidget(ENJ);
    row->addWidget(RBJ);
    row->addWidget(CBJ);
    row->addWidget(new QLabel(QStringLiteral("性别:"), panel));
    row->addWidget(CXB);
    row->addStretch(1);
    insertAboveGrid(panel);
    // Leaving either the term box or the grade box refreshes the class list, but RXQExit reads
    // only the term.
    connect(RXQ, &QLineEdit::editingFinished, this, &TFxsxqmc::RXQExit);
    connect(ENJ, &QLineEdit::editingFinished, this, &TFxsxqmc::RXQExit);

    DBG->setGroupSummary(QStringLiteral("小计0个"));
    // These hooks run when XZBID or LBID changes in QP, and copy the matching class or category
    // fields into the row.
    QP->setFieldHook(u"XZBID", [this](Dataset& ds, int f) { DBGXZBIDCloseUp(ds, f); });
    QP->setFieldHook(u"LBID", [this](Dataset& ds, int f) { DBGLBIDCloseUp(ds, f); });
    FormCreate();
}

void TFxsxqmc::FormCreate()
{
    // QBZB, the categories, is opened here once; QXZB, the classes, is only connected here and is
    // opened on first show with the operator's classes.
    QBZB = new Dataset(this);
    QBZB->setObjectName(QStringLiteral("QBZB"));
    QBZB->setConnection(dm().DBConn(), &dm().dialect());
    OpenQuery(*QBZB, QStringLiteral("select  * from bzb   order by id"));
    QXZB = new Dataset(this);
    QXZB->setObjectName(QStringLiteral("QXZB"));
    QXZB->setConnection(dm().DBConn(), &dm().dialect());
    DBG->setColumns(rosterColumns(QXZB, QBZB));
    QSqlQuery q(dm().DBConn());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("Select Distinct XY from XSB order by XY"))) {
        while (q.next()) {
            // Null values are skipped, so the list holds the distinct non-null colleges of XSB.
            if (!q.value(0).isNull())
                CXY->addItem(q.value(0).toString());
        }
    }
    // No college is taken for the operator: he chooses one.
    CXY->setCurrentIndex(-1);
    // Nothing is listed before 查询.
    QP->close();
    // Refreshing here leaves every button that needs an open dataset disabled until 查询.
    UpdateToolbar();
}

void TFxsxqmc::showEvent(QShowEvent* event)
{
    TFStdGrid::showEvent(event);
    // FormShow runs on the first show only; later shows just call the base handler.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFxsxqmc::FormShow()
{
    // Only classes whose teacher number equals the operator's are offered. The id is trimmed and
    // converted to a number, and text that is not a number converts to 0.
    OpenBoundQuery(*QXZB, QStringLiteral("Select * from xzbb where JSID=? order by id"),
                   {currentOperator().CurOperId.trimmed().toLongLong()});
    RXQ->setFocus();
    UpdateToolbar();
}

void TFxsxqmc::UpdateToolbar()
{
    const bool open = QP->isOpen();
    const bool rows = open && !QP->isEmpty();
    // UpdateToolbarState sets the common buttons first; most of the lines below then set them
    // again, so those settings win.
    UpdateToolbarState(isEditing(), BTAdd0, BTMod0, BOK, BCan, BtnDel, BtnIExcel, nullptr, *QP);
    // Rows count whether or not the window is editing: 修改 and the outputs stay at hand.
    BTMod0->setEnabled(rows);
    BtnDel->setEnabled(rows);
    BtnIExcel->setEnabled(rows);
    BPrint->setEnabled(rows);
    BtnE->setEnabled(rows);
    Bpl->setEnabled(rows);
    BCJB->setEnabled(rows);
    // Excel import, generation from the student library and exchange import need only an open
    // dataset, so an empty roster can be filled.
    BtnEExcel->setEnabled(open);
    BtnPXS->setEnabled(open);
    BtnI->setEnabled(open);
    BOK->setEnabled(isEditing());
    BCan->setEnabled(isEditing());
}

// m_term is set only by a successful 查询. A typed term that differs from it, or no successful query
// yet, refuses the action: for example, querying 200509 and then typing 200603 without a new query
// is refused.
bool TFxsxqmc::termUnchanged()
{
    const QString typed = RXQ->text().trimmed();
    if (typed != m_term || m_term.isEmpty()) {
        ShowErrorMessage(QStringLiteral("学期已改变，请先查询!"));
        return false;
    }
    return true;
}

void TFxsxqmc::SpeedButton3Click()
{
    // An open cell edit is committed first; a refused commit stops the query.
    if (!DBG->commitEdit())
        return;
    const QString term = RXQ->text().trimmed();
    if (term.isEmpty()) {
        ShowInfoMessage(kTermPrompt);
        RXQ->setFocus();
        return;
    }
    // SchoolYearOfTerm rejects a term it cannot map, and its own refusal text is shown.
    if (!SchoolYearOfTerm(term)) {
        ShowErrorMessage(TermRefusalText());
        RXQ->setFocus();
        return;
    }
    // Pending rows are saved, dropped or kept before another roster is read.
    if (QP->isOpen() && QP->hasPendingChanges() &&
        !ConfirmLeavingChanges(
            *QP, [this] { return BOKClick(); }, [this] { BCanClick(); }))
        return;
    const CurrentOperator& op = currentOperator();
    // SuperOper sees the rows of all teachers, just as a 主任 does.
    const bool super = op.CurOperName == u"SuperOper";
    // XQ is bound to the term as a number, and the dialect substring of ID with arguments 8 and 6
    // is bound to the term as text, so a row is found only when both match. Term 200509 binds
    // 200509 and "200509".
    QString sql = QStringLiteral("Select * from HMCB where XQ=? and %1=?")
                      .arg(dm().dialect().substring(QStringLiteral("ID"), 8, 6));
    QVariantList binds = {term.toInt(), term};
    if (op.CurOperRole == u"主任" || super) {
        // all teachers' rows
    } else if (op.CurOperRole == u"教师") {
        sql += QStringLiteral(" and JSID=?");
        binds << op.CurOperId.trimmed().toLongLong();
    } else {
        // Any other role gets no roster: the dataset is closed and m_term is cleared, so later
        // actions are refused until a query succeeds.
        QP->close();
        m_term.clear();
        ShowInfoMessage(kNoRows);
        UpdateToolbar();
        return;
    }
    sql += QStringLiteral(" order by ID");
    setEditing(false);
    const bool ok = OpenBoundQuery(*QP, sql, binds);
    // A failed open clears m_term, which refuses edits until a query succeeds; the title takes the
    // typed term either way.
    m_term = ok ? term : QString();
    setTitle(rosterTitle(term));
    if (!ok || QP->isEmpty())
        ShowInfoMessage(kNoRows);
    UpdateToolbar();
}

void TFxsxqmc::RXQExit()
{
    const QString term = RXQ->text().trimmed();
    if (term.isEmpty())
        return;
    // Only a numeric term refreshes the class list; empty or non-numeric text leaves the list as
    // it is.
    bool numeric = false;
    const int t = term.toInt(&numeric);
    if (!numeric)
        return;
    const QString current = CBJ->currentText();
    CBJ->clear();
    QSqlQuery q(dm().DBConn());
    q.setForwardOnly(true);
    // The classes are the operator's own in that term, sorted by name.
    q.prepare(QStringLiteral("Select MC from XZBB where JSID=? and XQ=? order by MC"));
    q.addBindValue(currentOperator().CurOperId.trimmed().toLongLong());
    q.addBindValue(t);
    if (q.exec()) {
        while (q.next())
            CBJ->addItem(q.value(0).toString());
    }
    // The class chosen before stays chosen; otherwise none is (a filled list picks its first).
    CBJ->setCurrentIndex(CBJ->findText(current));
}

// The first call after m_nextSerial is reset to 0 scans QP for keys under the prefix and asks
// HighestKeyUnder for the database's highest. NextSerial then works from the last held key and the
// last key under the prefix. Later calls only count up, so a batch needs one database lookup.
std::optional<QString> TFxsxqmc::nextRosterKey()
{
    const std::optional<QString> prefix = RecordKeyPrefix(currentOperator().CurOperId, m_term);
    // A null prefix means RecordKeyPrefix refused the operator number; the message speaks of a
    // teacher number not made of six digits.
    if (!prefix) {
        ShowErrorMessage(TeacherNumberNotSixDigitsText());
        return std::nullopt;
    }
    if (m_nextSerial == 0) {
        // The next key over the rows held, unless a row it does not hold has it.
        QStringList held;
        QStringList under;
        const int id = QP->fieldIndex(u"ID");
        for (int r = 0; r < QP->rowCount(); ++r) {
            const QString k = QP->value(r, id).toString();
            held << k;
            // Only keys that start with the prefix followed by a dot count as under it, so a key
            // that merely begins with the same characters is not matched.
            if (k.startsWith(*prefix + u'.'))
                under << k;
        }
        QString highest;
        QString error;
        if (!HighestKeyUnder(dm().DBConn(), QStringLiteral("HMCB"), *prefix, highest, &error)) {
            ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + error);
            return std::nullopt;
        }
        // The database's highest key joins those in QP, which covers rows that are saved but not
        // loaded.
        under << highest;
        m_nextSerial = NextSerial(LastKey(held), LastKey(under));
    }
    // Past kLastSerial no key is given and the counter is reset, so the next call rescans.
    if (m_nextSerial > kLastSerial) {
        ShowErrorMessage(SerialsExhaustedText(*prefix));
        m_nextSerial = 0;
        return std::nullopt;
    }
    // Post-increment: this key uses the current serial, and the next call gets the one after it.
    return RecordKey(*prefix, m_nextSerial++);
}

QVariant TFxsxqmc::nextKey()
{
    if (!termUnchanged())
        return {};
    // A single added row always rescans. The counter is reset before and after the call, so no
    // count left by a batch is reused and none is left behind.
    m_nextSerial = 0;
    const std::optional<QString> key = nextRosterKey();
    m_nextSerial = 0;
    return key ? QVariant(*key) : QVariant();
}

// Fills the current row's class fields from XZBB. A class of another term returns false with a
// message; a missing class or a failed query returns true and leaves the row unchanged.
bool TFxsxqmc::copyClass(const QVariant& classKey)
{
    QSqlQuery q(dm().DBConn());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("Select  MC,KCID,KC,XQ,XN,JSID,JSXM from XZBB Where ID=?"));
    q.addBindValue(classKey.toString().trimmed().toLongLong());
    if (!q.exec() || !q.next())
        return true; // errors while copying are ignored
    if (q.value(3).toString().trimmed() != m_term) {
        ShowErrorMessage(ClassOfOtherTermText(m_term));
        return false;
    }
    // m_copying makes the field hooks ignore these writes.
    m_copying = true;
    QP->setFieldValue(u"XZBMC", q.value(0));
    QP->setFieldValue(u"KCBZID", q.value(1));
    QP->setFieldValue(u"KCMC", q.value(2));
    QP->setFieldValue(u"XQ", q.value(3));
    QP->setFieldValue(u"XN", q.value(4));
    QP->setFieldValue(u"JSID", q.value(5));
    QP->setFieldValue(u"JSXM", q.value(6));
    m_copying = false;
    return true;
}

// Copies only the category's NJBZ; a missing category changes nothing.
void TFxsxqmc::copyCategory(const QVariant& categoryKey)
{
    QSqlQuery q(dm().DBConn());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("Select  NJBZ from BZB Where ID=?"));
    q.addBindValue(categoryKey.toString().trimmed().toLongLong());
    if (!q.exec() || !q.next())
        return;
    m_copying = true;
    QP->setFieldValue(u"NJBZ", q.value(0));
    m_copying = false;
}

void TFxsxqmc::DBGXZBIDCloseUp(Dataset& ds, int field)
{
    // Writes made by copyClass, copyCategory or the batch modify must not start another copy.
    if (m_copying)
        return;
    const QVariant key = ds.fieldValue(field);
    if (blank(key))
        return;
    if (!copyClass(key)) {
        // A class of another term is not taken: the cell goes back to what it held.
        m_copying = true;
        const int row = ds.currentRow();
        // A row that was already saved gets its original value back; a row inserted in this
        // session, or an invalid current row, gets null.
        ds.setFieldValue(field, row >= 0 && row < ds.rowCount() &&
                                        ds.rowStatus(row) != Dataset::RowStatus::Inserted
                                    ? ds.originalValue(row, field)
                                    : QVariant());
        m_copying = false;
    }
}

void TFxsxqmc::DBGLBIDCloseUp(Dataset& ds, int field)
{
    if (m_copying)
        return;
    const QVariant key = ds.fieldValue(field);
    if (!blank(key))
        copyCategory(key);
}

// Appends one roster row per student found in XSB, chosen by class, or by college and grade, and
// optionally filtered by sex.
void TFxsxqmc::BtnPXSClick()
{
    // The click is ignored while BTAdd0 is disabled, after a refused commit, or when the term has
    // changed since 查询.
    if (!BTAdd0->isEnabled() || !DBG->commitEdit() || !termUnchanged())
        return;
    const bool byClass = RBJ->isChecked();
    if (byClass && CBJ->currentText().isEmpty()) {
        ShowErrorMessage(QStringLiteral("请先选择班级!"));
        return;
    }
    if (!byClass) {
        ShowInfoMessage(QStringLiteral("在按学院从学生库直接转入时，需同时选择学院并录入年级..."));
        if (CXY->currentText().isEmpty()) {
            ShowErrorMessage(QStringLiteral("请先选择学院!"));
            return;
        }
        bool numeric = false;
        // Only numeric form is checked here; the value is read again below for binding.
        ENJ->text().trimmed().toInt(&numeric);
        if (!numeric) {
            ShowErrorMessage(QStringLiteral("请录入年级!"));
            return;
        }
    }
    QString sql;
    QVariantList binds;
    if (byClass) {
        sql = QStringLiteral("Select ID,XM from XSB where BJ=?");
        binds << CBJ->currentText();
    } else {
        sql = QStringLiteral("Select ID,XM from XSB where XY=? and NJ=?");
        binds << CXY->currentText() << ENJ->text().trimmed().toInt();
    }
    if (!CXB->currentText().isEmpty()) {
        sql += QStringLiteral(" and XB=?");
        binds << CXB->currentText();
    }
    sql += QStringLiteral(" order by ID");
    QList<std::pair<QVariant, QVariant>> students;
    {
        QSqlQuery q(dm().DBConn());
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant& b : std::as_const(binds))
            q.addBindValue(b);
        if (q.exec())
            ReadAllRows(q, [&] { students.append({q.value(0), q.value(1)}); });
    }
    // A blank ID in the first student counts the same as no students.
    if (students.isEmpty() || blank(students.first().first)) {
        ShowErrorMessage(QStringLiteral("没有此班级学生或该班级不存在!"));
        return;
    }
    setEditing(true);
    // wasEmpty decides both the wording of the success message and whether the first row also gets
    // XQ and JSID.
    const bool wasEmpty = QP->isEmpty();
    {
        const BusyWork busy(QStringLiteral("正在生成名册表..."));
        // Controls are disabled during the loop; the error exit and the normal end both enable
        // them again.
        QP->disableControls();
        // The counter is reset once, so one database lookup serves the whole batch.
        m_nextSerial = 0;
        bool first = true;
        for (const auto& [xh, xm] : std::as_const(students)) {
            BusyWork::tick();
            const std::optional<QString> key = nextRosterKey();
            // A key refusal has already been shown by nextRosterKey; rows appended before it stay.
            if (!key)
                break;
            bool ok = QP->append() && QP->setFieldValue(u"ID", *key) &&
                      QP->setFieldValue(u"XH", xh) && QP->setFieldValue(u"XSXM", xm);
            // Only the first row of a roster that was empty gets XQ and JSID here; other rows get
            // them when a class is copied in.
            if (ok && wasEmpty && first) {
                ok = QP->setFieldValue(u"XQ", m_term.toInt()) &&
                     QP->setFieldValue(u"JSID", currentOperator().CurOperId.trimmed().toLongLong());
            }
            if (!ok || !QP->post()) {
                // The error text is read before cancel, and the failed row is dropped.
                const QString why = QP->lastError();
                QP->cancel();
                QP->enableControls();
                m_nextSerial = 0;
                ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + why);
                UpdateToolbar();
                return;
            }
            first = false;
        }
        m_nextSerial = 0;
        QP->enableControls();
    }
    ShowInfoMessage(
        (wasEmpty ? QStringLiteral("成功生成花名册,共") : QStringLiteral("成功生成名册表,共")) +
        QString::number(students.size()) + kClosing);
    UpdateToolbar();
}

// Applies the class and category chosen in TFWEdit to every selected row.
void TFxsxqmc::BplClick()
{
    if (!QP->isOpen() || QP->isEmpty() || !DBG->commitEdit() || !termUnchanged())
        return;
    // Edit mode is entered before the selection check, so the window stays editing even when
    // nothing is selected.
    setEditing(true);
    UpdateToolbar();
    if (DBG->selectedDatasetRows().isEmpty()) {
        ShowInfoMessage(kSelectMany);
        return;
    }
    {
        TFWEdit dialog(dm(), this);
        Interaction::current().runDialog(dialog);
    }
    // The keys are what the dialog left behind; an empty key means that part was not chosen.
    const BatchModifyKeys keys = batchModifyKeys();
    if (!keys.classKey.isEmpty()) {
        QSqlQuery q(dm().DBConn());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("Select  MC,KCID,KC,XQ,XN,JSID,JSXM from XZBB Where ID=?"));
        q.addBindValue(keys.classKey.trimmed().toLongLong());
        QList<QVariantList> found;
        if (q.exec())
            ReadAllRows(q, [&] {
                found.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4),
                              q.value(5), q.value(6)});
            });
        // The class must be found exactly once. A class of another term aborts before the category
        // is looked at, so none of the choice is applied.
        if (found.size() == 1 && found.first().at(3).toString().trimmed() != m_term) {
            ShowErrorMessage(ClassOfOtherTermText(m_term));
            return; // nothing of the choice is taken
        }
        if (found.size() == 1) {
            const QVariantList& c = found.first();
            m_copying = true;
            // The selected rows get the class key and six of the class's fields, for example XZBMC
            // from MC and KCBZID from KCID.
            const struct
            {
                const char* field;
                QVariant value;
            } fields[] = {{"XZBID", keys.classKey.trimmed().toLongLong()},
                          {"XZBMC", c[0]},
                          {"KCMC", c[2]},
                          {"KCBZID", c[1]},
                          {"XQ", c[3]},
                          {"JSID", c[5]},
                          {"JSXM", c[6]},
                          {"XN", c[4]}};
            for (const auto& f : fields)
                SetFieldForSelectedRows(DBG, *QP, QStringLiteral("ID"), f.value,
                                        QLatin1String(f.field));
            m_copying = false;
        }
    }
    if (!keys.categoryKey.isEmpty()) {
        QSqlQuery q(dm().DBConn());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("Select  NJBZ from BZB Where ID=?"));
        q.addBindValue(keys.categoryKey.trimmed().toLongLong());
        QList<QVariant> found;
        if (q.exec())
            ReadAllRows(q, [&] { found.append(q.value(0)); });
        // The category key and its NJBZ are set only when exactly one category row is found.
        if (found.size() == 1) {
            m_copying = true;
            SetFieldForSelectedRows(DBG, *QP, QStringLiteral("ID"),
                                    keys.categoryKey.trimmed().toLongLong(),
                                    QStringLiteral("LBID"));
            SetFieldForSelectedRows(DBG, *QP, QStringLiteral("ID"), found.first(),
                                    QStringLiteral("NJBZ"));
            m_copying = false;
        }
    }
    UpdateToolbar();
}

// Runs before a save. The row being edited is posted, then each row needs a class, a category and
// a student number, and each changed row must carry the queried term. A repeated student in one
// class needs a yes. On failure the offending row becomes current.
bool TFxsxqmc::mayConfirm()
{
    if ((QP->state() == Dataset::State::Edit || QP->state() == Dataset::State::Insert) &&
        !QP->post()) {
        ShowErrorMessage(QP->lastError());
        return false;
    }
    const int id = QP->fieldIndex(u"ID");
    const int xh = QP->fieldIndex(u"XH");
    const int cls = QP->fieldIndex(u"XZBID");
    const int cat = QP->fieldIndex(u"LBID");
    const int xq = QP->fieldIndex(u"XQ");
    const int name = QP->fieldIndex(u"XZBMC");
    for (int r = 0; r < QP->rowCount(); ++r) {
        if (blank(QP->value(r, cls)) || blank(QP->value(r, cat)) || blank(QP->value(r, xh))) {
            QP->setCurrentRow(r);
            ShowErrorMessage(kIncomplete);
            return false;
        }
    }
    // A saved row of another term would vanish from every roster of this one.
    for (int r = 0; r < QP->rowCount(); ++r) {
        const Dataset::RowStatus status = QP->rowStatus(r);
        if (status == Dataset::RowStatus::Unchanged)
            continue;
        if (QP->value(r, xq).toString().trimmed() != m_term) {
            QP->setCurrentRow(r);
            ShowErrorMessage(RosterTermMismatchText(QP->value(r, id).toString(), m_term));
            return false;
        }
    }
    // A student twice in one class is kept only when the operator says so.
    QSet<QString> seen;
    for (int r = 0; r < QP->rowCount(); ++r) {
        // The student number and class key are joined by \x01, so pairs such as 12 with 3 and 1
        // with 23 stay distinct.
        const QString pair = QP->value(r, xh).toString() + u'\x01' + QP->value(r, cls).toString();
        if (!seen.contains(pair)) {
            seen.insert(pair);
            continue;
        }
        QP->setCurrentRow(r);
        if (!AskYesNo(
                DuplicateInClassText(QP->value(r, xh).toString(), QP->value(r, name).toString()) +
                    QStringLiteral("\r\n仍要保存重复的记录吗?"),
                true))
            return false;
        // Only the first duplicate is asked about; once it is accepted, the rest are saved without
        // asking.
        break;
    }
    return true;
}

bool TFxsxqmc::BOKClick()
{
    // The base confirm saves; the toolbar is refreshed whatever the outcome.
    const bool ok = TFStdGrid::BOKClick();
    UpdateToolbar();
    return ok;
}

// Deletes the selected rows and saves at once, unless the unsaved rows fail mayConfirm; the
// deletion then stays pending in edit mode until 确认.
void TFxsxqmc::BtnDelClick()
{
    if (!QP->isOpen() || QP->isEmpty() || !DBG->commitEdit())
        return;
    if (!AskYesNo(QStringLiteral("删除所选数据吗?")))
        return;
    DeleteSelectedRows(DBG, *QP, QStringLiteral("ID"));
    // Rows still being placed are checked as 确认 checks them; otherwise the deletion waits.
    if (!mayConfirm()) {
        setEditing(true);
        UpdateToolbar();
        return;
    }
    {
        const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
        // A failed batch save leaves the window editing, so the changes can be corrected or
        // cancelled.
        if (!QP->updateBatch()) {
            ShowErrorMessage(QStringLiteral("数据操作有误!\r\n") + QP->batchError().message);
            setEditing(true);
            UpdateToolbar();
            return;
        }
    }
    setEditing(false);
    UpdateToolbar();
}

// After an import, each inserted or modified row that has a class or category key gets the copied
// fields. A row whose edit cannot start is skipped, and a row whose class belongs to another term
// has its edit cancelled.
void TFxsxqmc::fillImportedRows()
{
    const int cls = QP->fieldIndex(u"XZBID");
    const int cat = QP->fieldIndex(u"LBID");
    for (int r = 0; r < QP->rowCount(); ++r) {
        if (QP->rowStatus(r) != Dataset::RowStatus::Inserted &&
            QP->rowStatus(r) != Dataset::RowStatus::Modified)
            continue;
        const QVariant classKey = QP->value(r, cls);
        const QVariant categoryKey = QP->value(r, cat);
        if (blank(classKey) && blank(categoryKey))
            continue;
        if (!QP->setCurrentRow(r) || !QP->edit())
            continue;
        if (!blank(classKey) && !copyClass(classKey)) {
            QP->cancel();
            continue;
        }
        if (!blank(categoryKey))
            copyCategory(categoryKey);
        // A row that cannot be posted has its copied values cancelled.
        if (!QP->post())
            QP->cancel();
    }
}

void TFxsxqmc::BtnEExcelClick()
{
    if (!BTAdd0->isEnabled() || !DBG->commitEdit() || !termUnchanged())
        return;
    // Rows without a key are keyed with the operator's number.
    if (!RecordKeyPrefix(currentOperator().CurOperId, m_term)) {
        ShowErrorMessage(TeacherNumberNotSixDigitsText());
        return;
    }
    ShowInfoMessage(QStringLiteral("请注意在学号中如既有数字学号又有字符学号时\r\n"
                                   "则先在Excel表中将数字学号转换为字符格式..."));
    setEditing(true);
    ImportExcel(QStringLiteral("ID"), *QP, m_term, true, 1);
    fillImportedRows();
    UpdateToolbar();
}

void TFxsxqmc::BtnIClick()
{
    if (!QP->isOpen() || !DBG->commitEdit() || !termUnchanged())
        return;
    importExchange();
    fillImportedRows();
    UpdateToolbar();
}

void TFxsxqmc::BCJBClick()
{
    if (!QP->isOpen() || QP->isEmpty())
        return;
    // Scores are generated only from a saved roster, never while edits are pending.
    if (isEditing()) {
        ShowInfoMessage(QStringLiteral("请先点'确认'保存名册后再生成学生成绩数据表!"));
        return;
    }
    if (!termUnchanged())
        return;
    const QList<int> selected = DBG->selectedDatasetRows();
    if (selected.isEmpty()) {
        ShowInfoMessage(kSelectMany);
        return;
    }
    ShowInfoMessage(
        QStringLiteral("注意:\r\n每个年级每个学生的测试项目必须相同!\r\n"
                       "选择测试项目生成成绩表后如再次选择测试项目则对原成绩表不起作用!\r\n"
                       "如要使再次选择的测试项目有效,"
                       "则先将成绩表中对应的学生记录删除后再选择测试项目生成成绩表!"));
    {
        TFSetSelItem chooser(this);
        Interaction::current().runDialog(chooser);
    }
    GenerationRequest request;
    request.term = m_term;
    const TestItemChoice& choice = testItemChoice();
    // Without chosen items the request carries none and generation still runs; the message warns
    // that only the daily and attendance tables are made.
    if (choice.chosen) {
        FitnessItems items;
        items.items = choice.items;
        request.items = items;
    } else {
        ShowErrorMessage(
            QStringLiteral("没有选择测试项目!\r\n没有生成'体标测验成绩表',仅生成'日常成绩'"
                           "和'表现与考勤成绩表'!"));
    }
    const int id = QP->fieldIndex(u"ID");
    // The roster keys come from the selected rows, in the order the grid returns them.
    for (int r : selected)
        request.rosterKeys << QP->value(r, id).toString();
    // Each progress call only keeps the busy notice alive; the counts it receives are ignored.
    request.progress = [](int, int) { BusyWork::tick(); };
    GenerationResult result;
    {
        const BusyWork busy(QStringLiteral("正在生成数据...\r\n可能时间较长,请等待..."));
        result = GenerateScoreRows(dm().DBConn(), dm().dialect(), request);
    }
    if (result.ok) {
        ShowInfoMessage(GenerationSucceededText());
        // Rows that generation kept rather than replaced are listed in a second message.
        if (!result.kept.isEmpty())
            ShowInfoMessage(KeptStaleRowsText(result.kept));
    } else
        ShowErrorMessage(GenerationFailedText() + QStringLiteral("\r\n") + result.reason());
    UpdateToolbar();
}

void registerRosterWindow()
{
    // Registers the roster window with the main window under its object name.
    TFmain::registerWindow(QStringLiteral("TFxsxqmc"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFxsxqmc(dm); });
}
