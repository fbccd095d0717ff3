/*
 * Provides GridLookupBox and TFWEdit. GridLookupBox is a read-only line edit with an arrow button
 * that opens a popup grid over a Dataset and copies the chosen row's key field into the edit.
 * TFWEdit is the 批量修改 dialog built from two such boxes, each over a list read when the dialog is
 * constructed. 确认 stores both box texts in the shared batchModifyKeys and accepts. 退出, Esc, or
 * closing without confirming clear them, so callers read the keys after the dialog has ended.
 */
#include "batch_modify_dialog.h"

#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "grid/data_grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

GridLookupBox::GridLookupBox(Dataset* rows, const QString& keyField,
                             const QList<GridColumn>& columns, const QString& groupField,
                             QWidget* parent)
    : QWidget(parent), m_rows(rows), m_keyField(keyField)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(m_popup);
    inner->setContentsMargins(1, 1, 1, 1);
    m_grid = new DataGrid(m_popup);
    m_grid->setDataset(rows);
    m_grid->setColumns(columns);
    // The group field is normally a hidden column, so rows group under it without showing it as a
    // column.
    if (!groupField.isEmpty())
        m_grid->setGroupFields({groupField});
    inner->addWidget(m_grid);
    // Wide enough for every shown column, the group indentation and a scroll bar.
    int width = 48;
    for (const GridColumn& c : columns)
        width += c.visible ? c.width : 0;
    m_popup->resize(std::max(width, 300), 240);

    connect(m_button, &QToolButton::clicked, this, &GridLookupBox::showPopup);
    // The view is watched for Enter, its viewport for double-clicks, and the edit for Alt+Down.
    m_grid->view()->installEventFilter(this);
    m_grid->view()->viewport()->installEventFilter(this);
    m_edit->installEventFilter(this);
}

QString GridLookupBox::text() const
{
    return m_edit->text().trimmed();
}

void GridLookupBox::setText(const QString& key)
{
    m_edit->setText(key);
}

void GridLookupBox::showPopup()
{
    // The popup opens just below the box. It is shifted left so its right edge stays inside the
    // screen's available area, and moved above the box when it would run past the bottom.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::min(at.x(), room.right() - m_popup->width()));
        if (at.y() + m_popup->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
    }
    m_popup->move(at);
    // Every group is expanded so its rows can be picked, and the view takes focus so arrow keys
    // and Enter reach the grid.
    m_grid->view()->expandAll();
    m_popup->show();
    m_grid->view()->setFocus();
}

void GridLookupBox::hidePopup()
{
    m_popup->hide();
}

void GridLookupBox::takeCurrent()
{
    const int row = m_grid->currentDatasetRow();
    // With no dataset row current, or no dataset, the popup stays open and the text is unchanged.
    if (row < 0 || !m_rows)
        return;
    m_edit->setText(m_rows->value(row, m_rows->fieldIndex(m_keyField)).toString());
    hidePopup();
}

bool GridLookupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->view()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QTreeView* view = m_grid->view();
        const QModelIndex index =
            view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Only rows whose first column has no children are taken. A double-click on a group header
        // is passed on to the view.
        if (index.isValid() && !view->model()->hasChildren(index.siblingAtColumn(0))) {
            view->setCurrentIndex(index);
            takeCurrent();
            // Returning true consumes the event, so the view does not also handle it.
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_grid->view() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            takeCurrent();
            return true;
        }
        if (watched == m_edit && key->key() == Qt::Key_Down &&
            (key->modifiers() & Qt::AltModifier)) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

BatchModifyKeys& batchModifyKeys()
{
    // There is one set of keys for the whole program. Each TFWEdit overwrites it, and it lives
    // until the program exits.
    static BatchModifyKeys keys;
    return keys;
}

namespace {
// The dataset is owned by owner, here the dialog, and is deleted with it.
Dataset* readRows(TFDM& dm, QObject* owner, const char* name, const QString& sql)
{
    auto* rows = new Dataset(owner);
    rows->setObjectName(QLatin1String(name));
    rows->setConnection(dm.DBConn(), &dm.dialect());
    // A list that cannot be read leaves its box without candidates, silently.
    OpenQuery(*rows, sql);
    return rows;
}

// A hidden column still exists in the grid, which lets it serve as a group field.
GridColumn hiddenColumn(const char* field, const char* caption)
{
    GridColumn c = MakeGridColumn(field, caption, 80);
    c.visible = false;
    return c;
}
} // namespace

