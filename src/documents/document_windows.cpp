#include "documents/document_windows.h"

#include "core/busy_work.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "documents/rich_text_panel.h"
#include "documents/rich_text_report.h"
#include "engine/document_body.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
TFStdGrid::Params documentParams(DocumentKind kind)
{
    const DocumentTable& t = documentTable(kind);
    TFStdGrid::Params p;
    p.keyField = QStringLiteral("ID");
    p.title = t.title;
    p.exchangeTitle = t.exchangeTitle;
    DocumentQuery(kind, currentOperator(), &p.sql, &p.binds);
    p.deferredFields = {t.textField};
    GridColumn id = MakeGridColumn("ID", "索引号", 90, GridEditor::Number);
    id.footer = QStringLiteral("共0个");
    GridColumn place = MakeGridColumn("WZ", "文件位置", 220, GridEditor::Button);
    if (kind == DocumentKind::Law) {
        p.objectName = QStringLiteral("TFfgwj");
        p.caption = QStringLiteral("法规文件管理");
        GridColumn text = MakeGridColumn("NR", "内容", 200, GridEditor::Memo);
        text.visible = false;
        text.filterable = false;
        p.columns = {id,
                     MakeGridColumn("SJ", "时间", 90, GridEditor::Date),
                     MakeGridColumn("WH", "文号", 120),
                     MakeGridColumn("BT", "标题", 200),
                     text,
                     place};
        // The operator's number; the super operator's is -1.
        const QVariant owner = DocumentOwner(currentOperator().CurOperId);
        if (!owner.isNull())
            p.newRowValues = {{QStringLiteral("JSID"), owner}};
    } else {
        p.objectName = QStringLiteral("TFcpgz");
        p.caption = QStringLiteral("裁判规则管理");
        GridColumn text = MakeGridColumn("GZ", "规则", 200, GridEditor::Memo);
        text.visible = false;
        text.filterable = false;
        p.columns = {id, MakeGridColumn("XM", "项目", 120), text,
                     MakeGridColumn("WH", "相关文件号", 120), place};
    }
    return p;
}
} // namespace

DocumentWindow::DocumentWindow(TFDM& dm, DocumentKind kind, QWidget* parent)
    : TFStdGrid(dm, documentParams(kind), parent), m_kind(kind)
{
    // The grid moves into a splitter with the editor panel on its right.
    auto* box = static_cast<QVBoxLayout*>(layout());
    const int at = box->indexOf(DBG);
    box->removeWidget(DBG);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(DBG);
    const QString print =
        kind == DocumentKind::Law ? QStringLiteral("打印法规文件") : QStringLiteral("打印裁判规则");
    Panel = new RichTextPanel(print, Splitter);
    Splitter->addWidget(Panel);
    // The grid wide enough for its columns, the editor the rest.
    Splitter->setStretchFactor(0, 2);
    Splitter->setStretchFactor(1, 3);
    Splitter->setSizes({560, 840});
    box->insertWidget(at, Splitter, 1);

    // The editor's text reaches its row before anything leaves the row or writes: a row
    // change, a new row, a sort, 确认 (row guard); a toolbar button (pressed, before it acts);
    // the focus going elsewhere.
    QP->addRowGuard(this, [this] { return storeEditorText(); });
    for (QPushButton* b : RzToolbar1->findChildren<QPushButton*>()) {
        connect(b, &QPushButton::pressed, this, [this] { storeEditorText(); });
        // After the button's own work: the editor follows the window's state.
        connect(b, &QPushButton::clicked, this, &DocumentWindow::followState);
    }
    connect(Panel->Fmemo, &DocumentEdit::focusLeft, this, [this] { storeEditorText(); });
    connect(QP, &Dataset::currentChanged, this, &DocumentWindow::showCurrentRow);
    connect(QP, &Dataset::reset, this, &DocumentWindow::showCurrentRow);
    connect(DBG, &DataGrid::cellButtonClicked, this, [this](int row, const QString& field) {
        if (field.compare(u"WZ", Qt::CaseInsensitive) == 0)
            chooseFile(row);
    });
    connect(Panel, &RichTextPanel::printRequested, this, &DocumentWindow::printText);
    // The body column, shown from the column chooser, needs every row's body in the grid (and
    // in its print and Excel file).
    connect(DBG->view()->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (size > 0 && column == QP->fieldIndex(documentTable(m_kind).textField))
                    readAllBodies();
            });
    showCurrentRow();
    followState();
}

