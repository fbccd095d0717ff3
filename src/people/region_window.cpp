/*
 * Maintains the SYB table of provinces and their regions through one query, Q, shown both as a
 * tree (DBC) and as a flat grid (DBG). Buttons put the window into editing mode and add rows to Q;
 * the rows stay pending until 确认 writes the batch, and 取消 drops it. The toolbar is recomputed
 * whenever editing mode changes and whenever Q is reset or gains or loses a row. Most actions
 * first commit both editors and stop when either refuses. Closing goes through mayClose, which may
 * save or discard pending changes.
 */
#include "region_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/people_rules.h"
#include "grid/data_grid.h"
#include "grid/tree_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_output.h"
#include "window_kit/grid_services.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("省份地区信息表");

// With no hint the tooltip is the trimmed caption plus "...", so " 删除" gives "删除...". The button
// never takes focus, so a click leaves the grid's editor focused.
QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint = QString())
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint.isEmpty() ? caption.trimmed() + QStringLiteral("...") : hint);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TFSetSY::TFSetSY(TFDM& dm, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFSetSY"));
    setWindowTitle(QStringLiteral("省份地区表"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* barWidget = new QWidget(this);
    auto* bar = new QGridLayout(barWidget);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    BtnAdd = toolButton(this, "BtnAdd", QStringLiteral("增加省份"));
    SpeedButton1 = toolButton(this, "SpeedButton1", QStringLiteral("增加地区"));
    BtnModify = toolButton(this, "BtnModify", QStringLiteral("修改"));
    BtnDelete = toolButton(this, "BtnDelete", QStringLiteral(" 删除"));
    BtnOK = toolButton(this, "BtnOK", QStringLiteral("确认"));
    BtnCan = toolButton(this, "BtnCan", QStringLiteral("取消"));
    BtnGroup = toolButton(this, "BtnGroup", QStringLiteral("分组"));
    BtnFilter = toolButton(this, "BtnFilter", QStringLiteral("过滤"));
    BtnField = toolButton(this, "BtnField", QStringLiteral("显示字段"));
    BtnPrint = toolButton(this, "BtnPrint", QStringLiteral("打印"));
    BtnExcel = toolButton(this, "BtnExcel", QStringLiteral("导出Excel表"));
    BtnImport = toolButton(this, "BtnImport", QStringLiteral("导入"));
    BtnExport = toolButton(this, "BtnExport", QStringLiteral("导出"));
    BtnExit = toolButton(this, "BtnExit", QStringLiteral("退出"));
    const QList<QPushButton*> buttons = {BtnAdd,   SpeedButton1, BtnModify, BtnDelete, BtnOK,
                                         BtnCan,   BtnGroup,     BtnFilter, BtnField,  BtnPrint,
                                         BtnExcel, BtnImport,    BtnExport, BtnExit};
    // Fourteen buttons in rows of eight: index i goes to row i / 8, column i % 8, so BtnField (8)
    // starts the second row and BtnExit (13) lands at row 1, column 5.
    for (int i = 0; i < buttons.size(); ++i)
        bar->addWidget(buttons[i], i / 8, i % 8);
    // The empty ninth column takes all spare width, keeping the buttons packed to the left.
    bar->setColumnStretch(8, 1);
    layout->addWidget(barWidget);

    Q = new Dataset(this);
    Q->setObjectName(QStringLiteral("Q"));
    Q->setConnection(dm.DBConn(), &dm.dialect());
    // Ordered by ID, so both views list rows in code order.
    Q->setSql(QStringLiteral("select * from SYB order by ID"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    DBC = new TreeGrid(split);
    DBC->setObjectName(QStringLiteral("DBC"));
    DBG = new DataGrid(split);
    DBG->setObjectName(QStringLiteral("DBG"));
    split->addWidget(DBC);
    split->addWidget(DBG);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // FormShow.
    Q->open();
    // The tree shows only the name; ID and PID are loaded with it but hidden.
    GridColumn treeId = MakeGridColumn("ID", "编码", 80);
    treeId.visible = false;
    GridColumn treePid = MakeGridColumn("PID", "省份", 80);
    treePid.visible = false;
    DBC->setDataset(Q);
    DBC->setColumns({MakeGridColumn("MC", "省份地区", 220), treeId, treePid});
    DBC->setNodeImages(TreeGrid::NodeImages::Leaves);
    GridColumn id = MakeGridColumn("ID", "编码", 90, GridEditor::Number);
    id.footer = QStringLiteral("共0个");
    DBG->setDataset(Q);
    DBG->setColumns({id, MakeGridColumn("MC", "省份地区", 200),
                     MakeGridColumn("PID", "父索引号", 90, GridEditor::Number)});
    // Starts in browse mode, which also sets the toolbar for the first time.
    setEditing(false);

    connect(DBG, &DataGrid::editFailed, this, [](const QString& why) { ShowErrorMessage(why); });
    connect(DBC, &TreeGrid::editFailed, this, [](const QString& why) { ShowErrorMessage(why); });
    // Row counts drive the toolbar, so it is recomputed whenever rows appear or vanish.
    connect(Q, &Dataset::reset, this, &TFSetSY::updateToolbar);
    connect(Q, &Dataset::rowInserted, this, &TFSetSY::updateToolbar);
    connect(Q, &Dataset::rowRemoved, this, &TFSetSY::updateToolbar);
    connect(BtnAdd, &QPushButton::clicked, this, &TFSetSY::addProvince);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFSetSY::addRegion);
    connect(BtnModify, &QPushButton::clicked, this, &TFSetSY::modify);
    connect(BtnDelete, &QPushButton::clicked, this, &TFSetSY::deleteSelected);
    connect(BtnOK, &QPushButton::clicked, this, &TFSetSY::confirm);
    connect(BtnCan, &QPushButton::clicked, this, &TFSetSY::cancel);
    connect(BtnGroup, &QPushButton::clicked, this,
            [this] { DBG->setGroupPanelVisible(!DBG->groupPanelVisible()); });
    connect(BtnFilter, &QPushButton::clicked, this,
            [this] { DBG->setFilterVisible(!DBG->filterVisible()); });
    connect(BtnField, &QPushButton::clicked, DBG, &DataGrid::showColumnChooser);
    connect(BtnPrint, &QPushButton::clicked, this, &TFSetSY::print);
    connect(BtnExcel, &QPushButton::clicked, this, &TFSetSY::exportExcel);
    connect(BtnImport, &QPushButton::clicked, this, &TFSetSY::importExchange);
    connect(BtnExport, &QPushButton::clicked, this, &TFSetSY::exportExchange);
    connect(BtnExit, &QPushButton::clicked, this, &TFSetSY::closeWindow);
}

TFSetSY::~TFSetSY() = default;

void TFSetSY::updateToolbar()
{
    // 增加地区 is not managed and stays enabled.
    UpdateToolbarState(m_editing, BtnAdd, BtnModify, BtnOK, BtnCan, BtnDelete, BtnExcel, nullptr,
                       *Q);
    // 导出 follows 导出Excel表's enabled state.
    BtnExport->setEnabled(BtnExcel->isEnabled());
}

void TFSetSY::setEditing(bool on)
{
    m_editing = on;
    SetGridEditing(DBG, on);
    DBC->setEditing(on);
    updateToolbar();
}

bool TFSetSY::commitEditors()
{
    // If the grid's editor refuses, the tree's editor is not committed either, and callers stop.
    return DBG->commitEdit() && DBC->commitEdit();
}

void TFSetSY::addRow(qint64 key, const QVariant& parent)
{
    // The name of the current row, for the operator to overwrite.
    const QVariant name = Q->currentRow() >= 0 ? Q->fieldValue(u"MC") : QVariant();
    // Each field is set only if the step before it succeeded; on a failure the half-made row is
    // cancelled so nothing is left pending.
    const bool ok = Q->append() && Q->setFieldValue(u"ID", key) &&
                    Q->setFieldValue(u"PID", parent) && Q->setFieldValue(u"MC", name) && Q->post();
    if (!ok) {
        const QString why = Q->lastError();
        Q->cancel();
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + why);
    }
    // Expanding every node keeps the new row visible in the tree.
    DBC->expandAll();
}

void TFSetSY::addProvince()
{
    if (!commitEditors())
        return;
    setEditing(true);
    // A province is stored with PID -1, which marks it as top level.
    addRow(NextProvinceKey(*Q), -1);
}

void TFSetSY::addRegion()
{
    if (!commitEditors())
        return;
    // The focused row is taken from the tree, not from the grid.
    const int focused = DBC->currentDatasetRow();
    if (focused < 0) {
        ShowErrorMessage(QStringLiteral("请先选择省份!"));
        return;
    }
    setEditing(true);
    // The table has two levels: a region focused adds beside it, under its province.
    const qint64 province = ProvinceOfRow(*Q, focused);
    addRow(NextRegionKey(*Q, province), province);
}

void TFSetSY::modify()
{
    setEditing(true);
    // Unlike the add buttons, this does not commit the editors first; it only switches mode and
    // opens the current row for editing.
    Q->edit();
}

void TFSetSY::deleteSelected()
{
    if (Q->isEmpty() || !commitEditors())
        return;
    if (!AskYesNo(QStringLiteral("删除所选数据吗?")))
        return;
    // The busy notice lives until the function returns.
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    // A province's regions stay: students' 地区 still refer to them.
    QString why;
    // A failed delete is reported with the reason the helper gives; the toolbar is recomputed
    // either way.
    if (!DeleteSelectedRowsNow(DBG, *Q, QStringLiteral("ID"), &why))
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
    updateToolbar();
}

bool TFSetSY::confirm()
{
    if (!commitEditors())
        return false;
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    // On a failed write the window stays in editing mode and the pending changes remain, so the
    // operator can correct and retry.
    if (!Q->updateBatch()) {
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + Q->batchError().message);
        return false;
    }
    setEditing(false);
    return true;
}

void TFSetSY::cancel()
{
    // Open editor text is thrown away first, then the current row's edit, then every pending
    // change of the batch.
    DBG->discardEdit();
    DBC->discardEdit();
    Q->cancel();
    Q->cancelBatch();
    setEditing(false);
}

void TFSetSY::print()
{
    if (Q->isEmpty() || !commitEditors())
        return;
    // The preview is headed by the institution's name from the settings and the table's title.
    PreviewGrid(*DBG, {appSettings().InstitutionName, kTitle});
}

void TFSetSY::exportExcel()
{
    if (Q->isEmpty() || !commitEditors())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    // The file is named after the title, with the .xlsx extension, in the Excel folder.
    ExportGridToExcel(*DBG, *Q, ExcelFolder() + kTitle + QStringLiteral(".xlsx"), kTitle);
}

void TFSetSY::importExchange()
{
    if (!commitEditors())
        return;
    // The window is in editing mode before the import and stays there afterwards, so the imported
    // data is then confirmed or cancelled like any other edit.
    setEditing(true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    ImportExchangeFile(*Q, kTitle, QStringLiteral("ID"));
    updateToolbar();
}

void TFSetSY::exportExchange()
{
    if (Q->isEmpty() || !commitEditors())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportExchangeFile(*Q, kTitle, QStringLiteral("ID"));
}

void TFSetSY::closeWindow()
{
    // A window hosted in a frame closes the frame rather than itself.
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}

bool TFSetSY::mayClose()
{
    if (!commitEditors())
        return false;
    // confirm serves as the save step and cancel as the discard step.
    return ConfirmLeavingChanges(
        *Q, [this] { return confirm(); }, [this] { cancel(); });
}

void TFSetSY::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window open; an accepted one closes the query first.
    if (!mayClose()) {
        event->ignore();
        return;
    }
    Q->close();
    event->accept();
}

void registerRegionWindow()
{
    // Unlike the password window, this one is registered without the extra flag.
    TFmain::registerWindow(QStringLiteral("TFSetSY"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFSetSY(dm); });
}
