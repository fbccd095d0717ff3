/*
 * Builds the standard grid window: a two-row button toolbar over a DataGrid bound to a Dataset
 * opened from the window's Params statement. Changes are held in the dataset's batch cache. 确认
 * commits the grid's open editor, asks mayConfirm, then writes the batch with updateBatch; 取消
 * drops the editor, the current row's edit and the batch. The toolbar buttons live in m_toolRows,
 * and layoutToolbar rebuilds the grid layout from that list whenever a button is added or
 * inserted. Closing goes through mayClose, which commits any open edit and hands BOKClick and
 * BCanClick to ConfirmLeavingChanges as the save and discard paths.
 */
#include "std_grid_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_output.h"
#include "window_kit/grid_services.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wait notices of work that takes long on big tables.
const QString kSaving = QStringLiteral("正在保存数据,请等待...");
const QString kImporting = QStringLiteral("正在导入数据,请等待...");
const QString kExporting = QStringLiteral("正在导出数据,请等待...");

// Every toolbar button takes no focus, so clicking one leaves a grid cell editor open; each
// handler then calls commitEdit itself. Auto-default is off, so Enter in the window presses no
// button. The tooltip is the trimmed caption plus "...": " 删除" gives "删除...".
QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(caption.trimmed() + QStringLiteral("..."));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TFStdGrid::TFStdGrid(TFDM& dm, const Params& params, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_params(params)
{
    setObjectName(params.objectName);
    setWindowTitle(params.caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    RzToolbar1 = new QWidget(this);
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QGridLayout(RzToolbar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setHorizontalSpacing(2);
    bar->setVerticalSpacing(2);
    BTAdd0 = toolButton(RzToolbar1, "BTAdd0", QStringLiteral("增加"));
    BTMod0 = toolButton(RzToolbar1, "BTMod0", QStringLiteral("修改"));
    SpeedButton1 = toolButton(RzToolbar1, "SpeedButton1", QStringLiteral(" 删除"));
    BOK = toolButton(RzToolbar1, "BOK", QStringLiteral("确认"));
    BCan = toolButton(RzToolbar1, "BCan", QStringLiteral("取消"));
    SpeedButton2 = toolButton(RzToolbar1, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = toolButton(RzToolbar1, "SpeedButton4", QStringLiteral("过滤"));
    BPrint = toolButton(RzToolbar1, "BPrint", QStringLiteral("打印"));
    SpeedButton6 = toolButton(RzToolbar1, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = toolButton(RzToolbar1, "SpeedButton7", QStringLiteral("显示字段"));
    RzToolButton1 = toolButton(RzToolbar1, "RzToolButton1", QStringLiteral("导入"));
    RzToolButton2 = toolButton(RzToolbar1, "RzToolButton2", QStringLiteral("导出"));
    SpeedButton8 = toolButton(RzToolbar1, "SpeedButton8", QStringLiteral("退出"));
    // Row 0 holds eight buttons and row 1 holds five. layoutToolbar places each button at its row
    // and its index within that row.
    m_toolRows = {{BTAdd0, BTMod0, SpeedButton1, BOK, BCan, SpeedButton2, SpeedButton4, BPrint},
                  {SpeedButton6, SpeedButton7, RzToolButton1, RzToolButton2, SpeedButton8}};
    layoutToolbar();
    layout->addWidget(RzToolbar1);

    QP = new Dataset(this);
    QP->setObjectName(QStringLiteral("QP"));
    QP->setConnection(dm.DBConn(), &dm.dialect());
    QP->setSql(params.sql, params.binds);
    QP->setDeferredFields(params.deferredFields);
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    layout->addWidget(DBG, 1);

    // A value the cache refuses (too long, say) is told at once; nothing is cut.
    connect(DBG, &DataGrid::editFailed, this, [](const QString& why) { ShowErrorMessage(why); });
    connect(BTAdd0, &QPushButton::clicked, this, &TFStdGrid::BTAdd0Click);
    connect(BTMod0, &QPushButton::clicked, this, &TFStdGrid::BTMod0Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFStdGrid::deleteSelected);
    connect(BOK, &QPushButton::clicked, this, &TFStdGrid::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &TFStdGrid::BCanClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFStdGrid::toggleGroupPanel);
    connect(SpeedButton4, &QPushButton::clicked, this, &TFStdGrid::toggleFilterRow);
    connect(BPrint, &QPushButton::clicked, this, &TFStdGrid::BPrintClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFStdGrid::exportToExcel);
    connect(SpeedButton7, &QPushButton::clicked, this, &TFStdGrid::chooseColumns);
    connect(RzToolButton1, &QPushButton::clicked, this, &TFStdGrid::importExchange);
    connect(RzToolButton2, &QPushButton::clicked, this, &TFStdGrid::exportExchange);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFStdGrid::closeWindow);

    // FormCreate.
    QP->open();
    DBG->setDataset(QP);
    DBG->setColumns(params.columns);
    SetGridEditing(DBG, false);
    SetConfirmButtons(BOK, BCan, false);
}

TFStdGrid::~TFStdGrid() = default;

void TFStdGrid::layoutToolbar()
{
    // Every button is removed first, so a row that gained a button re-places all of its buttons at
    // fresh columns.
    auto* bar = static_cast<QGridLayout*>(RzToolbar1->layout());
    for (const QList<QPushButton*>& row : std::as_const(m_toolRows)) {
        for (QPushButton* b : row)
            bar->removeWidget(b);
    }
    int widest = 0;
    for (int r = 0; r < m_toolRows.size(); ++r) {
        for (int i = 0; i < m_toolRows[r].size(); ++i)
            bar->addWidget(m_toolRows[r][i], r, i);
        widest = std::max(widest, int(m_toolRows[r].size()));
    }
    // A QGridLayout's column count does not shrink, so every column's stretch is reset. Only the
    // column just past the widest row then stretches, which keeps the buttons packed to the left.
    // With rows of 8 and 5 buttons, column 8 stretches; after one insertion into row 0, column 9
    // stretches and column 8 holds a button.
    for (int c = 0; c < bar->columnCount(); ++c)
        bar->setColumnStretch(c, 0);
    bar->setColumnStretch(widest, 1);
}

// The new button takes the index of `before` in the first row that contains it, and `before` moves
// one place right. When no row contains `before`, nullptr included, the button goes at the end of
// the first row.
QPushButton* TFStdGrid::insertToolButton(const char* name, const QString& caption,
                                         QPushButton* before)
{
    QPushButton* b = toolButton(RzToolbar1, name, caption);
    for (QList<QPushButton*>& row : m_toolRows) {
        const qsizetype at = row.indexOf(before);
        if (at >= 0) {
            row.insert(at, b);
            layoutToolbar();
            return b;
        }
    }
    m_toolRows.first().append(b);
    layoutToolbar();
    return b;
}

void TFStdGrid::insertAboveGrid(QWidget* panel)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    // The panel is inserted at the grid's index, so it lands directly above the grid. Several
    // calls stack in call order, each new panel just above the grid.
    box->insertWidget(box->indexOf(DBG), panel);
}

void TFStdGrid::setEditing(bool on)
{
    // The flag that isEditing reports, the grid's editability and the confirm buttons always
    // change together here.
    m_editing = on;
    SetGridEditing(DBG, on);
    SetConfirmButtons(BOK, BCan, on);
}

QVariant TFStdGrid::nextKey()
{
    return NextKeyValue(*QP, m_params.keyField, m_params.firstKey.toLongLong());
}

void TFStdGrid::BTAdd0Click()
{
    // The open cell is committed first, so a half-typed value is neither lost nor left behind the
    // new row; if the grid refuses it, no row is added.
    if (!DBG->commitEdit())
        return;
    const QVariant key = nextKey();
    if (!key.isValid())
        return;
    setEditing(true);
    // The row the key continues from: the largest key, not the last row of a header sort.
    QList<std::pair<QString, QVariant>> copied;
    // The values to copy are read before append adds the new row.
    const int last = RowWithLargestKey(*QP, QP->fieldIndex(m_params.keyField));
    if (last >= 0) {
        for (const QString& field : std::as_const(m_params.copyFromLast))
            copied.append({field, QP->value(last, QP->fieldIndex(field))});
    }
    // Fields are set in order: the key, then newRowValues, then the copied fields, so a copied
    // field overrides a start value for the same field. The && chain stops at the first failure.
    bool ok = QP->append() && QP->setFieldValue(m_params.keyField, key);
    for (const auto& [field, value] : std::as_const(m_params.newRowValues))
        ok = ok && QP->setFieldValue(field, value);
    for (const auto& [field, value] : std::as_const(copied))
        ok = ok && QP->setFieldValue(field, value);
    if (!ok || !QP->post()) {
        // The error text is read before cancel runs. Editing stays on after a failed add.
        const QString why = QP->lastError();
        QP->cancel();
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + why);
    }
}

void TFStdGrid::BTMod0Click()
{
    // Unlike add, this does not commit an open cell first; it only switches editing on and puts
    // the current row into edit.
    setEditing(true);
    QP->edit();
}

void TFStdGrid::deleteSelected()
{
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    if (!AskYesNo(QStringLiteral("删除所选数据吗?")))
        return;
    // The selected rows are deleted and written at once, not held for 确认, so the saving notice is
    // shown.
    const BusyWork busy(kSaving);
    QString why;
    if (!DeleteSelectedRowsNow(DBG, *QP, m_params.keyField, &why))
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
}

bool TFStdGrid::BOKClick()
{
    // The buttons take no focus: a cell still being typed in is written with the rest.
    if (!DBG->commitEdit() || !mayConfirm())
        return false;
    // The return value is the save path of mayClose. On failure editing stays on.
    const BusyWork busy(kSaving);
    if (!QP->updateBatch()) {
        // Everything typed stays in the window, still editable: correct and confirm again.
        ShowErrorMessage(m_params.confirmError + QStringLiteral("\r\n") + QP->batchError().message);
        return false;
    }
    setEditing(false);
    Q_EMIT confirmed();
    return true;
}

QPushButton* TFStdGrid::addToolButton(const char* name, const QString& caption)
{
    // Through the rows the toolbar is laid out from, so a later insertion keeps this button.
    QPushButton* b = toolButton(RzToolbar1, name, caption);
    // The last row of m_toolRows is the toolbar's second row.
    m_toolRows.last().append(b);
    layoutToolbar();
    return b;
}

void TFStdGrid::BCanClick()
{
    // The grid's editor is discarded before the row is cancelled. Editing then goes off, and
    // cancelBatch drops the cached changes of the whole window.
    DBG->discardEdit();
    QP->cancel();
    setEditing(false);
    QP->cancelBatch();
}

void TFStdGrid::toggleGroupPanel()
{
    DBG->setGroupPanelVisible(!DBG->groupPanelVisible());
}

void TFStdGrid::toggleFilterRow()
{
    DBG->setFilterVisible(!DBG->filterVisible());
}

void TFStdGrid::BPrintClick()
{
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    PreviewGrid(*DBG, {appSettings().InstitutionName, m_params.title});
}

void TFStdGrid::exportToExcel()
{
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    const BusyWork busy(kExporting);
    ExportGridToExcel(*DBG, *QP, ExcelFolder() + m_params.title + QStringLiteral(".xlsx"),
                      m_params.title);
}

void TFStdGrid::chooseColumns()
{
    DBG->showColumnChooser();
}

void TFStdGrid::importExchange()
{
    if (!DBG->commitEdit())
        return;
    // Editing is switched on before the file is read, so the window is in its 确认/取消 state during
    // and after the import.
    setEditing(true);
    const BusyWork busy(kImporting);
    ImportExchangeFile(*QP, exchangeTitle(), m_params.keyField);
}

void TFStdGrid::exportExchange()
{
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    const BusyWork busy(kExporting);
    ExportExchangeFile(*QP, exchangeTitle(), m_params.keyField);
}

QString TFStdGrid::exchangeTitle() const
{
    // An empty exchangeTitle falls back to the print title.
    return m_params.exchangeTitle.isEmpty() ? m_params.title : m_params.exchangeTitle;
}

void TFStdGrid::closeWindow()
{
    // Closes the enclosing frame when there is one, otherwise this widget itself.
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}

bool TFStdGrid::mayClose()
{
    if (!DBG->commitEdit())
        return false; // the operator has been told why the typed value is refused
    return ConfirmLeavingChanges(
        *QP, [this] { return BOKClick(); }, [this] { BCanClick(); });
}

void TFStdGrid::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // The dataset is closed only after leaving has been accepted; an ignored close keeps it open
    // with its cached changes.
    QP->close();
    event->accept();
}
