/*
 * Shows a dataset as a tree through two stacked proxies: the dataset's model feeds the
 * column-settings proxy, whose columns the ID tree proxy links by the ID and PID fields, and the
 * GridView shows the tree proxy. applyColumns pushes the columns and the link columns to the
 * proxies and the view; it must run again whenever the dataset, the columns or the link fields
 * change. A reset of the tree reruns it only when the dataset's field names differ from those last
 * applied. The view's current-row, button and edit-failure signals are passed on as the grid's
 * own.
 */
#include "tree_grid.h"

#include "data/dataset.h"
#include "data/dataset_model.h"
#include "grid/column_settings_proxy_model.h"
#include "grid/data_grid_delegate.h"
#include "grid/grid_header.h"
#include "grid/grid_view.h"
#include "grid/id_tree_proxy_model.h"

#include <QVBoxLayout>

TreeGrid::TreeGrid(QWidget* parent)
    : QWidget(parent), m_settings(new ColumnSettingsProxyModel(this)),
      m_tree(new IdTreeProxyModel(this)), m_view(new GridView(this, this))
{
    // The tree proxy sits above the settings proxy, so it links rows by the settings proxy's
    // column numbers.
    m_tree->setSourceModel(m_settings);
    m_view->setTopModel(m_tree);
    m_view->setRootIsDecorated(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view->header(), &QHeaderView::sectionClicked, this, &TreeGrid::sortBy);
    connect(m_view, &GridView::currentDatasetRowChanged, this, &TreeGrid::currentRowChanged);
    connect(m_view, &GridView::editFailed, this, &TreeGrid::editFailed);
    connect(m_view->gridDelegate(), &GridDelegate::buttonClicked, this,
            [this](const QModelIndex& index) {
                // The button's row is mapped back to the dataset's row; without a dataset the
                // field name is empty.
                const int row = m_view->datasetRowOf(index);
                Q_EMIT cellButtonClicked(row, m_dataset ? m_dataset->field(index.column()).name
                                                        : QString());
            });
    connect(m_tree, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList fields = m_dataset ? m_dataset->fieldNames() : QStringList();
        // A reset that leaves the field names as last applied keeps the columns as they are; the
        // tree is expanded after every reset.
        if (fields != m_appliedFields)
            applyColumns();
        m_view->expandAll();
    });
}

TreeGrid::~TreeGrid()
{
    // The editor is dropped before the members go, while its signals' handlers can still run.
    m_view->discardEditor(); // while the handlers of its signals can still run
}

void TreeGrid::setDataset(Dataset* dataset)
{
    // The old dataset's destroyed connection is dropped first, so its later destruction cannot
    // clear a newer dataset.
    disconnect(m_datasetGone);
    if (dataset) // a dataset going first leaves the grid empty, not dangling
        m_datasetGone =
            connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    m_dataset = dataset;
    // The view hands back the model it shows the dataset through, and that model becomes the
    // settings proxy's source.
    m_view->showDataset(dataset, this,
                        [this](DatasetModel* model) { m_settings->setSourceModel(model); });
    applyColumns();
}

Dataset* TreeGrid::dataset() const
{
    return m_dataset;
}

void TreeGrid::setColumns(const QList<DataGrid::Column>& columns)
{
    m_columns = columns;
    applyColumns();
}

void TreeGrid::setLinkFields(const QString& idField, const QString& pidField)
{
    m_idField = idField;
    m_pidField = pidField;
    applyColumns();
}

void TreeGrid::applyColumns()
{
    // Recorded so that the tree's reset handler can tell whether the fields changed since this
    // call.
    m_appliedFields = m_dataset ? m_dataset->fieldNames() : QStringList();
    m_settings->setColumns(m_columns);
    m_tree->setLinkColumns(m_settings->columnOf(m_idField), m_settings->columnOf(m_pidField));
    m_view->applyColumns(m_columns,
                         [this](const QString& field) { return m_settings->columnOf(field); });
    m_view->expandAll();
}

void TreeGrid::setEditing(bool on)
{
    m_view->setEditing(on);
}

bool TreeGrid::isEditing() const
{
    return m_view->isEditing();
}

int TreeGrid::currentDatasetRow() const
{
    return m_view->currentDatasetRow();
}

QList<int> TreeGrid::selectedDatasetRows() const
{
    return m_view->selectedDatasetRows();
}

QTreeView* TreeGrid::view() const
{
    return m_view;
}

bool TreeGrid::commitEdit()
{
    return m_view->commitEditor();
}

void TreeGrid::discardEdit()
{
    m_view->discardEditor();
}

void TreeGrid::sortBy(int column)
{
    // The header section is taken as the dataset's field index; clicks outside the dataset's
    // fields, or with no dataset, are ignored, and a failed sort is reported as editFailed.
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        return;
    QString error;
    if (!m_view->sortByColumn(column, m_dataset->field(column).name, &error))
        Q_EMIT editFailed(error);
}
