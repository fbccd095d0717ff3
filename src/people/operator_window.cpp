/*
 * Maintains the operator table CZYB: QP holds every operator row, shown at once as a flat grid
 * (DBG), as a tree linked by PID (DBC), and as check boxes for the current row's rights (DBT). The
 * rights live in the row's hidden QX text. loadTicks sets the leaf boxes from QX whenever the
 * current row or the data changes, and ticksChanged writes the ticked leaves back into QX as each
 * box is clicked; m_loadingTicks stops tick changes made by the code from being written back.
 * Edits stay pending in QP until BOKClick hashes any clear passwords and checks the rows, then
 * writes them in one batch. Deletion runs the same checks and then writes at once. setEditing
 * switches both grids and whether the boxes can be ticked.
 */
#include "operator_window.h"

#include "core/busy_work.h"
#include "core/menu_definition.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/operators.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "grid/tree_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_services.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("操作员信息表");
const QString kSaving = QStringLiteral("正在保存数据,请等待...");

QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(caption.trimmed() + QStringLiteral("..."));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Moves the widget into a captioned box with a thin margin; the box is what the splitter receives.
QGroupBox* framed(const QString& caption, QWidget* inside, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    inside->setParent(box);
    layout->addWidget(inside);
    return box;
}

// Depth first, each item before its children; called once for each top-level item of the rights
// tree.
void forEachItem(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& visit)
{
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        forEachItem(item->child(i), visit);
}
} // namespace

