/*
 * Keeps the XYZYB table as a tree: rows link to their parent through PID, which matches the
 * parent's ID, and colleges carry PID -1. Dataset Q loads the whole table ordered by ID, and
 * TreeGrid DBT displays and edits it. Additions, edits, drops and imports stay pending in Q until
 * confirm writes them in one batch, while deleteSelected writes its deletion at once. m_editing,
 * set through setEditing, switches the grid and the 确认/取消 buttons together and decides whether
 * dropped rows are applied. Closing the window goes through mayClose, which offers to save or drop
 * pending changes before Q is closed.
 */
#include "college_window.h"

#include "core/busy_work.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/people_rules.h"
#include "data/services.h"
#include "grid/tree_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_services.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("学院专业信息表");

// The buttons never take focus, so clicking one leaves a cell still being typed for commitEdit to
// write.
QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // The caption is trimmed because " 删除" carries a leading space.
    b->setToolTip(caption.trimmed() + QStringLiteral("..."));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TFxyzy::TFxyzy(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFxyzy"));
    setWindowTitle(QStringLiteral("学院专业管理"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    BTAdd0 = toolButton(this, "BTAdd0", QStringLiteral("增加学院"));
    BTMod0 = toolButton(this, "BTMod0", QStringLiteral("增加专业"));
    SpeedButton6 = toolButton(this, "SpeedButton6", QStringLiteral("修改"));
    bok = toolButton(this, "bok", QStringLiteral("确认"));
    bcan = toolButton(this, "bcan", QStringLiteral("取消"));
    SpeedButton1 = toolButton(this, "SpeedButton1", QStringLiteral(" 删除"));
    RzToolButton1 = toolButton(this, "RzToolButton1", QStringLiteral("导入"));
    RzToolButton2 = toolButton(this, "RzToolButton2", QStringLiteral("导出"));
    SpeedButton2 = toolButton(this, "SpeedButton2", QStringLiteral("展开"));
    SpeedButton4 = toolButton(this, "SpeedButton4", QStringLiteral("收缩"));
    SpeedButton5 = toolButton(this, "SpeedButton5", QStringLiteral("退出"));
    for (QPushButton* b : {BTAdd0, BTMod0, SpeedButton6, bok, bcan, SpeedButton1, RzToolButton1,
                           RzToolButton2, SpeedButton2, SpeedButton4, SpeedButton5})
        bar->addWidget(b);
    bar->addStretch(1);
    layout->addLayout(bar);

    Q = new Dataset(this);
    Q->setObjectName(QStringLiteral("Q"));
    Q->setConnection(dm.DBConn(), &dm.dialect());
    Q->setSql(QStringLiteral("Select * from XYZYB order by ID"));
    DBT = new TreeGrid(this);
    DBT->setObjectName(QStringLiteral("DBT"));
    layout->addWidget(DBT, 1);
    // The footer starts at a count of zero.
    GridColumn id = MakeGridColumn("ID", "索引号", 140, GridEditor::Number);
    id.footer = QStringLiteral("共0个");
    Q->open();
    DBT->setDataset(Q);
    DBT->setColumns(
        {id, MakeGridColumn("XY", "学院", 140), MakeGridColumn("X", "系", 120),
         MakeGridColumn("ZY", "专业", 160),
         MakeGridColumn("KN", "科类", 70, GridEditor::PickList,
                        {QStringLiteral("文理"), QStringLiteral("文科"), QStringLiteral("理科")}),
         MakeGridColumn("CC", "层次", 90, GridEditor::PickList,
                        {QStringLiteral("本科四年"), QStringLiteral("专科三年")}),
         MakeGridColumn("PID", "父索引号", 80, GridEditor::Number)});
    DBT->setNodeImages(TreeGrid::NodeImages::Folders);
    // Rows dropped on the tree arrive as rowsDropped and are applied only while editing.
    DBT->setDragDropEnabled(true);
    // The window opens in browse mode.
    setEditing(false);

    connect(DBT, &TreeGrid::editFailed, this, [](const QString& why) { ShowErrorMessage(why); });
    connect(DBT, &TreeGrid::rowsDropped, this, &TFxyzy::onRowsDropped);
    connect(BTAdd0, &QPushButton::clicked, this, &TFxyzy::addCollege);
    connect(BTMod0, &QPushButton::clicked, this, &TFxyzy::addMajor);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFxyzy::modify);
    connect(bok, &QPushButton::clicked, this, &TFxyzy::confirm);
    connect(bcan, &QPushButton::clicked, this, &TFxyzy::cancel);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFxyzy::deleteSelected);
    connect(RzToolButton1, &QPushButton::clicked, this, &TFxyzy::importExchange);
    connect(RzToolButton2, &QPushButton::clicked, this, &TFxyzy::exportExchange);
    connect(SpeedButton2, &QPushButton::clicked, DBT, &TreeGrid::expandAll);
    connect(SpeedButton4, &QPushButton::clicked, DBT, &TreeGrid::collapseAll);
    connect(SpeedButton5, &QPushButton::clicked, this, &TFxyzy::closeWindow);
}

TFxyzy::~TFxyzy() = default;

void TFxyzy::setEditing(bool on)
{
    m_editing = on;
    DBT->setEditing(on);
    SetConfirmButtons(bok, bcan, on);
}

