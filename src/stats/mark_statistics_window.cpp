/*
 * Builds the daily and attendance mark statistics windows, which differ only in their
 * MarkStatistics::Table, object name, caption and title stem. 查询 reads the filter panel's
 * conditions and the checked course kind into a MarkStatistics, opens its rows into QP, and keeps
 * that query's condition description and MarkFigures. The pass-rate report, print and Excel export
 * then work from QP and the grid. Both subclasses are registered with the main window, and 退出
 * reaches the hosting frame through closeRequested.
 */
#include "mark_statistics_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/pass_rate_report.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/stats_toolbar.h"
#include "window_kit/grid_output.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTreeView>

namespace {

// Every column comes from MarkStatistics::columns for the table and is read-only. Its width comes
// from this map, or 80 when the field is not listed. ID carries the count footer, CJ the average
// footer, and the four score fields use the number editor.
QList<GridColumn> markColumns(MarkStatistics::Table table)
{
    static const QHash<QByteArray, int> widths = {
        {"ID", 140},    {"XH", 100},  {"XSXM", 70}, {"XB", 40},    {"NJBZ", 60}, {"JSID", 70},
        {"XZBMC", 110}, {"LBID", 80}, {"KCMC", 90}, {"CJ", 60},    {"JF", 50},   {"BZ", 50},
        {"DF", 90},     {"XQ", 60},   {"XN", 50},   {"XY", 100},   {"X", 90},    {"ZY", 110},
        {"NJ", 50},     {"BJ", 90},   {"MZ", 60},   {"MEMO", 200},
    };
    QList<GridColumn> columns;
    for (const StatsColumn& c : MarkStatistics::columns(table)) {
        GridColumn column = MakeGridColumn(c.field, c.caption, widths.value(c.field, 80));
        column.readOnly = true;
        const QByteArray f(c.field);
        if (f == "ID")
            column.footer = QStringLiteral("共0个");
        if (f == "CJ" || f == "JF" || f == "BZ" || f == "DF")
            column.editor = GridEditor::Number;
        if (f == "CJ")
            column.footer = QStringLiteral("平均0.00分");
        columns.append(column);
    }
    return columns;
}

} // namespace

