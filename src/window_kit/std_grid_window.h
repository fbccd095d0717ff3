#pragma once

#include "grid/grid_column.h"

#include <QVariant>
#include <QWidget>

class DataGrid;
class Dataset;
class QPushButton;
class TFDM;

// The standard grid window: a two-row toolbar over a grid showing one table, batch-edited in
// the window's cache and written by 确认 or dropped by 取消. Each member states its table, key,
// first key, title text and columns, and overrides what it does differently.
class TFStdGrid : public QWidget
{
    Q_OBJECT

public:
    struct Params
    {
        QString objectName; // the window class, e.g. "TFMz"
        QString caption;    // window caption
        QString sql;        // "Select * from <table> order by <key>"
        QVariantList binds; // values bound to the statement's "?" marks
        QString keyField;
        QVariant firstKey; // used when the table is empty
        QString title;     // print title line, Excel and exchange file names
        QList<GridColumn> columns;
        QString exchangeTitle;    // exchange file names, when they differ from title
        QStringList copyFromLast; // fields a new row takes from the last row
        // The first line of the error a failed 确认 shows (the reason follows).
        QString confirmError = QStringLiteral("更新数据失败");
        // Values a new row starts with (the table's defaults, the operator's number).
        QList<std::pair<QString, QVariant>> newRowValues;
        // Big columns the statement leaves out, read per row (Dataset::setDeferredFields).
        QStringList deferredFields;
    };

    TFStdGrid(TFDM& dm, const Params& params, QWidget* parent = nullptr);
    ~TFStdGrid() override;

    const Params& params() const { return m_params; }
    bool isEditing() const { return m_editing; }

    // Components, by their established names.
    QWidget* RzToolbar1 = nullptr;
    QPushButton* BTAdd0 = nullptr;        // 增加
    QPushButton* BTMod0 = nullptr;        // 修改
    QPushButton* SpeedButton1 = nullptr;  // 删除
    QPushButton* BOK = nullptr;           // 确认
    QPushButton* BCan = nullptr;          // 取消
    QPushButton* SpeedButton2 = nullptr;  // 分组
    QPushButton* SpeedButton4 = nullptr;  // 过滤
    QPushButton* BPrint = nullptr;        // 打印
    QPushButton* SpeedButton6 = nullptr;  // 导出Excel表
    QPushButton* SpeedButton7 = nullptr;  // 显示字段
    QPushButton* RzToolButton1 = nullptr; // 导入
    QPushButton* RzToolButton2 = nullptr; // 导出
    QPushButton* SpeedButton8 = nullptr;  // 退出
    DataGrid* DBG = nullptr;
    Dataset* QP = nullptr;

    virtual void BTAdd0Click();
    virtual void BTMod0Click();
    void deleteSelected();
    virtual bool BOKClick();
    void BCanClick();
    void toggleGroupPanel();
    void toggleFilterRow();
    void BPrintClick();
    void exportToExcel();
    void chooseColumns();
    void importExchange();
    void exportExchange();
    void closeWindow();

    // Whether the window may close: with unsaved changes the operator saves, discards or stays.
    bool mayClose();

    // Adds a button to the end of the toolbar's second row.
    QPushButton* addToolButton(const char* name, const QString& caption);

Q_SIGNALS:
    void closeRequested();
    // A 确认 wrote the window's changes.
    void confirmed();

protected:
    // The key of a new row; by default NextKeyValue of the key field from the first key. An
    // invalid key refuses the new row (the override has told the operator why); a null one leaves
    // the key to the database.
    virtual QVariant nextKey();
    // Asked by 确认 before anything is written; false keeps the window editing.
    virtual bool mayConfirm() { return true; }
    void closeEvent(QCloseEvent* event) override;
    void setEditing(bool on);
    // The title text of print, Excel and exchange files, for windows whose title follows a
    // value typed in the window (a term).
    void setTitle(const QString& title) { m_params.title = title; }
    TFDM& dm() { return m_dm; }
    // A further toolbar button, placed before `before` in its row (at the end of the first row
    // when `before` is nullptr).
    QPushButton* insertToolButton(const char* name, const QString& caption, QPushButton* before);
    // A panel between the toolbar and the grid.
    void insertAboveGrid(QWidget* panel);

private:
    void layoutToolbar();
    QString exchangeTitle() const;

    TFDM& m_dm;
    Params m_params;
    bool m_editing = false;
    QList<QList<QPushButton*>> m_toolRows;
};
