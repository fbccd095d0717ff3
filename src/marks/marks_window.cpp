/*
 * The shared base of the two mark windows: a standard grid window whose 增加 button becomes 查询, with
 * a term box and a row of course-kind radios placed above the grid. 查询 checks the term, lets the
 * operator save or drop unsaved typing through mayClose, then opens QP on the window's score
 * table, filtered by the operator's role, the term and the kind; 修改 stays disabled until that
 * first query. The delete, print, Excel, import and export buttons are rewired to local handlers
 * that stop when nothing is loaded or an open cell won't commit, and that take their titles and
 * file names from the subclass's overrides. The two free functions turn the text typed into a mark
 * cell into a value or a refusal.
 */
#include "marks_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/messages.h"
#include "data/course_rules.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/services.h"
#include "engine/mark_scores.h"
#include "grid/data_grid.h"
#include "window_kit/grid_output.h"
#include "window_kit/grid_services.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace {
const QString kTermPrompt = QStringLiteral("请输入学期\r\n如学期为上半年,则输入年份+03,如200503\r\n"
                                           "如学期为下半年,则输入年份+09,如200509");
const QString kNoRows = QStringLiteral("没有相应记录！");
} // namespace

// Returns a value with no refusal when the text is taken, and no value with the not-a-number text
// when it is refused; when the operator declines an out-of-range mark, both are empty and the
// third member is true.
GridEncoded TypedMarkCell(const QString& text)
{
    QVariant value;
    switch (Marks::checkTypedMark(text, &value)) {
    case Marks::TypedCheck::NotANumber:
        return {{}, Marks::notANumberText()};
    case Marks::TypedCheck::OutOfRange:
        // A slipped digit (850 for 85) would weigh three times: taken only when meant.
        if (!AskYesNo(Marks::outOfRangeQuestion(), true))
            return {{}, {}, true};
        // Confirmed: the out-of-range value is kept exactly as parsed.
        return {value, {}};
    default:
        return {value, {}};
    }
}

// Deductions get no upper-bound question here: only text that is not a number and negative values
// are refused, each with its own message.
GridEncoded TypedDeductionCell(const QString& text)
{
    QVariant value;
    switch (Marks::checkTypedDeduction(text, &value)) {
    case Marks::TypedCheck::NotANumber:
        return {{}, Marks::notANumberText()};
    case Marks::TypedCheck::Negative:
        return {{}, Marks::wrongMarkText()};
    default:
        return {value, {}};
    }
}

MarksWindow::MarksWindow(TFDM& dm, const Params& params, const QString& table,
                         const QStringList& kindOrder, QWidget* parent)
    : TFStdGrid(dm, params, parent), m_table(table)
{
    BTAdd0->setText(QStringLiteral("查询"));
    BTAdd0->setToolTip(QStringLiteral("查询..."));
    BTMod0->setEnabled(false); // until the first 查询

    // The panel holds the term box and then the group of kind radios, and is placed above the
    // grid.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("RzPanel1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("学期:"), panel));
    RXQ = new QLineEdit(panel);
    RXQ->setObjectName(QStringLiteral("RXQ"));
    RXQ->setMaximumWidth(90);
    row->addWidget(RXQ);
    RGKind = new QGroupBox(panel);
    RGKind->setObjectName(QStringLiteral("RGKind"));
    auto* kinds = new QHBoxLayout(RGKind);
    kinds->setContentsMargins(4, 0, 4, 0);
    // The radios are created as children of RGKind, so the loop below can find them by object
    // name.
    const auto radio = [this](const char* name, const char* caption) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), RGKind);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    RC1 = radio("RC1", "全部");
    RC2 = radio("RC2", "基础课");
    RC3 = radio("RC3", "重修课");
    RC4 = radio("RC4", "选修课");
    RC5 = radio("RC5", "保健课");
    // The layout follows kindOrder, so each window decides which radios are laid out and in what
    // order; a radio whose name isn't listed is not added to the layout.
    for (const QString& name : kindOrder)
        kinds->addWidget(RGKind->findChild<QRadioButton*>(name));
    // 全部 is the starting choice, so the first 查询 adds no kind condition.
    RC1->setChecked(true);
    row->addWidget(RGKind);
    row->addStretch(1);
    insertAboveGrid(panel);
    // Enter in the term box runs 查询, the same as the button.
    connect(RXQ, &QLineEdit::returnPressed, this, &MarksWindow::BTAdd0Click);

    // The buttons whose titles carry the term, the kind and the operator.
    for (QPushButton* b : {SpeedButton1, BPrint, SpeedButton6, RzToolButton1, RzToolButton2})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    // The disconnect loop above must run before these connects, because it removes every clicked
    // connection to this window, including any made here; afterwards each click reaches only these
    // handlers.
    connect(SpeedButton1, &QPushButton::clicked, this, &MarksWindow::deleteClick);
    connect(BPrint, &QPushButton::clicked, this, &MarksWindow::printClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &MarksWindow::excelClick);
    connect(RzToolButton1, &QPushButton::clicked, this, &MarksWindow::importClick);
    connect(RzToolButton2, &QPushButton::clicked, this, &MarksWindow::exportClick);

    DBG->setColumnEntry(true);
}

void MarksWindow::showEvent(QShowEvent* event)
{
    TFStdGrid::showEvent(event);
    // Each time the window is shown, focus goes to the term box so the term can be typed straight
    // away.
    RXQ->setFocus(); // FormShow
}

QString MarksWindow::termText() const
{
    return RXQ->text().trimmed();
}