MarkStatisticsWindow::MarkStatisticsWindow(TFDM& dm, MarkStatistics::Table table, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_table(table)
{
    // The table alone decides the object name and the caption. The object name must match the name
    // the window is registered under in registerMarkStatisticsWindows.
    const bool daily = table == MarkStatistics::Table::Daily;
    setObjectName(daily ? QStringLiteral("TFrccjtj") : QStringLiteral("TFcqbxcjtj"));
    setWindowTitle(daily ? QStringLiteral("日常成绩查询统计")
                         : QStringLiteral("出勤表现成绩查询统计"));
    // Closing the window deletes it, so nothing may keep a pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    BTAdd0 = StatsToolButton(toolbar, "BTAdd0", QStringLiteral("查询"));
    SpeedButton2 = StatsToolButton(toolbar, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = StatsToolButton(toolbar, "SpeedButton4", QStringLiteral("过滤"));
    SpeedButton3 = StatsToolButton(toolbar, "SpeedButton3", QStringLiteral("统计合格率"));
    BPrint = StatsToolButton(toolbar, "BPrint", QStringLiteral("打印"));
    SpeedButton6 = StatsToolButton(toolbar, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = StatsToolButton(toolbar, "SpeedButton7", QStringLiteral("显示字段"));
    SpeedButton8 = StatsToolButton(toolbar, "SpeedButton8", QStringLiteral("退出"));
    for (QPushButton* b : {BTAdd0, SpeedButton2, SpeedButton4, SpeedButton3, BPrint, SpeedButton6,
                           SpeedButton7, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);

    // The 等级 list is there, hidden and never filled.
    Filter = new StatsFilterPanel(dm, QueryConditions::markStatistics(),
                                  {{"XY", "学院:"},
                                   {"ZY", "专业:"},
                                   {"X", "系:"},
                                   {"BJ", "班级:"},
                                   {"XN", "学年:"},
                                   {"XB", "性别:"},
                                   {"XH", "学号:"},
                                   {"MZ", "民族:"},
                                   {"NJ", "年级:"},
                                   {"XQ", "学期:", false, "RXQ"},
                                   {"XZB", "体育部班级名称:"},
                                   {"DJ", "等级:", true}},
                                  this);
    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(4, 0, 4, 0);
    // The button group makes the five kinds exclusive. RC1 starts checked, so selectedKind has an
    // answer before the operator picks one.
    auto* kindGroup = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, kinds);
        r->setObjectName(QLatin1String(name));
        kindGroup->addButton(r);
        kindRow->addWidget(r);
        return r;
    };
    RC1 = radio("RC1", QStringLiteral("全部"));
    RC2 = radio("RC2", QStringLiteral("基础课"));
    RC3 = radio("RC3", QStringLiteral("重修课"));
    RC4 = radio("RC4", QStringLiteral("选修课"));
    RC5 = radio("RC5", QStringLiteral("保健课"));
    RC1->setChecked(true);
    kindRow->addStretch(1);

    QP = new Dataset(this);
    // QP reads through the data module's own connection and dialect.
    QP->setConnection(dm.DBConn(), &dm.dialect());
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QP);
    DBG->setColumns(markColumns(table));
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupAverage(QStringLiteral("CJ"), QStringLiteral("平均成绩0.00分"));
    DBG->view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    // The grid comes last, so it takes the height left over.
    StackRows(this, {toolbar, Filter, kinds, DBG});

    connect(BTAdd0, &QPushButton::clicked, this, &MarkStatisticsWindow::BTAdd0Click);
    // 分组, 过滤 and 显示字段 only toggle parts of DBG, so they need no handlers in this class.
    ConnectGridButtons(this, DBG, SpeedButton2, SpeedButton4, SpeedButton7);
    connect(SpeedButton3, &QPushButton::clicked, this, &MarkStatisticsWindow::SpeedButton3Click);
    connect(BPrint, &QPushButton::clicked, this, &MarkStatisticsWindow::BPrintClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &MarkStatisticsWindow::exportToExcel);
    connect(SpeedButton8, &QPushButton::clicked, this, &MarkStatisticsWindow::closeWindow);
}

MarkStatisticsWindow::~MarkStatisticsWindow() = default;

void MarkStatisticsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs after the base handling on every show, not only the first.
    Filter->releaseLists();
}

CourseKind MarkStatisticsWindow::selectedKind() const
{
    // RC2 to RC5 are checked in turn. RC1, or no button checked, falls through to CourseKind::All.
    if (RC2->isChecked())
        return CourseKind::Basic;
    if (RC3->isChecked())
        return CourseKind::Retake;
    if (RC4->isChecked())
        return CourseKind::Elective;
    if (RC5->isChecked())
        return CourseKind::Health;
    return CourseKind::All;
}

QString MarkStatisticsWindow::titleStem() const
{
    return m_table == MarkStatistics::Table::Daily ? QStringLiteral("日常成绩统计表_")
                                                   : QStringLiteral("出勤表现成绩统计表_");
}

void MarkStatisticsWindow::BTAdd0Click()
{
    // Any pending grid edit is committed before QP is reopened under it.
    DBG->commitEdit();
    const QueryConditions conditions = Filter->conditions();
    // The description is stored before the query, so the pass-rate title follows this 查询 even if
    // the boxes change later.
    m_queriedDescription = conditions.description();
    const MarkStatistics stats(m_table, conditions, selectedKind(),
                               OperatorCondition(currentOperator()));
    bool opened = false;
    // Rows are opened under a busy notice only when the service produced a statement. Otherwise,
    // or when opening fails, QP is closed so the grid shows no earlier rows.
    if (stats.hasStatement()) {
        const BusyWork busy(LargeQueryNotice());
        opened = stats.openRows(*QP);
    }
    if (!opened)
        QP->close();
    // Figures are recomputed after every 查询, failed ones included, so the report never prints an
    // earlier query's counts.
    m_figures = MarkFigures::ofRows(*QP);
    // A failed open and an empty result get the same no-records message.
    if (!opened || QP->isEmpty())
        ShowInfoMessage(NoRecordsText());
}

