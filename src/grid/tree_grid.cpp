#include "tree_grid.h"

#include "data/dataset.h"
#include "data/dataset_model.h"
#include "grid/column_settings_proxy_model.h"
#include "grid/data_grid_delegate.h"
#include "grid/data_grid_panels.h"
#include "grid/grid_header.h"
#include "grid/grid_view.h"
#include "grid/id_tree_proxy_model.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

TreeGrid::TreeGrid(QWidget* parent)
    : QWidget(parent), m_settings(new ColumnSettingsProxyModel(this)),
      m_tree(new IdTreeProxyModel(this)), m_view(new GridView(this, this)),
      m_footer(new FooterBar(
          m_view,
          [this](int column) {
              return m_dataset && column >= 0 && column < m_dataset->fieldCount()
                         ? footerText(m_dataset->field(column).name)
                         : QString();
          },
          this))
{
    m_tree->setSourceModel(m_settings);
    m_view->setTopModel(m_tree);
    m_view->setRootIsDecorated(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_footer->hide();
    m_view->viewport()->installEventFilter(this);
    const auto repaintFooter = [this] { m_footer->update(); };
    connect(m_tree, &QAbstractItemModel::modelReset, m_footer, repaintFooter);
    connect(m_tree, &QAbstractItemModel::rowsInserted, m_footer, repaintFooter);
    connect(m_tree, &QAbstractItemModel::rowsRemoved, m_footer, repaintFooter);
    connect(m_view->header(), &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(m_view->header(), &QHeaderView::sectionMoved, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    // The folder images follow the nodes' state.
    connect(m_view, &QTreeView::expanded, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_view, &QTreeView::collapsed, m_view->viewport(), qOverload<>(&QWidget::update));

    connect(m_view->header(), &QHeaderView::sectionClicked, this, &TreeGrid::sortBy);
    connect(m_view, &GridView::currentDatasetRowChanged, this, &TreeGrid::currentRowChanged);
    connect(m_view, &GridView::editFailed, this, &TreeGrid::editFailed);
    connect(m_view->gridDelegate(), &GridDelegate::buttonClicked, this,
            [this](const QModelIndex& index) {
                const int row = m_view->datasetRowOf(index);
                Q_EMIT cellButtonClicked(row, m_dataset ? m_dataset->field(index.column()).name
                                                        : QString());
            });
    connect(m_tree, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList fields = m_dataset ? m_dataset->fieldNames() : QStringList();
        if (fields != m_appliedFields)
            applyColumns();
        m_view->expandAll();
    });
}

TreeGrid::~TreeGrid()
{
    m_view->discardEditor(); // while the handlers of its signals can still run
}

void TreeGrid::setDataset(Dataset* dataset)
{
    disconnect(m_datasetGone);
    if (dataset) // a dataset going first leaves the grid empty, not dangling
        m_datasetGone =
            connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    m_dataset = dataset;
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
    bool footers = false;
    for (const DataGrid::Column& c : std::as_const(m_columns))
        footers = footers || !c.footer.isEmpty();
    m_footer->setVisible(footers);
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

bool TreeGrid::commitEdit()
{
    return m_view->commitEditor();
}

void TreeGrid::discardEdit()
{
    m_view->discardEditor();
}

void TreeGrid::editCell(int datasetRow, const QString& field)
{
    if (!m_dataset)
        return;
    const QModelIndex cell = m_view->indexOfDatasetRow(datasetRow, m_settings->columnOf(field));
    if (!cell.isValid())
        return;
    m_view->scrollTo(cell);
    m_view->setCurrentIndex(cell);
    static_cast<QAbstractItemView*>(m_view)->edit(cell);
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

void TreeGrid::sortBy(int column)
{
    if (!m_dataset || column < 0 || column >= m_dataset->fieldCount())
        return;
    QString error;
    if (!m_view->sortByColumn(column, m_dataset->field(column).name, &error))
        Q_EMIT editFailed(error);
}

void TreeGrid::expandAll()
{
    m_view->expandAll();
}

void TreeGrid::collapseAll()
{
    m_view->collapseAll();
}

QString TreeGrid::footerText(const QString& field) const
{
    for (const DataGrid::Column& c : m_columns) {
        if (c.field.compare(field, Qt::CaseInsensitive) == 0 && !c.footer.isEmpty())
            return DataGrid::formatFooter(c.footer, m_dataset ? m_dataset->rowCount() : 0);
    }
    return QString();
}

void TreeGrid::setNodeImages(NodeImages images)
{
    m_images = images;
    if (images == NodeImages::None) {
        m_tree->setDecoration({});
        return;
    }
    m_tree->setDecoration([this](const QModelIndex& index) -> QVariant {
        if (index.column() != m_view->header()->logicalIndex(0))
            return {};
        const QModelIndex first = index.siblingAtColumn(0);
        QStyle* style = m_view->style();
        if (m_images == NodeImages::Folders)
            return style->standardIcon(m_view->isExpanded(first) && m_tree->hasChildren(first)
                                           ? QStyle::SP_DirOpenIcon
                                           : QStyle::SP_DirClosedIcon);
        return style->standardIcon(m_tree->hasChildren(first) ? QStyle::SP_DirIcon
                                                              : QStyle::SP_FileIcon);
    });
}

void TreeGrid::setDragDropEnabled(bool on)
{
    m_dragDrop = on;
    m_view->viewport()->setAcceptDrops(on);
}

QString TreeGrid::dragMimeType()
{
    return QStringLiteral("application/x-orvane-tree-rows");
}

void TreeGrid::startDrag()
{
    const QList<int> rows = selectedDatasetRows();
    if (rows.isEmpty())
        return;
    auto* mime = new QMimeData;
    QStringList texts;
    for (int r : rows)
        texts << QString::number(r);
    mime->setData(dragMimeType(), texts.join(u',').toLatin1());
    auto* drag = new QDrag(m_view);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

bool TreeGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport() || !m_dragDrop)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        m_pressPos = e->position().toPoint();
        const QModelIndex at = m_view->indexAt(m_pressPos);
        m_pressOnSelection = at.isValid() && m_view->selectionModel()->isSelected(at) &&
                             !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
        break;
    }
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (m_pressOnSelection && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - m_pressPos).manhattanLength() >=
                QApplication::startDragDistance()) {
            m_pressOnSelection = false;
            m_view->discardEditor();
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressOnSelection = false;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!e->mimeData()->hasFormat(dragMimeType()) || !isEditing()) {
            e->ignore();
            return true;
        }
        e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData()->hasFormat(dragMimeType()) || !isEditing()) {
            e->ignore();
            return true;
        }
        e->accept();
        if (!m_view->commitEditor())
            return true;
        QList<int> rows;
        for (const QByteArray& part : e->mimeData()->data(dragMimeType()).split(','))
            rows << part.toInt();
        const QModelIndex target = m_view->indexAt(e->position().toPoint());
        const int targetRow = target.isValid() ? m_view->datasetRowOf(target) : -1;
        const bool copy =
            (e->modifiers() & Qt::ControlModifier) || e->dropAction() == Qt::CopyAction;
        e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        e->accept();
        Q_EMIT rowsDropped(rows, targetRow, copy);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