QString MarksWindow::kindPrefix() const
{
    if (RC2->isChecked())
        return QStringLiteral("基础课_");
    if (RC3->isChecked())
        return QStringLiteral("重修课_");
    if (RC4->isChecked())
        return QStringLiteral("选修课_");
    return QString();
}

// Each condition starts with " and " because it is appended after the role's Where clause; 全部 adds
// nothing. Example: with RC3 ticked, a director's query becomes "Select * From <table> Where XQ=?
// and NJBZ='C' Order by ID".
QString MarksWindow::kindCondition() const
{
    // A missing grade mark counts as basic.
    if (RC2->isChecked())
        return QStringLiteral(" and COALESCE(NJBZ,'') not in ('C','X','B')");
    if (RC3->isChecked())
        return QStringLiteral(" and NJBZ='C'");
    if (RC4->isChecked())
        return QStringLiteral(" and NJBZ='X'");
    if (RC5->isChecked())
        return QStringLiteral(" and NJBZ='B'");
    return QString();
}

QString MarksWindow::operatorTitle(const QString& stem) const
{
    const CurrentOperator& op = currentOperator();
    // Example: stem "日常成绩表_", term 200509, operator id 12 and name N give "日常成绩表_200509_12_N".
    return stem + termText() + u'_' + op.CurOperId + u'_' + op.CurOperName;
}

void MarksWindow::BTAdd0Click()
{
    // Checked in order: an empty term gets the entry prompt, and a term that SchoolYearOfTerm
    // rejects gets the refusal with its text selected for retyping.
    const QString term = termText();
    if (term.isEmpty()) {
        ShowInfoMessage(kTermPrompt);
        RXQ->setFocus();
        return;
    }
    if (!SchoolYearOfTerm(term)) {
        ShowErrorMessage(TermRefusalText());
        RXQ->setFocus();
        RXQ->selectAll();
        return;
    }
    // A new query would drop what was typed: save it, drop it, or stay.
    if (!mayClose())
        return;
    const CurrentOperator& op = currentOperator();
    QString sql;
    QVariantList binds;
    bool numeric = false;
    // The role chooses the query: a 教师 whose operator id parses as an integer sees only rows with
    // that JSID, a 主任 sees the whole term, and any other role leaves sql empty.
    const int teacher = op.CurOperId.trimmed().toInt(&numeric);
    if (op.CurOperRole == u"教师" && numeric) {
        sql = QStringLiteral("Select * From %1 Where JSID=? and XQ=?").arg(m_table);
        binds = {teacher, term.toInt()};
    } else if (op.CurOperRole == u"主任") {
        sql = QStringLiteral("Select * From %1 Where XQ=?").arg(m_table);
        binds = {term.toInt()};
    }
    bool ok = false;
    // Any open cell edit is dropped before the dataset is reopened.
    DBG->discardEdit();
    if (!sql.isEmpty()) {
        const BusyWork busy(QStringLiteral("正在查询数据,请等待..."));
        ok = OpenBoundQuery(*QP, sql + kindCondition() + QStringLiteral(" Order by ID"), binds);
    } else {
        // ok stays false on this path, so the no-records notice appears here too.
        OpenQuery(*QP, params().sql); // a position without rows: the grid shows none
    }
    if (!ok || QP->isEmpty())
        ShowInfoMessage(kNoRows);
    // Browse mode after every 查询, and 修改 is enabled from now on, even when no rows came back.
    setEditing(false);
    BTMod0->setEnabled(true);
}

// Editing goes on even with no rows; QP enters edit mode only when it is open and holds rows.
void MarksWindow::BTMod0Click()
{
    setEditing(true);
    if (QP->isOpen() && !QP->isEmpty())
        QP->edit();
    // The cursor in the current row's mark: the teacher types the class down at once.
    QTreeView* view = DBG->view();
    QModelIndex at = view->currentIndex();
    if (!at.isValid())
        at = view->model()->index(0, 0);
    const int mark = QP->fieldIndex(u"CJ");
    // If the dataset has no CJ field, its index is negative and the cursor stays where it was.
    if (at.isValid() && mark >= 0)
        view->setCurrentIndex(at.siblingAtColumn(mark));
    view->setFocus();
}

void MarksWindow::deleteClick()
{
    if (!QP->isOpen() || QP->isEmpty())
        return;
    // The subclass hook runs before deleteSelected, which is where the question is asked.
    beforeDelete();
    deleteSelected();
}

void MarksWindow::printClick()
{
    // A cell that won't commit keeps its text and stops the preview.
    if (!QP->isOpen() || QP->isEmpty() || !DBG->commitEdit())
        return;
    PreviewGrid(*DBG, {appSettings().InstitutionName, printTitle()});
}

void MarksWindow::excelClick()
{
    if (!QP->isOpen() || QP->isEmpty() || !DBG->commitEdit())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportGridToExcel(*DBG, *QP, excelFile(), params().title);
}

void MarksWindow::importClick()
{
    // Only into the rows of a query.
    if (!BTMod0->isEnabled() || !QP->isOpen() || !DBG->commitEdit())
        return;
    // Rows are matched on the ID column; editing goes on first, as with 修改.
    setEditing(true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    ImportExchangeFile(*QP, exchangeTitle(), QStringLiteral("ID"));
}

void MarksWindow::exportClick()
{
    // Export needs loaded rows and a committed cell, the same as print and Excel.
    if (!QP->isOpen() || QP->isEmpty() || !DBG->commitEdit())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportExchangeFile(*QP, exchangeTitle(), QStringLiteral("ID"));
}