void MarkStatisticsWindow::SpeedButton3Click()
{
    // An empty QP has nothing to report on. The title uses the description stored by the last 查询,
    // the four counts come from m_figures, and the preview caption repeats the title line.
    if (QP->isEmpty())
        return;
    PassRateReport report;
    report.titleLines = {
        MarkStatistics::reportTitle(m_table, appSettings().InstitutionName, m_queriedDescription)};
    report.HGRS = m_figures.HGRS;
    report.YCRS = m_figures.YCRS;
    report.SCRS = m_figures.SCRS;
    report.WCRS = m_figures.WCRS;
    Interaction::current().showPrintPreview(report, report.titleLines.first());
}

void MarkStatisticsWindow::BPrintClick()
{
    if (QP->isEmpty())
        return;
    // The second title line is the stem, the current 学期 box text, an underscore and the operator
    // name. This reads the box as it is now, not as it was at the last 查询.
    PreviewGrid(*DBG,
                {appSettings().InstitutionName, titleStem() + Filter->text(QStringLiteral("XQ")) +
                                                    u'_' + currentOperator().CurOperName});
}

void MarkStatisticsWindow::exportToExcel()
{
    if (QP->isEmpty())
        return;
    // The path is the Excel folder, the course-kind prefix, the stem, the 学期 box text, "_", the
    // operator name and ".xlsx".
    const QString file = ExcelFolder() + CourseKindPrefix(selectedKind()) + titleStem() +
                         Filter->text(QStringLiteral("XQ")) + u'_' + currentOperator().CurOperName +
                         QStringLiteral(".xlsx");
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    // chopped(1) drops the stem's trailing underscore for the name passed to the export: 日常成绩统计表_
    // becomes 日常成绩统计表.
    ExportGridToExcel(*DBG, *QP, file, titleStem().chopped(1));
}

void MarkStatisticsWindow::closeWindow()
{
    // QP is closed before the signal, so its rows are released whether a frame or the window
    // itself ends up closing.
    QP->close();
    Q_EMIT closeRequested();
}

TFrccjtj::TFrccjtj(TFDM& dm, QWidget* parent)
    : MarkStatisticsWindow(dm, MarkStatistics::Table::Daily, parent)
{
}

TFcqbxcjtj::TFcqbxcjtj(TFDM& dm, QWidget* parent)
    : MarkStatisticsWindow(dm, MarkStatistics::Table::Attendance, parent)
{
}

namespace {
// Wires closeRequested so that 退出 closes the hosting frame when the window has a parent, or the
// window itself when it stands alone. The lambda's context is w, so the connection ends with the
// window. This works for both subclasses because closeRequested is declared in the base class.
template <typename W>
QWidget* closingWithFrame(W* w)
{
    QObject::connect(w, &W::closeRequested, w, [w] {
        if (QWidget* frame = w->parentWidget())
            frame->close();
        else
            w->close();
    });
    return w;
}
} // namespace

// Registers both windows under the same names their constructors set as object names.
void registerMarkStatisticsWindows()
{
    TFmain::registerWindow(QStringLiteral("TFrccjtj"), [](TFDM& dm, TFmain&) -> QWidget* {
        return closingWithFrame(new TFrccjtj(dm));
    });
    TFmain::registerWindow(QStringLiteral("TFcqbxcjtj"), [](TFDM& dm, TFmain&) -> QWidget* {
        return closingWithFrame(new TFcqbxcjtj(dm));
    });
}
