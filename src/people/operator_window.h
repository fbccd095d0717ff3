#pragma once

#include <QWidget>

class DataGrid;
class Dataset;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFDM;
class TreeGrid;

// 操作员管理: the operators (CZYB) as a group tree and a grid over one batch-edited query, and
// the rights of the current operator ticked in a tree of the main menu. Ticks change only while
// editing; each change goes into the current row's rights at once, so moving to another row
// loses nothing, and a row is rewritten only when a tick of it changed, keeping the rights the
// tree has no node for. 确认 checks the rows (an existing teacher, not an operator already, a
// level), hashes any password kept in clear and writes them all; a failed write keeps everything.
class TFczy : public QWidget
{
    Q_OBJECT

public:
    explicit TFczy(TFDM& dm, QWidget* parent = nullptr);
    ~TFczy() override;

    bool isEditing() const { return m_editing; }
    // The tree's part of the rights string, as the ticks make it.
    QString ticksText() const;
    // The tree node of a caption, or nullptr.
    QTreeWidgetItem* rightsNode(const QString& caption) const;

    QWidget* RzToolbar1 = nullptr;
    QPushButton* BTAdd0 = nullptr;        // 增加同级
    QPushButton* AN = nullptr;            // 增加下级
    QPushButton* BTMod0 = nullptr;        // 修改
    QPushButton* SpeedButton1 = nullptr;  // 删除
    QPushButton* BOK = nullptr;           // 确认
    QPushButton* BCan = nullptr;          // 取消
    QPushButton* SpeedButton2 = nullptr;  // 分组
    QPushButton* SpeedButton4 = nullptr;  // 过滤
    QPushButton* RzToolButton2 = nullptr; // 导入
    QPushButton* RzToolButton3 = nullptr; // 导出
    QPushButton* SpeedButton8 = nullptr;  // 退出
    QTreeWidget* DBT = nullptr;           // 权限
    TreeGrid* DBC = nullptr;              // 系组
    DataGrid* DBG = nullptr;
    Dataset* QP = nullptr;

    void addSibling(); // 增加同级
    void addChild();   // 增加下级
    void BTMod0Click();
    void deleteSelected();
    bool BOKClick();
    void BCanClick();
    void importExchange();
    void exportExchange();
    void closeWindow();
    // With unsaved changes the operator saves, discards or stays.
    bool mayClose();

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRightsTree();
    void loadTicks();
    void ticksChanged();
    void setEditing(bool on);
    bool commitEdits();
    void addRow(bool below);
    // The checks before a write; false after telling the refusal.
    bool rowsMayBeWritten();

    TFDM& m_dm;
    bool m_editing = false;
    bool m_loadingTicks = false;
};

// Registers 操作员管理 with the main window.
void registerOperatorWindow();
