/*
 * Helpers shared by grid windows. They switch a grid's edit mode and set toolbar buttons from the
 * editing flag and the dataset's contents. They act on the grid's selected rows by key, ask before
 * pending changes are left, build lookup columns from named layouts and check score boxes. The
 * selection helpers map grid rows to dataset rows through a KeyIndex built in one pass over the
 * key column, comparing KeyIndex::keyText values. Null grids and null buttons are skipped.
 */
#include "grid_services.h"

#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/key_index.h"
#include "data/people_rules.h"
#include "data/services.h"
#include "grid/data_grid.h"

#include <QAbstractButton>
#include <QLineEdit>

void SetGridEditing(DataGrid* grid, bool on)
{
    if (grid && grid->isEditing() != on)
        grid->setEditing(on);
}

void SetConfirmButtons(QAbstractButton* confirm, QAbstractButton* cancel, bool on)
{
    if (confirm)
        confirm->setEnabled(on);
    if (cancel)
        cancel->setEnabled(on);
}

void UpdateToolbarState(bool editing, QAbstractButton* add, QAbstractButton* modify,
                        QAbstractButton* confirm, QAbstractButton* cancel, QAbstractButton* remove,
                        QAbstractButton* excel, QAbstractButton* eighth, const Dataset& dataset)
{
    // A closed dataset counts as having no rows, whatever it may hold.
    const bool hasRows = dataset.isOpen() && !dataset.isEmpty();
    if (add)
        add->setEnabled(dataset.isOpen());
    for (QAbstractButton* b : {modify, remove, excel}) {
        if (b)
            b->setEnabled(!editing && hasRows);
    }
    // add's state has just been set from isOpen, so this reads it fresh. Editing on an open
    // dataset enables add, and so confirm, cancel and eighth, while modify, remove and excel stay
    // disabled.
    const bool canConfirm =
        editing && ((add && add->isEnabled()) || (modify && modify->isEnabled()));
    for (QAbstractButton* b : {confirm, cancel, eighth}) {
        if (b)
            b->setEnabled(canConfirm);
    }
}

namespace {
// The dataset rows of the grid's selection, found by their key text as the merges find theirs:
// one pass to index the keys, not a search per row. ok turns false when a key is not found.
std::vector<int> selectedRowsByKey(DataGrid* grid, const Dataset& dataset, const QString& keyField,
                                   bool* ok)
{
    std::vector<int> rows;
    // A key field that is missing fails the whole lookup: no rows, and ok is false.
    const int key = dataset.fieldIndex(keyField);
    if (key < 0) {
        *ok = false;
        return rows;
    }
    const QList<int> selected = grid->selectedDatasetRows();
    rows.reserve(size_t(selected.size()));
    const KeyIndex index(dataset, key);
    for (int row : selected) {
        // A selected row whose key text the index does not hold is left out and marks the result
        // incomplete; the rows found are still returned.
        const int found = index.find(KeyIndex::keyText(dataset.cell(row, key)));
        if (found >= 0)
            rows.push_back(found);
        else
            *ok = false;
    }
    return rows;
}
} // namespace

int DeleteSelectedRows(DataGrid* grid, Dataset& dataset, const QString& keyField)
{
    if (!grid)
        return -1;
    bool ok = true;
    dataset.disableControls();
    const std::vector<int> rows = selectedRowsByKey(grid, dataset, keyField, &ok);
    const int deleted = dataset.deleteRows(rows);
    dataset.enableControls();
    // The selection is cleared after the delete, since the selected display rows no longer match
    // the dataset.
    grid->clearSelection();
    // Any missing key or a deleteRows failure gives -1. Three selected, one not found and two
    // deleted gives -1, although two rows are gone.
    return ok && deleted >= 0 ? deleted : -1;
}

bool DeleteSelectedRowsNow(DataGrid* grid, Dataset& dataset, const QString& keyField, QString* why)
{
    if (!grid)
        return false;
    bool found = true;
    const std::vector<int> rows = selectedRowsByKey(grid, dataset, keyField, &found);
    // The selection is cleared before the write, so the grid holds no selection of rows the write
    // may replace.
    grid->clearSelection();
    return DeleteRowsAndWrite(dataset, rows, why);
}

int SetFieldForSelectedRows(DataGrid* grid, Dataset& dataset, const QString& keyField,
                            const QVariant& value, const QString& targetField)
{
    if (!grid)
        return 0;
    const int key = dataset.fieldIndex(keyField);
    if (key < 0)
        return 0;
    // Row numbers become key texts before the change, so the same rows can be found by key once
    // the grid's rows are reset.
    QStringList keys;
    const QList<int> selected = grid->selectedDatasetRows();
    keys.reserve(selected.size());
    for (int row : selected)
        keys.append(KeyIndex::keyText(dataset.cell(row, key)));
    const int changed = SetFieldForKeys(dataset, keyField, keys, value, targetField);
    // The change resets the grid's rows; the same rows stay selected for the next change.
    const KeyIndex index(dataset, key);
    QList<int> again;
    again.reserve(keys.size());
    for (const QString& k : std::as_const(keys)) {
        // Keys no longer present after the change drop out of the new selection.
        if (const int row = index.find(k); row >= 0)
            again.append(row);
    }
    grid->selectDatasetRows(again);
    return changed;
}

bool ConfirmLeavingChanges(Dataset& dataset, const std::function<bool()>& save,
                           const std::function<void()>& discard)
{
    if (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert)
        dataset.post(); // a row opened for editing but left unchanged is no change
    if (!dataset.hasPendingChanges())
        return true;
    // A yes leaves the window only if save() reports success. Answering no to both questions keeps
    // the window and the pending changes.
    if (AskYesNo(QStringLiteral("数据已修改, 是否保存?")))
        return save();
    if (AskYesNo(QStringLiteral("放弃所做的修改吗?"), true)) {
        discard();
        return true;
    }
    return false;
}

GridColumn LayoutLookupColumn(TFDM& dm, QStringView layout, const char* field, const char* caption,
                              int width, const char* display)
{
    // An unknown layout name gives a plain column without a lookup.
    const LookupLayout* l = findLookupLayout(layout);
    if (!l)
        return MakeGridColumn(field, caption, width);
    QStringList shown, captions;
    for (const LookupLayout::Column& c : l->visible) {
        shown << QLatin1String(c.field);
        captions << QString::fromUtf8(c.caption);
    }
    // The layout's dataset is looked up by name in the data module. Its fields are read as Latin-1
    // and its captions as UTF-8.
    return MakeLookupColumn(field, caption, width, dm.dataset(QString::fromLatin1(l->dataset)),
                            l->keyField, shown, captions, display);
}

bool CheckScoreEdit(QLineEdit* box, double lower, double upper, const QString& detail)
{
    // A missing or read-only box passes without its text being checked.
    if (!box || box->isReadOnly())
        return true;
    // An empty refusal means the text is accepted. Otherwise the refusal is shown as it stands.
    const QString refusal = ScoreEditRefusal(box->text(), lower, upper, detail);
    if (refusal.isEmpty())
        return true;
    ShowErrorMessage(refusal);
    box->setFocus();
    box->selectAll();
    return false;
}