DocumentWindow::~DocumentWindow()
{
    // The rows outlive this part of the window while the base class takes its children down.
    QP->removeRowGuards(this);
    QP->disconnect(this);
}

QVariant DocumentWindow::nextKey()
{
    const qint64 key = NextDocumentKey(dm().DBConn(), m_kind, *QP, currentOperator().CurOperId);
    if (key == 0) {
        ShowErrorMessage(QStringLiteral("增加记录失败!\r\n") + QP->lastError());
        return QVariant();
    }
    return key;
}

void DocumentWindow::readAllBodies()
{
    const BusyWork busy(QStringLiteral("正在读取数据,请等待..."));
    if (!QP->fetchAllDeferred())
        ShowErrorMessage(QStringLiteral("读取内容失败\r\n") + QP->lastError());
}

void DocumentWindow::followState()
{
    if (Panel->isWritable() != isEditing())
        Panel->setWritable(isEditing());
}

void DocumentWindow::showCurrentRow()
{
    if (m_storing)
        return;
    const int text = QP->fieldIndex(documentTable(m_kind).textField);
    const int row = QP->currentRow();
    // The body is read when its row is first shown. A failed read leaves the row unread: a
    // body typed there is refused, since the Dataset reads a value before it replaces it.
    if (row >= 0 && !QP->fetchDeferred(row))
        ShowErrorMessage(QStringLiteral("读取内容失败\r\n") + QP->lastError());
    const QVariant stored = row >= 0 && text >= 0 ? QP->fieldValue(text) : QVariant();
    LoadStoredBody(*Panel->Fmemo->document(), stored);
    Panel->Fmemo->moveCursor(QTextCursor::Start);
}

bool DocumentWindow::storeEditorText()
{
    QTextDocument* document = Panel->Fmemo->document();
    if (m_storing || !document->isModified() || QP->currentRow() < 0)
        return true;
    // A value still in a cell editor goes first: writing the row refreshes that editor.
    if (!DBG->commitEdit())
        return false;
    m_storing = true;
    const bool ok = QP->edit() &&
                    QP->setFieldValue(documentTable(m_kind).textField, StoredBody(*document)) &&
                    QP->post();
    m_storing = false;
    if (!ok) {
        ShowErrorMessage(QP->lastError());
        return false;
    }
    document->setModified(false);
    return true;
}

void DocumentWindow::chooseFile(int datasetRow)
{
    FileRequest request;
    request.title = QStringLiteral("选择文件");
    request.defaultExtension = QStringLiteral("doc");
    request.filter = QStringLiteral("*.doc(doc文件)|*.doc|*.*(所有文件)|*.*");
    const std::optional<QString> path = Interaction::current().chooseFile(request);
    if (!path)
        return;
    if (datasetRow >= 0 && datasetRow != QP->currentRow() && !QP->setCurrentRow(datasetRow))
        return;
    // Only the path is kept; the file is not read.
    if (!QP->edit() || !QP->setFieldValue(u"WZ", *path) || !QP->post()) {
        ShowErrorMessage(QP->lastError());
        QP->cancel();
    }
}

QString DocumentWindow::jobName() const
{
    const DocumentTable& t = documentTable(m_kind);
    const QString name =
        QP->currentRow() >= 0 ? QP->fieldValue(t.nameField).toString().trimmed() : QString();
    return name.isEmpty() ? t.defaultName : name;
}

void DocumentWindow::printText()
{
    // What the editor shows, formats and all, changed or not.
    const QString name = jobName();
    const RichTextReport report(*Panel->Fmemo->document(), name);
    Interaction::current().printWithDialog(report, name);
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    if (!storeEditorText()) {
        event->ignore();
        return;
    }
    TFStdGrid::closeEvent(event);
}

void registerDocumentWindows()
{
    TFmain::registerWindow(QStringLiteral("TFfgwj"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFfgwj(dm); });
    TFmain::registerWindow(QStringLiteral("TFcpgz"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFcpgz(dm); });
}