TFczy::TFczy(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFczy"));
    setWindowTitle(QStringLiteral("操作员管理"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    RzToolbar1 = new QWidget(this);
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QHBoxLayout(RzToolbar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    BTAdd0 = toolButton(RzToolbar1, "BTAdd0", QStringLiteral("增加同级"));
    AN = toolButton(RzToolbar1, "AN", QStringLiteral("增加下级"));
    BTMod0 = toolButton(RzToolbar1, "BTMod0", QStringLiteral("修改"));
    SpeedButton1 = toolButton(RzToolbar1, "SpeedButton1", QStringLiteral(" 删除"));
    BOK = toolButton(RzToolbar1, "BOK", QStringLiteral("确认"));
    BCan = toolButton(RzToolbar1, "BCan", QStringLiteral("取消"));
    SpeedButton2 = toolButton(RzToolbar1, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = toolButton(RzToolbar1, "SpeedButton4", QStringLiteral("过滤"));
    RzToolButton2 = toolButton(RzToolbar1, "RzToolButton2", QStringLiteral("导入"));
    RzToolButton3 = toolButton(RzToolbar1, "RzToolButton3", QStringLiteral("导出"));
    SpeedButton8 = toolButton(RzToolbar1, "SpeedButton8", QStringLiteral("退出"));
    for (QPushButton* b : {BTAdd0, AN, BTMod0, SpeedButton1, BOK, BCan, SpeedButton2, SpeedButton4,
                           RzToolButton2, RzToolButton3, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);
    layout->addWidget(RzToolbar1);

    QP = new Dataset(this);
    QP->setObjectName(QStringLiteral("QP"));
    QP->setConnection(dm.DBConn(), &dm.dialect());
    QP->setSql(QStringLiteral("Select * from CZYB order by ID"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // The three views are created without a parent; framed and the splitter give them one.
    DBT = new QTreeWidget;
    DBT->setObjectName(QStringLiteral("DBT"));
    DBT->setHeaderHidden(true);
    DBC = new TreeGrid;
    DBC->setObjectName(QStringLiteral("DBC"));
    DBG = new DataGrid;
    DBG->setObjectName(QStringLiteral("DBG"));
    splitter->addWidget(framed(QStringLiteral("权限"), DBT, splitter));
    splitter->addWidget(framed(QStringLiteral("系组"), DBC, splitter));
    splitter->addWidget(DBG);
    // The two side panes each take 2 parts of the width and the grid takes 5.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 5);
    layout->addWidget(splitter, 1);

    // The teacher list of the drop-down; the teachers window refreshes it after its 确认.
    if (!dm.JSB->isOpen())
        dm.JSB->open();
    GridColumn id = MakeGridColumn("ID", "索引号", 70, GridEditor::Number);
    id.footer = QStringLiteral("共0个");
    // JSID is chosen from JSB by ID, with the list showing ID and XM.
    GridColumn teacher = MakeLookupColumn("JSID", "教师编号", 80, dm.JSB, "ID", {"ID", "XM"},
                                          {"索引号", "姓名"}, "ID");
    GridColumn name = MakeGridColumn("JSXM", "教师姓名", 90);
    // Read-only because the hook on JSID fills it in.
    name.readOnly = true;
    const GridColumn level =
        MakeGridColumn("ZW", "级别", 70, GridEditor::ListOnly, OperatorLevels());
    // Nothing shows a password, not even its length.
    GridColumn password = MakeGridColumn("KL", "口令", 80, GridEditor::Password);
    password.displayText = [](const QVariant& v) {
        return v.toString().isEmpty() ? QString() : QStringLiteral("******");
    };
    // The text is hashed as soon as it is entered: the row receives only the hash, and text that
    // HashNewPassword refuses gives its refusal and no value.
    password.encode = [](const QString& typed) -> GridEncoded {
        const NewPassword made = HashNewPassword(typed);
        return made.hash ? GridEncoded{*made.hash, {}} : GridEncoded{{}, made.refusal};
    };
    const GridColumn parentId = MakeGridColumn("PID", "父索引", 70, GridEditor::Number);
    GridColumn rights = MakeGridColumn("QX", "权限", 100);
    // QX is hidden because it is edited only through the check boxes.
    rights.visible = false;

    QP->setFieldHook(u"JSID", [this](Dataset& ds, int) {
        // The name follows the teacher chosen.
        ds.setFieldValue(u"JSXM", LookupFieldText(ds.fieldValue(u"JSID"), *m_dm.JSB, "XM", "ID"));
    });
    QP->open();
    DBG->setDataset(QP);
    DBG->setColumns({id, teacher, name, level, password, parentId, rights});
    DBC->setDataset(QP);
    // DBC shares QP with DBG but shows only the level and the name.
    DBC->setColumns({level, name});

    // The tree must exist before setEditing clears its check flags and before loadTicks ticks its
    // leaves.
    buildRightsTree();
    setEditing(false);
    loadTicks();

    const auto refuse = [](const QString& why) { ShowErrorMessage(why); };
    connect(DBG, &DataGrid::editFailed, this, refuse);
    connect(DBC, &TreeGrid::editFailed, this, refuse);
    // A new current row, or a reload of the data, refreshes the boxes from that row's QX.
    connect(QP, &Dataset::currentChanged, this, [this] { loadTicks(); });
    connect(QP, &Dataset::reset, this, [this] { loadTicks(); });
    // itemChanged also fires for changes made by the code; ticksChanged filters those out with
    // m_loadingTicks.
    connect(DBT, &QTreeWidget::itemChanged, this, [this] { ticksChanged(); });
    connect(BTAdd0, &QPushButton::clicked, this, &TFczy::addSibling);
    connect(AN, &QPushButton::clicked, this, &TFczy::addChild);
    connect(BTMod0, &QPushButton::clicked, this, &TFczy::BTMod0Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFczy::deleteSelected);
    connect(BOK, &QPushButton::clicked, this, &TFczy::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &TFczy::BCanClick);
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { DBG->setGroupPanelVisible(!DBG->groupPanelVisible()); });
    connect(SpeedButton4, &QPushButton::clicked, this,
            [this] { DBG->setFilterVisible(!DBG->filterVisible()); });
    connect(RzToolButton2, &QPushButton::clicked, this, &TFczy::importExchange);
    connect(RzToolButton3, &QPushButton::clicked, this, &TFczy::exportExchange);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFczy::closeWindow);
}

TFczy::~TFczy() = default;

void TFczy::buildRightsTree()
{
    const std::function<QTreeWidgetItem*(const RightsNode&)> make = [&](const RightsNode& node) {
        // Leaves get a check box; the caption is also stored as item data.
        auto* item = new QTreeWidgetItem({QString::fromUtf8(node.item->caption)});
        item->setData(0, Qt::UserRole, QString::fromUtf8(node.item->caption));
        if (node.children.empty()) {
            item->setCheckState(0, Qt::Unchecked);
        } else {
            // A parent shows the state of its children: ticked, partly ticked or not.
            item->setFlags(item->flags() | Qt::ItemIsAutoTristate);
            for (const RightsNode& child : node.children)
                item->addChild(make(child));
        }
        return item;
    };
    // Items added while building are not taken as ticks; the rollback restores the previous value
    // when the scope ends.
    const QScopedValueRollback loading(m_loadingTicks, true);
    for (const RightsNode& root : rightsTree())
        DBT->addTopLevelItem(make(root));
    DBT->expandAll();
}

QTreeWidgetItem* TFczy::rightsNode(const QString& caption) const
{
    const QList<QTreeWidgetItem*> found =
        DBT->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    // Searched by exact text anywhere in the tree; with a duplicate caption the first match is
    // returned, and with none a null pointer.
    return found.isEmpty() ? nullptr : found.first();
}

// Only leaves are collected, since a parent's state follows its children; rightsText turns the
// list into the QX form.
QString TFczy::ticksText() const
{
    QStringList ticked;
    for (int i = 0; i < DBT->topLevelItemCount(); ++i) {
        forEachItem(DBT->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (item->childCount() == 0 && item->checkState(0) == Qt::Checked)
                ticked.append(item->text(0));
        });
    }
    return rightsText(ticked);
}

void TFczy::loadTicks()
{
    // Each leaf from the row's rights; the parents follow their children.
    const QString rights =
        QP->isEmpty() || QP->currentRow() < 0 ? QString() : QP->fieldValue(u"QX").toString();
    const QStringList granted = grantedLeaves(rights);
    const QScopedValueRollback loading(m_loadingTicks, true);
    for (int i = 0; i < DBT->topLevelItemCount(); ++i) {
        forEachItem(DBT->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (item->childCount() == 0)
                item->setCheckState(0,
                                    granted.contains(item->text(0)) ? Qt::Checked : Qt::Unchecked);
        });
    }
}

void TFczy::ticksChanged()
{
    // Ignored while the code itself sets ticks, while browsing, or with no current row.
    if (m_loadingTicks || !m_editing || QP->currentRow() < 0)
        return;
    // The ticked leaves are combined with the stored QX through rightsKeepingUnshown before
    // comparing.
    const QString text = rightsKeepingUnshown(ticksText(), QP->fieldValue(u"QX").toString());
    // When nothing differs, the row is not touched, so it gets no pending change.
    if (QP->fieldValue(u"QX").toString() == text)
        return;
    // A row already being edited or inserted only gets the field set; otherwise the edit is opened
    // and posted around it.
    const bool wasEditing =
        QP->state() == Dataset::State::Edit || QP->state() == Dataset::State::Insert;
    if ((!wasEditing && !QP->edit()) || !QP->setFieldValue(u"QX", text) ||
        (!wasEditing && !QP->post())) {
        // On failure, only an edit this method opened is cancelled, and the boxes are reloaded
        // from the stored QX so they match the row again.
        const QString why = QP->lastError();
        if (!wasEditing)
            QP->cancel();
        loadTicks();
        ShowErrorMessage(why);
    }
}

void TFczy::setEditing(bool on)
{
    m_editing = on;
    SetGridEditing(DBG, on);
    DBC->setEditing(on); // the group tree follows the grid
    SetConfirmButtons(BOK, BCan, on);
    // A click on a check box while browsing changes nothing.
    const QScopedValueRollback loading(m_loadingTicks, true);
    for (int i = 0; i < DBT->topLevelItemCount(); ++i) {
        forEachItem(DBT->topLevelItem(i), [on](QTreeWidgetItem* item) {
            item->setFlags(on ? item->flags() | Qt::ItemIsUserCheckable
                              : item->flags() & ~Qt::ItemIsUserCheckable);
        });
    }
}

bool TFczy::commitEdits()
{
    // DBC is committed only after DBG commits.
    return DBG->commitEdit() && DBC->commitEdit();
}

void TFczy::addRow(bool below)
{
    if (!commitEdits())
        return;
    setEditing(true);
    // With no current row, the new row is a top-level row (PID -1) with no level.
    QVariant parentId = -1;
    QVariant level;
    // With a current row, the new row copies its level.
    if (const int row = QP->currentRow(); row >= 0 && !QP->isEmpty()) {
        level = QP->fieldValue(u"ZW");
        if (below) {
            const int focused = DBC->currentDatasetRow();
            // Below: the parent is the row focused in DBC, or QP's current row when DBC has no
            // focus.
            parentId = QP->value(focused >= 0 ? focused : row, QP->fieldIndex(u"ID"));
        } else {
            const QVariant pid = QP->fieldValue(u"PID");
            // Sibling: the current row's PID is reused unless it is null, blank or 0, in which
            // case the new row gets -1; for example, PID 0 becomes -1.
            if (!pid.isNull() && !pid.toString().trimmed().isEmpty() && pid.toLongLong() != 0)
                parentId = pid;
        }
    }
    // The key continues from the largest one (the operator may type another).
    const qint64 key = NextKeyValue(*QP, QStringLiteral("ID"), kFirstOperatorId);
    if (!QP->append() || !QP->setFieldValue(u"ID", key) || !QP->setFieldValue(u"PID", parentId) ||
        (!level.isNull() && !QP->setFieldValue(u"ZW", level)) || !QP->post()) {
        const QString why = QP->lastError();
        QP->cancel();
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + why);
    }
    // The boxes are reloaded whether or not the row was added.
    loadTicks();
}

void TFczy::addSibling()
{
    addRow(false);
}

void TFczy::addChild()
{
    addRow(true);
}

void TFczy::BTMod0Click()
{
    setEditing(true);
    QP->edit();
}

// First any clear passwords are hashed, then CheckOperatorRows runs against JSB; a refusal that
// names a row moves the current row there so the operator sees it.
bool TFczy::rowsMayBeWritten()
{
    QString refusal;
    if (!HashClearPasswords(*QP, &refusal)) {
        ShowErrorMessage(refusal);
        return false;
    }
    int row = -1;
    refusal = CheckOperatorRows(*QP, *m_dm.JSB, &row);
    if (refusal.isEmpty())
        return true;
    if (row >= 0)
        QP->setCurrentRow(row);
    ShowErrorMessage(refusal);
    return false;
}

void TFczy::deleteSelected()
{
    if (QP->isEmpty() || !commitEdits())
        return;
    if (!AskYesNo(QStringLiteral("删除所选数据吗?")))
        return;
    // The deletion writes the whole cache: pending rows must pass the checks first.
    if ((QP->state() != Dataset::State::Browse && !QP->post()) || !rowsMayBeWritten())
        return;
    const BusyWork busy(kSaving);
    QString why;
    // Deletes the rows selected in DBG, matched on ID, and writes at once.
    if (!DeleteSelectedRowsNow(DBG, *QP, QStringLiteral("ID"), &why))
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
    loadTicks();
}

bool TFczy::BOKClick()
{
    // The buttons take no focus: a cell still being typed in is written with the rest.
    if (!commitEdits())
        return false;
    // The rights are already in the rows: each tick went into its row when it was clicked, and
    // a row whose ticks nobody changed keeps its string as stored.
    if (QP->state() != Dataset::State::Browse && !QP->post()) {
        ShowErrorMessage(QP->lastError());
        return false;
    }
    // Password hashing and the row checks run only after the current row has been posted.
    if (!rowsMayBeWritten())
        return false;
    const BusyWork busy(kSaving);
    if (!QP->updateBatch()) {
        // Everything typed and ticked stays, still editable: correct and confirm again.
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + QP->batchError().message);
        return false;
    }
    // Editing stays on after any failure, so corrections can be made and confirmed again.
    setEditing(false);
    return true;
}

// Same order as a plain cancel, with the boxes then reloaded so they show the stored QX.
void TFczy::BCanClick()
{
    DBG->discardEdit();
    DBC->discardEdit();
    QP->cancel();
    setEditing(false);
    QP->cancelBatch();
    loadTicks();
}

void TFczy::importExchange()
{
    if (!commitEdits())
        return;
    setEditing(true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    ImportExchangeFile(*QP, kTitle, QStringLiteral("ID"));
    // The boxes are reloaded because the import may have changed the current row's QX.
    loadTicks();
}

void TFczy::exportExchange()
{
    if (QP->isEmpty() || !commitEdits())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportExchangeFile(*QP, kTitle, QStringLiteral("ID"));
}

void TFczy::closeWindow()
{
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}

bool TFczy::mayClose()
{
    if (!commitEdits())
        return false;
    // BOKClick is the save step and BCanClick the discard step.
    return ConfirmLeavingChanges(
        *QP, [this] { return BOKClick(); }, [this] { BCanClick(); });
}

void TFczy::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QP->close();
    event->accept();
}

void registerOperatorWindow()
{
    // Registers a factory under the name "TFczy"; the main-window argument is not used.
    TFmain::registerWindow(QStringLiteral("TFczy"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFczy(dm); });
}
