#pragma once

#include "data/documents.h"
#include "window_kit/std_grid_window.h"

class RichTextPanel;
class QSplitter;

// A standard grid window whose right half edits the current row's formatted body: the grid on
// the left, the formatting toolbar over the editor Fmemo on the right. The editor follows the
// window's state (writable while editing) and writes into the cached row only what the user
// changed, when the row is left, before 确认 and before the window closes.
class DocumentWindow : public TFStdGrid
{
    Q_OBJECT

public:
    DocumentWindow(TFDM& dm, DocumentKind kind, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    DocumentKind kind() const { return m_kind; }
    QSplitter* Splitter = nullptr;
    RichTextPanel* Panel = nullptr;

    // Writes the editor's text into the current row when the user changed it; false when the
    // row refused it (told).
    bool storeEditorText();
    // The print dialog, then the editor's formatted text, named after the row's title.
    void printText();
    // The name a printed copy gets: the row's BT or XM, else 法规文件 / 裁判规则.
    QString jobName() const;

protected:
    QVariant nextKey() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showCurrentRow();
    void readAllBodies();
    void followState();
    void chooseFile(int datasetRow);

    DocumentKind m_kind;
    bool m_storing = false;
};

// 体育法规文件管理: the regulation documents of FLWJB; a 教师 sees and adds only his own.
class TFfgwj : public DocumentWindow
{
    Q_OBJECT

public:
    explicit TFfgwj(TFDM& dm, QWidget* parent = nullptr)
        : DocumentWindow(dm, DocumentKind::Law, parent)
    {
    }
};

// 裁判规则管理: the refereeing rules of CPGZ.
class TFcpgz : public DocumentWindow
{
    Q_OBJECT

public:
    explicit TFcpgz(TFDM& dm, QWidget* parent = nullptr)
        : DocumentWindow(dm, DocumentKind::Rule, parent)
    {
    }
};

void registerDocumentWindows();
