#pragma once

#include <QTextEdit>
#include <QWidget>

class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QToolButton;

// The document editor: pasting keeps text and the formats the toolbar can set, nothing else
// (no pictures, tables become paragraphs), so that every stored body stays printable. Its
// context menu offers cut, copy and paste.
class DocumentEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit DocumentEdit(QWidget* parent = nullptr);

    QMenu* PopupMenu = nullptr;
    QAction* cutAction = nullptr;   // 剪切(&X)
    QAction* copyAction = nullptr;  // 拷贝(&C)
    QAction* pasteAction = nullptr; // 粘贴(&V)

    // Cut, copy and paste by the rules of the toolbar: enabled by selection and clipboard.
    void updateEditActions();

Q_SIGNALS:
    void focusLeft();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

// The formatting toolbar over the editor Fmemo. Every command but 全选 acts only while the
// editor is writable (the window's editing state); the toolbar follows the selection's format.
class RichTextPanel : public QWidget
{
    Q_OBJECT

public:
    RichTextPanel(const QString& printCaption, QWidget* parent = nullptr);

    // Writable and white, or read-only in the info colour.
    void setWritable(bool on);
    bool isWritable() const;

    QFontComboBox* CFont = nullptr; // 字体
    QComboBox* SSize = nullptr;     // 大小
    QComboBox* CColor = nullptr;    // 颜色
    QToolButton* TB = nullptr;      // 粗体
    QToolButton* TI = nullptr;      // 斜体
    QToolButton* TU = nullptr;      // 下划线
    QToolButton* RUndo = nullptr;   // 撤销, Ctrl+Z
    QToolButton* RRedo = nullptr;   // 恢复
    QToolButton* RL = nullptr;      // 左对齐
    QToolButton* RC = nullptr;      // 居中对齐
    QToolButton* RR = nullptr;      // 右对齐
    QToolButton* RWrap = nullptr;   // 折行
    QToolButton* RCut = nullptr;    // 剪切, Ctrl+X
    QToolButton* RCopy = nullptr;   // 拷贝, Ctrl+C
    QToolButton* RPaste = nullptr;  // 粘贴, Ctrl+V
    QToolButton* RAll = nullptr;    // 全选
    QToolButton* RPrint = nullptr;  // 打印法规文件 / 打印裁判规则
    DocumentEdit* Fmemo = nullptr;

    // The 16 standard colours the colour list offers, by their names.
    static const QList<std::pair<QString, QColor>>& standardColors();

Q_SIGNALS:
    void printRequested();

private:
    QToolButton* addButton(const char* name, const QString& text, const QString& hint,
                           bool checkable = false);
    void mergeFormat(const QTextCharFormat& format);
    void setAlignment(Qt::Alignment alignment);
    void setWrapping(bool on);
    void showSelectionFormat();
    void updateEnabling();
};