void TFxyzy::addRow(const QVariant& parent, const QVariant& college, const QString& editField)
{
    // A key is proposed (the largest + 1); the operator may type another.
    const qint64 key = NextKeyValue(*Q, QStringLiteral("ID"), 1);
    // The chain stops at the first failing step; an invalid college, as addCollege passes, skips
    // setting XY.
    const bool ok = Q->append() && Q->setFieldValue(u"ID", key) &&
                    Q->setFieldValue(u"PID", parent) &&
                    (!college.isValid() || Q->setFieldValue(u"XY", college)) && Q->post();
    if (!ok) {
        // The error is read before cancel discards the half-made row, so the message comes from
        // the step that failed.
        const QString why = Q->lastError();
        Q->cancel();
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + why);
        return;
    }
    // The tree is expanded so the new row is visible before its cell opens for typing.
    DBT->expandAll();
    DBT->editCell(Q->currentRow(), editField);
}

void TFxyzy::addCollege()
{
    if (!DBT->commitEdit())
        return;
    setEditing(true);
    // Parent -1 makes the new row a top-level college.
    addRow(-1, QVariant(), QStringLiteral("XY"));
}

void TFxyzy::addMajor()
{
    if (!DBT->commitEdit())
        return;
    // The focused row may itself be a major; the new row then goes under that major, still
    // repeating its XY.
    const int focused = DBT->currentDatasetRow();
    if (focused < 0) {
        ShowErrorMessage(QStringLiteral("请先选择学院!"));
        return;
    }
    setEditing(true);
    // Under the focused node, repeating its college's name.
    addRow(Q->value(focused, Q->fieldIndex(u"ID")), Q->value(focused, Q->fieldIndex(u"XY")),
           QStringLiteral("ZY"));
}

void TFxyzy::modify()
{
    setEditing(true);
}

// Returns whether the write succeeded, so mayClose can use it as the save step.
bool TFxyzy::confirm()
{
    // A cell that fails to commit stops the confirm before anything is written.
    if (!DBT->commitEdit())
        return false;
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    if (!Q->updateBatch()) {
        // Everything stays pending and editable: correct it and confirm again.
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + Q->batchError().message);
        return false;
    }
    setEditing(false);
    // The college and major drop-downs of other windows show the change.
    if (m_dm.XYZYB && !m_dm.XYZYB->hasPendingChanges())
        m_dm.XYZYB->open();
    return true;
}

// Order: the open cell is discarded, the current row's edit is cancelled, editing is turned off,
// and then the whole pending batch is dropped.
void TFxyzy::cancel()
{
    DBT->discardEdit();
    Q->cancel();
    setEditing(false);
    Q->cancelBatch();
}

void TFxyzy::deleteSelected()
{
    if (Q->isEmpty() || !DBT->commitEdit())
        return;
    // The selection plus every descendant, counted once each; below counts only descendants that
    // were not themselves selected. Example: a college selected alone with three majors under it
    // gives a question that mentions 3 rows.
    QSet<int> rows;
    QList<int> selected = DBT->selectedDatasetRows();
    for (int r : std::as_const(selected))
        rows.insert(r);
    int below = 0;
    for (int r : std::as_const(selected)) {
        for (int d : TreeDescendants(*Q, r)) {
            if (!rows.contains(d)) {
                rows.insert(d);
                ++below;
            }
        }
    }
    QString question = QStringLiteral("删除所选数据吗?");
    if (below > 0)
        question += QStringLiteral("\r\n其下的%1条下级数据也将一并删除!").arg(below);
    // A "no" answer changes nothing; otherwise the rows are deleted and written at once, unlike
    // confirm's pending batch.
    if (!AskYesNo(question) || rows.isEmpty())
        return;
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    QString why;
    if (!DeleteRowsAndWrite(*Q, std::vector<int>(rows.cbegin(), rows.cend()), &why))
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
}

void TFxyzy::onRowsDropped(const QList<int>& rows, int target, bool copy)
{
    // Drops made while browsing are ignored.
    if (!m_editing)
        return;
    QString error;
    // The copy flag chooses between copying and moving the rows under the target; the tree is
    // expanded whether or not the operation succeeded.
    const bool ok =
        copy ? CopyTreeRows(*Q, rows, target, &error) : MoveTreeRows(*Q, rows, target, &error);
    if (!ok)
        ShowErrorMessage(error);
    DBT->expandAll();
}

void TFxyzy::importExchange()
{
    if (!DBT->commitEdit())
        return;
    // Import switches editing on so the imported rows stay pending for 确认 or 取消.
    setEditing(true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    ImportExchangeFile(*Q, kTitle, QStringLiteral("ID"));
}

void TFxyzy::exportExchange()
{
    // With no rows there is nothing to export.
    if (Q->isEmpty() || !DBT->commitEdit())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportExchangeFile(*Q, kTitle, QStringLiteral("ID"));
}

void TFxyzy::closeWindow()
{
    // Closes the frame holding the window when there is one, otherwise the window itself.
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}

bool TFxyzy::mayClose()
{
    // A cell that won't commit keeps the window open; otherwise ConfirmLeavingChanges is given
    // confirm as the save step and cancel as the discard step.
    if (!DBT->commitEdit())
        return false;
    return ConfirmLeavingChanges(
        *Q, [this] { return confirm(); }, [this] { cancel(); });
}

void TFxyzy::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open with its changes.
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // Q is closed only once leaving has been approved.
    Q->close();
    event->accept();
}

void registerCollegeWindow()
{
    // Registers a factory under the name "TFxyzy"; the main-window argument is not used.
    TFmain::registerWindow(QStringLiteral("TFxyzy"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFxyzy(dm); });
}