TFWEdit::TFWEdit(TFDM& dm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFWEdit"));
    setWindowTitle(QStringLiteral("批量修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A fixed size together with the fixed-size hint keeps the dialog from being resized.
    setFixedSize(386, 209);

    bool numbered = false;
    // Only a number parsed from the trimmed operator id goes into the statement; a non-numeric id
    // becomes -1. For example " 12 " gives JSID=12.
    const qint64 oper = currentOperator().CurOperId.trimmed().toLongLong(&numbered);
    QXZ = readRows(dm, this, "QXZ",
                   QStringLiteral("Select * from xzbb where JSID=%1 order by id")
                       .arg(numbered ? oper : qint64(-1)));
    QLB = readRows(dm, this, "QLB", QStringLiteral("select * from bzb order by id"));

    LXZ = new GridLookupBox(QXZ, QStringLiteral("ID"),
                            {MakeGridColumn("ID", "索引号", 90), MakeGridColumn("MC", "名称", 100),
                             MakeGridColumn("JSXM", "教师姓名", 70),
                             MakeGridColumn("KC", "课程", 120), MakeGridColumn("XN", "学年", 50),
                             hiddenColumn("XQ", "学期")},
                            QStringLiteral("XQ"), this);
    LXZ->setObjectName(QStringLiteral("LXZ"));
    LLB = new GridLookupBox(
        QLB, QStringLiteral("ID"),
        {MakeGridColumn("ID", "课程类别索引号", 100), MakeGridColumn("KB", "课别", 70),
         MakeGridColumn("NR", "课程内容", 110), MakeGridColumn("NJBZ", "年级标志", 60),
         MakeGridColumn("Mark", "标志", 40), hiddenColumn("SSNJ", "适合年级"),
         hiddenColumn("BZ", "比重")},
        QStringLiteral("SSNJ"), this);
    LLB->setObjectName(QStringLiteral("LLB"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("体育系内部班级索引号:"), this), 0, 0);
    form->addWidget(LXZ, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("课程类别索引号:"), this), 1, 0);
    form->addWidget(LLB, 1, 1);
    form->setColumnStretch(1, 1);
    form->setVerticalSpacing(16);
    layout->addStretch(1);
    layout->addLayout(form);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BOK = new QPushButton(QStringLiteral("确认"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setToolTip(QStringLiteral("确认..."));
    BOK->setAutoDefault(false);
    SpeedButton8 = new QPushButton(QStringLiteral("退出"), this);
    SpeedButton8->setObjectName(QStringLiteral("SpeedButton8"));
    SpeedButton8->setToolTip(QStringLiteral("退出..."));
    SpeedButton8->setAutoDefault(false);
    buttons->addWidget(BOK);
    buttons->addWidget(SpeedButton8);
    layout->addLayout(buttons);

    connect(BOK, &QPushButton::clicked, this, &TFWEdit::BOKClick);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFWEdit::exitClick);
}

TFWEdit::~TFWEdit() = default;

void TFWEdit::BOKClick()
{
    // Both keys come through text(), so they are trimmed.
    batchModifyKeys() = {LXZ->text(), LLB->text()};
    // m_confirmed is set before accept, so a close event arriving afterwards does not clear the
    // keys just stored.
    m_confirmed = true;
    accept();
}

void TFWEdit::exitClick()
{
    reject();
}

void TFWEdit::reject()
{
    // 退出 and Esc both come through here, so the keys are cleared before the base rejects.
    batchModifyKeys() = {};
    QDialog::reject();
}

void TFWEdit::closeEvent(QCloseEvent* event)
{
    // A title-bar close without 确认 clears the keys, just as 退出 does.
    if (!m_confirmed)
        batchModifyKeys() = {};
    QDialog::closeEvent(event);
}
