#pragma once

#include "grid/data_grid.h"

#include <QPointer>
#include <QWidget>

class ColumnSettingsProxyModel;
class FooterBar;
class Dataset;
class DatasetModel;
class GridView;
class IdTreeProxyModel;
class QTreeView;

// A DataGrid's look over rows linked by ID and PID: each row under the row whose ID is its
// PID (see IdTreeProxyModel for roots). Editing, keys, bands, header sorting, several rows
// selected and count footers as in DataGrid; no grouping or filter row. Nodes may carry images
// and, when allowed, be dragged onto another node (Ctrl held: a copy), which the owner carries
// out through rowsDropped.
class TreeGrid : public QWidget
{
    Q_OBJECT

public:
    explicit TreeGrid(QWidget* parent = nullptr);
    ~TreeGrid() override;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const;
    void setColumns(const QList<DataGrid::Column>& columns);
    const QList<DataGrid::Column>& columns() const { return m_columns; }
    // The link fields, "ID" and "PID" unless set.
    void setLinkFields(const QString& idField, const QString& pidField);

    void setEditing(bool on);
    bool isEditing() const;
    // As DataGrid: an open cell editor hands its value over first (false when refused), or
    // is closed without writing.
    bool commitEdit();
    void discardEdit();
    // Makes the row current and opens the editor of its cell.
    void editCell(int datasetRow, const QString& field);
    int currentDatasetRow() const;
    QList<int> selectedDatasetRows() const;
    QTreeView* view() const;

    void expandAll();
    void collapseAll();
    // The count footer of a column ("共0个"), over every row.
    QString footerText(const QString& field) const;

    enum class NodeImages { None, Folders, Leaves };
    // Folders: an open folder on expanded nodes, a closed one on the others; Leaves: one image
    // for a node with children, another for the rest.
    void setNodeImages(NodeImages images);
    // Whether rows may be dragged onto other rows.
    void setDragDropEnabled(bool on);
    bool dragDropEnabled() const { return m_dragDrop; }
    static QString dragMimeType();

Q_SIGNALS:
    void currentRowChanged(int datasetRow);
    void cellButtonClicked(int datasetRow, const QString& field);
    void editFailed(const QString& message);
    // The selected rows were dropped on `targetRow` (-1: on the blank below every node).
    void rowsDropped(const QList<int>& datasetRows, int targetRow, bool copy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();
    void applyColumns();
    void sortBy(int column);

    QPointer<Dataset> m_dataset;
    QMetaObject::Connection m_datasetGone;
    ColumnSettingsProxyModel* m_settings;
    IdTreeProxyModel* m_tree;
    GridView* m_view;
    QList<DataGrid::Column> m_columns;
    QString m_idField = QStringLiteral("ID");
    QString m_pidField = QStringLiteral("PID");
    QStringList m_appliedFields;
    FooterBar* m_footer;
    NodeImages m_images = NodeImages::None;
    bool m_dragDrop = false;
    QPoint m_pressPos;
    bool m_pressOnSelection = false;
};
