#pragma once

#include "grid/grid_column.h"

#include <QDialog>
#include <QString>

class DataGrid;
class Dataset;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFDM;

// A box holding one key, chosen from a small grid that drops down under it: the grid shows the
// candidate rows grouped by a hidden column; a double click or Enter on a row takes its key.
class GridLookupBox : public QWidget
{
    Q_OBJECT

public:
    GridLookupBox(Dataset* rows, const QString& keyField, const QList<GridColumn>& columns,
                  const QString& groupField, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& key);
    void showPopup();
    void hidePopup();
    QFrame* popup() const { return m_popup; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* edit() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    // Takes the key of the grid's current row (what a double click or Enter does).
    void takeCurrent();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    Dataset* m_rows;
    QString m_keyField;
    QLineEdit* m_edit;
    QToolButton* m_button;
    QFrame* m_popup;
    DataGrid* m_grid;
};

// The two keys the batch-modify dialog hands back; they outlive the dialog.
struct BatchModifyKeys
{
    QString classKey;    // a PE class (XZBB.ID)
    QString categoryKey; // a course category (BZB.ID)
};
BatchModifyKeys& batchModifyKeys();

// "批量修改": a PE class of the operator's and a course category, each picked from a drop-down
// grid. 确认 stores the boxes' keys; 退出 or the close box stores two empty keys.
class TFWEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TFWEdit(TFDM& dm, QWidget* parent = nullptr);
    ~TFWEdit() override;

    GridLookupBox* LXZ = nullptr;        // PE class key
    GridLookupBox* LLB = nullptr;        // course-category key
    QPushButton* BOK = nullptr;          // 确认
    QPushButton* SpeedButton8 = nullptr; // 退出
    Dataset* QXZ = nullptr;
    Dataset* QLB = nullptr;

    void BOKClick();
    void exitClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool m_confirmed = false;
};
