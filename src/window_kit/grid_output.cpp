/*
 * Turns a grid's contents into output: a print preview built from the grid's visible columns,
 * display rows and footers, and an .xlsx export of every dataset row. A file-local flag marks the
 * preview as open, so a second request made while the preview call runs returns false. The flag is
 * set only around that call. The export takes values from the dataset, text from the grid for
 * lookup and coded columns, and reports the outcome in a message box.
 */
#include "grid_output.h"

#include "core/busy_work.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/grid_report.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool g_previewOpen = false;
} // namespace

bool PreviewOpen()
{
    return g_previewOpen;
}

bool PreviewGrid(DataGrid& grid, const QStringList& titleLines)
{
    if (g_previewOpen)
        return false;
    GridReport report;
    report.titleLines = titleLines;
    const QList<GridColumn> columns = grid.visibleColumns();
    for (const GridColumn& c : columns)
        report.columns.append({c.caption, c.editor == GridEditor::Number, c.band, c.repeatOnPages});
    for (const DataGrid::DisplayRow& row : grid.displayRows()) {
        BusyWork::tick();
        GridReport::Row out;
        out.isGroup = row.isGroup;
        out.level = row.level;
        out.groupText = row.groupText;
        // Group heading rows carry only their level and text. Data rows get one cell per visible
        // column, read through the grid so the text matches the screen.
        if (!row.isGroup) {
            for (const GridColumn& c : columns)
                out.cells.append(grid.cellText(row.datasetRow, c.field));
        }
        report.rows.append(out);
    }
    bool anyFooter = false;
    for (const GridColumn& c : columns) {
        report.footers.append(grid.footerText(c.field));
        anyFooter = anyFooter || !c.footer.isEmpty();
    }
    // The report gets a footer row only when some visible column defines a footer. With three
    // columns and all footers empty, the three collected texts are dropped.
    if (!anyFooter)
        report.footers.clear();
    g_previewOpen = true;
    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
    g_previewOpen = false;
    return true;
}

bool ExportGridToExcel(DataGrid& grid, const Dataset& rows, const QString& file,
                       const QString& sheetName)
{
    // The folder is created first, so a path into a directory that does not exist yet can still be
    // written.
    QDir().mkpath(QFileInfo(file).absolutePath());
    SheetTable table;
    const QList<GridColumn> columns = grid.visibleColumns();
    for (const GridColumn& c : columns) {
        table.header.append(c.caption);
        table.bands.append(c.band);
    }
    table.rows.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        BusyWork::tick();
        QVariantList row;
        for (const GridColumn& c : columns) {
            // Lookup and coded columns are written as shown; numbers as the grid shows them,
            // rounded to its decimals; the rest keep their type.
            const QVariant value = rows.value(r, rows.fieldIndex(c.field));
            if (c.editor == GridEditor::Lookup || c.displayText)
                row.append(grid.cellText(r, c.field));
            else if ((value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) &&
                     !value.isNull()) // an empty number (PostgreSQL types its NULLs) is no 0
                row.append(c.formatAt(rows, r).rounded(value.toDouble()));
            else
                row.append(value);
        }
        table.rows.append(row);
    }
    // The lambda captures columns and rows by reference, so writeXlsxTable must use it before this
    // function returns. It gives each cell the spreadsheet code of its column's format at that
    // row.
    table.numberFormat = [&](qsizetype r, qsizetype c) {
        return columns[c].formatAt(rows, int(r)).spreadsheetCode();
    };
    QString error;
    if (!writeXlsxTable(file, sheetName, table, &error)) {
        ShowErrorMessage(QStringLiteral("导出失败!\r\n") + error);
        return false;
    }
    ShowInfoMessage(QStringLiteral("导出成功!\r\n") + file, true);
    return true;
}
