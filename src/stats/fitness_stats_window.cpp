/*
 * Builds the fitness-test query window: a toolbar, a condition panel, an optional date range, and
 * a read-only result grid stacked over tabs of rating pies. Pressing 查询 runs BTAdd0Click, which
 * builds a FitnessStats from the panel's conditions, the current operator and the date range,
 * opens the rows into QP and fills each pie from the computed figures. It also keeps the captions,
 * from clause and figures that the print, export and report handlers read later, and each of those
 * handlers returns at once while QP is empty. Finishing an edit in the year box reloads the
 * PE-class list through XNExit, and registerFitnessStatsWindow registers the window with the main
 * shell under its object name.
 */
#include "fitness_stats_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/health_cards.h"
#include "grid/card_jobs.h"
#include "grid/chart_report.h"
#include "grid/data_grid.h"
#include "grid/fitness_reports.h"
#include "grid/pass_rate_report.h"
#include "grid/rating_pie.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/stats_toolbar.h"
#include "window_kit/grid_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>

namespace {

// Used as the printed grid heading and also as both the Excel file name and its sheet title.
const QString kTitleText = QStringLiteral("学生体标测验成绩统计表");

// Builds the grid columns in FitnessColumns() order. Every column is read-only, takes its width
// from the table below or 70 when its field is not listed, and is shown as a right-aligned number
// unless its field is in the text set.
QList<GridColumn> fitnessColumns()
{
    // Widths keyed by field name. DM and BH are text fields with no entry here, so they take the
    // default width of 70.
    static const QHash<QByteArray, int> widths = {
        {"ID", 140},    {"XH", 100},   {"XSXM", 70}, {"XB", 40},  {"BZK", 50},   {"JSID", 70},
        {"XZBMC", 110}, {"DJ", 70},    {"XY", 100},  {"X", 90},   {"ZY", 110},   {"BJ", 90},
        {"MZ", 60},     {"MEMO", 200}, {"CSNR", 80}, {"XF", 100}, {"SFZH", 150}, {"DQ", 80},
    };
    static const QSet<QByteArray> text = {"ID",   "XH", "XSXM", "XB", "BZK", "XZBMC", "DJ",
                                          "XY",   "X",  "ZY",   "BJ", "MZ",  "MEMO",  "DM",
                                          "CSNR", "XF", "BH",   "DQ", "SFZH"};
    QList<GridColumn> columns;
    const QList<StatsColumn>& all = FitnessColumns();
    // An index loop rather than a range-for, because visibility depends on the column's position
    // counted from the end.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const StatsColumn& c = all[i];
        const QByteArray f(c.field);
        GridColumn column = MakeGridColumn(c.field, c.caption, widths.value(f, 70));
        column.readOnly = true;
        if (!text.contains(f))
            column.editor = GridEditor::Number; // right-aligned
        // Run times are minutes.seconds: 3 min 50 s shows as 3.50, never 3.5.
        if (f == "QMCJ" || f == "BBCJ" || f == "QMJFCJ" || f == "BBJFCJ")
            column.numberFormat = NumberFormat::time();
        // Only ID and ZF carry footers: a count caption under ID and an average caption under ZF.
        if (f == "ID")
            column.footer = QStringLiteral("共0个");
        if (f == "ZF")
            column.footer = QStringLiteral("平均0.00分");
        // The last three are offered in the column chooser only.
        column.visible = i < all.size() - 3;
        columns.append(column);
    }
    return columns;
}

} // namespace

// m_queried starts as the stock FitnessStats condition set, so it holds a value before the first
// 查询.
TFQtbcj::TFQtbcj(TFDM& dm, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_queried(FitnessStats::conditions())
{
    setObjectName(QStringLiteral("TFQtbcj"));
    setWindowTitle(QStringLiteral("体标测验成绩查询统计"));
    // Closing the window, or the frame that holds it, destroys the widget together with its child
    // dataset, grid and pies.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    BTAdd0 = StatsToolButton(toolbar, "BTAdd0", QStringLiteral("查询"));
    SpeedButton2 = StatsToolButton(toolbar, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = StatsToolButton(toolbar, "SpeedButton4", QStringLiteral("过滤"));
    BPrint = StatsToolButton(toolbar, "BPrint", QStringLiteral("打印"));
    SpeedButton6 = StatsToolButton(toolbar, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = StatsToolButton(toolbar, "SpeedButton7", QStringLiteral("显示字段"));
    PCard = StatsToolButton(toolbar, "PCard", QStringLiteral("打印体质健康卡"));
    PChart = StatsToolButton(toolbar, "PChart", QStringLiteral("打印统计图"));
    SpeedButton1 = StatsToolButton(toolbar, "SpeedButton1", QStringLiteral("打印统计表"));
    SpeedButton3 = StatsToolButton(toolbar, "SpeedButton3", QStringLiteral("统计合格率"));
    BtnXNCJ = StatsToolButton(toolbar, "BtnXNCJ", QStringLiteral("打印学年体标成绩"));
    SpeedButton8 = StatsToolButton(toolbar, "SpeedButton8", QStringLiteral("退出"));
    // The buttons are added in this order, which is their left-to-right order on the toolbar.
    for (QPushButton* b : {BTAdd0, SpeedButton2, SpeedButton4, BPrint, SpeedButton6, SpeedButton7,
                           PCard, PChart, SpeedButton1, SpeedButton3, BtnXNCJ, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);

    Filter = new StatsFilterPanel(dm, FitnessStats::conditions(),
                                  {{"XY", "学院:"},
                                   {"XH", "学号:"},
                                   {"ZY", "专业:"},
                                   {"NJ", "年级:"},
                                   {"BJ", "班级:"},
                                   {"XN", "学年:"},
                                   {"XQ", "学期:"},
                                   {"XB", "性别:"},
                                   {"MZ", "民族:"},
                                   {"DJ", "等级:"},
                                   {"XZB", "体育部班级:", false, nullptr, true},
                                   {"X", "系:"},
                                   {"CC", "层次:", false, "CCC"}},
                                  this);
    Filter->setToolTip(QStringLiteral("请填入查询条件..."));
    // XNExit is hooked up only when the panel has a line edit for XN. editingFinished fires on
    // Return or when the box loses focus.
    if (QLineEdit* year = Filter->lineEdit(QStringLiteral("XN")))
        connect(year, &QLineEdit::editingFinished, this, &TFQtbcj::XNExit);

    auto* dates = new QWidget(this);
    auto* dateRow = new QHBoxLayout(dates);
    dateRow->setContentsMargins(4, 0, 4, 0);
    DCK = new QCheckBox(QStringLiteral("查询日期:"), dates);
    DCK->setObjectName(QStringLiteral("DCK"));
    DS = new QDateEdit(QDate::currentDate(), dates);
    DS->setObjectName(QStringLiteral("DS"));
    DE = new QDateEdit(QDate::currentDate(), dates);
    DE->setObjectName(QStringLiteral("DE"));
    // Both date edits start at today's date and stay disabled until DCK is ticked; while DCK is
    // unticked, dateRange() ignores them.
    for (QDateEdit* d : {DS, DE}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    connect(DCK, &QCheckBox::toggled, this, [this](bool on) {
        DS->setEnabled(on);
        DE->setEnabled(on);
    });
    dateRow->addWidget(DCK);
    dateRow->addWidget(new QLabel(QStringLiteral("从"), dates));
    dateRow->addWidget(DS);
    dateRow->addWidget(new QLabel(QStringLiteral("至"), dates));
    dateRow->addWidget(DE);
    dateRow->addStretch(1);

    // The dataset runs on the data module's connection and SQL dialect, and the grid shows only
    // what QP holds.
    QP = new Dataset(this);
    QP->setConnection(dm.DBConn(), &dm.dialect());
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QP);
    DBG->setColumns(fitnessColumns());
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupAverage(QStringLiteral("ZF"), QStringLiteral("平均总分0.00分"));
    DBG->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // DJ is looked up by name on every call. A result without a DJ column therefore gets a default
    // QColor instead of an out-of-range read.
    DBG->setRowColorHook([this](int row) {
        const int dj = QP->fieldIndex(u"DJ");
        return dj < 0 ? QColor() : gradeColour(QP->value(row, dj).toString());
    });

    RPC = new QTabWidget(this);
    RPC->setObjectName(QStringLiteral("RPC"));
    RPC->setToolTip(QStringLiteral("请点鼠标右键选择打印..."));
    // One pie per FitnessCharts() entry, appended to charts in tab order, so charts[t] is the pie
    // on tab t; BTAdd0Click and printCharts index it that way.
    for (const FitnessChart& c : FitnessCharts()) {
        auto* pie = new RatingPie(QString::fromUtf8(c.title), QStringLiteral("人数"), RPC);
        pie->setBottomTitle(QStringLiteral("评价等级"));
        charts.append(pie);
        RPC->addTab(pie, QString::fromUtf8(c.tab));
    }
    PM = new QMenu(this);
    PM->setObjectName(QStringLiteral("PM"));
    N1 = PM->addAction(QStringLiteral("打印当页"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PM->addAction(QStringLiteral("打印全部"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &TFQtbcj::N1Click);
    connect(N2, &QAction::triggered, this, &TFQtbcj::N2Click);
    // A right-click anywhere on the chart tabs pops PM up at the cursor, offering 打印当页 or 打印全部.
    RPC->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RPC, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PM->popup(RPC->mapToGlobal(pos)); });

    // The grid sits above the chart tabs, and StackRows lays out the toolbar, filter, date row and
    // splitter top to bottom.
    Splitter = GridOverChart(this, DBG, RPC, 420, 340);
    StackRows(this, {toolbar, Filter, dates, Splitter});

    connect(BTAdd0, &QPushButton::clicked, this, &TFQtbcj::BTAdd0Click);
    // 分组, 过滤 and 显示字段 are all wired to the grid in one call, so this class has no handlers of its
    // own for them.
    ConnectGridButtons(this, DBG, SpeedButton2, SpeedButton4, SpeedButton7);
    connect(BPrint, &QPushButton::clicked, this, &TFQtbcj::BPrintClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFQtbcj::exportToExcel);
    connect(PCard, &QPushButton::clicked, this, &TFQtbcj::PCardClick);
    connect(PChart, &QPushButton::clicked, this, &TFQtbcj::PChartClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFQtbcj::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFQtbcj::SpeedButton3Click);
    connect(BtnXNCJ, &QPushButton::clicked, this, &TFQtbcj::BtnXNCJClick);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFQtbcj::closeWindow);
}

TFQtbcj::~TFQtbcj() = default;

void TFQtbcj::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show, not only the first.
    Filter->releaseLists();
}

// Compares the grade after trimming, so " 良好 " still maps to cyan (0, 255, 255). Any other word,
// including an empty one, gets the tooltip base colour.
QColor TFQtbcj::gradeColour(const QString& grade)
{
    const QString g = grade.trimmed();
    if (g == QStringLiteral("优秀"))
        return QColor(0, 255, 0);
    if (g == QStringLiteral("良好"))
        return QColor(0, 255, 255);
    if (g == QStringLiteral("及格"))
        return QColor(255, 255, 0);
    if (g == QStringLiteral("不及格"))
        return QColor(255, 0, 0);
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

// Returns nullopt when DCK is unticked, which gives FitnessStats no date limit. Any checking of
// the pair is left to dateError in BTAdd0Click.
std::optional<std::pair<QDate, QDate>> TFQtbcj::dateRange() const
{
    if (!DCK->isChecked())
        return std::nullopt;
    return std::make_pair(DS->date(), DE->date());
}

void TFQtbcj::clearCharts()
{
    for (RatingPie* pie : std::as_const(charts))
        pie->setRows({});
}

void TFQtbcj::BTAdd0Click()
{
    // Commits any pending grid edit before QP is reopened.
    DBG->commitEdit();
    const FitnessStats stats(Filter->conditions(), OperatorCondition(currentOperator()),
                             dateRange());
    // A date error returns before any member changes, so the earlier query's captions, rows and
    // charts stay as they were.
    if (const QString error = stats.dateError(); !error.isEmpty()) {
        ShowErrorMessage(error);
        return;
    }
    m_queried = Filter->conditions();
    m_conditionCaption = stats.conditionCaption();
    m_dateCaption = stats.dateCaption();
    // The driver name alone decides which form of the from/where text is built.
    const bool sqlite = m_dm.DBConn().driverName() == QLatin1String("QSQLITE");
    m_from = stats.fromWhere(sqlite);
    // Keeps whatever follows the 12-character marker " where 1 = 1". For example, "from T where 1
    // = 1 and XB = ?" leaves " and XB = ?".
    m_fragment = m_from.mid(m_from.indexOf(QStringLiteral(" where 1 = 1")) + 12);

    bool opened = false;
    std::optional<FitnessFigures> figures;
    {
        // The notice appears at once and lasts until the closing brace, covering both the row
        // fetch and the figure computation.
        const BusyWork busy(LargeQueryNotice(), BusyWork::Notice::AtOnce);
        opened = stats.openRows(*QP, m_dm.DBConn());
        // Figures are computed only when the open succeeded and returned at least one row.
        if (opened && !QP->isEmpty())
            figures = stats.figures(m_dm.DBConn());
    }
    // Charts of an earlier query never stand beside another query's rows.
    clearCharts();
    // Any of the three failures clears m_found and m_figures, and the pies are already empty. Only
    // a failed open closes QP; an empty result stays open, so the later handlers see isEmpty and
    // return.
    if (!opened || QP->isEmpty() || !figures) {
        if (!opened)
            QP->close();
        m_found = false;
        m_figures = {};
        ShowInfoMessage(QStringLiteral("没有满足条件的记录!"));
        return;
    }
    m_found = true;
    m_figures = *figures;
    // Copies each chart's rating counts into the pie of the same index, narrowing each count to
    // int.
    for (int t = 0; t < kFitnessChartCount; ++t) {
        QList<RatingPie::Row> rows;
        for (const RatingCount& c : m_figures.charts[size_t(t)])
            rows.append({c.rating, int(c.count)});
        charts[t]->setRows(rows);
    }
    // Flips between two tabs: from the overall tab it moves to the BMI tab, and from any other tab
    // it moves to the overall tab. The shown tab therefore always changes after a successful
    // query.
    RPC->setCurrentIndex(RPC->currentIndex() == kOverallChartTab ? kBmiChartTab : kOverallChartTab);
}

// Reloads the XZB class list for the year typed into XN and, when classes are found, fills XQ from
// them.
void TFQtbcj::XNExit()
{
    const QString year = Filter->text(QStringLiteral("XN"));
    QComboBox* list = Filter->comboBox(QStringLiteral("XZB"));
    // Returns with the list unchanged when the year is empty or not a number, when there is no XZB
    // combo box, or when the operator has no statement.
    if (year.isEmpty() || !list)
        return;
    bool number = false;
    const qint64 xn = year.toLongLong(&number);
    if (!number)
        return;
    const OperatorCondition op(currentOperator());
    if (!op.hasStatement())
        return;
    // A teacher lists his own classes; a 主任 or 办公室 every class of the year.
    QSqlQuery q(m_dm.DBConn());
    q.setForwardOnly(true);
    // " and JSID = ?" is appended only for Own scope. The operator's bind values are bound after
    // the year, so they must match the placeholders added here in number and order.
    if (!q.prepare(
            QStringLiteral("Select MC, XQ from XZBB where XN = ?") +
            (op.scope() == OperatorScope::Own ? QStringLiteral(" and JSID = ?") : QString()) +
            QStringLiteral(" order by MC")))
        return;
    q.addBindValue(xn);
    for (const QVariant& v : op.bindValues())
        q.addBindValue(v);
    if (!q.exec())
        return;
    const QString chosen = list->currentText();
    QStringList names;
    QString term;
    while (q.next()) {
        names << q.value(0).toString().trimmed();
        // term ends up holding the XQ of the last row read; a null XQ becomes an empty string.
        term = q.value(1).isNull() ? QString() : q.value(1).toString();
    }
    // The list is rebuilt with a blank first entry, so an empty choice is always possible.
    list->clear();
    list->addItem(QString());
    list->addItems(names);
    // Reselects the earlier choice if it is still present. Otherwise findText returns -1, which
    // max clamps to 0, the blank entry.
    list->setCurrentIndex(std::max(0, int(list->findText(chosen))));
    // XQ is overwritten only when at least one class was found, and then with the term of the last
    // class in MC order.
    if (!names.isEmpty()) {
        if (QLineEdit* xq = Filter->lineEdit(QStringLiteral("XQ")))
            xq->setText(term);
    }
}

void TFQtbcj::BPrintClick()
{
    if (QP->isEmpty())
        return;
    // The preview is headed by the institution name and the window title.
    PreviewGrid(*DBG, {appSettings().InstitutionName, kTitleText});
}

void TFQtbcj::exportToExcel()
{
    if (QP->isEmpty())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportGridToExcel(*DBG, *QP, ExcelFolder() + kTitleText + QStringLiteral(".xlsx"), kTitleText);
}

void TFQtbcj::N1Click()
{
    // N1 and N2 also store their mode in m_printAll, so a later PChart click repeats it.
    // m_printAll starts true, so PChart before any menu use prints every pie.
    m_printAll = false;
    printCharts(false);
}

void TFQtbcj::N2Click()
{
    m_printAll = true;
    printCharts(true);
}

void TFQtbcj::PChartClick()
{
    printCharts(m_printAll);
}

// With all false, only the current tab's pie is printed, and only if it has rows. With all true,
// nothing is skipped, so every pie is included, even an empty one.
void TFQtbcj::printCharts(bool all)
{
    if (QP->isEmpty())
        return;
    // Shown before any pages are gathered, so it appears even when nothing ends up printed.
    ShowInfoMessage(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
    QList<ChartPrint> pages;
    for (int t = 0; t < kFitnessChartCount; ++t) {
        RatingPie* pie = charts[t];
        if (!all && (pie->rows().isEmpty() || t != RPC->currentIndex()))
            continue;
        // Keeps only the first line of the pie's title with any CR removed. For example, "A\r\nB"
        // splits at "\n" into "A\r", which becomes "A".
        const QString saved =
            pie->title().section(QStringLiteral("\n"), 0, 0).remove(QStringLiteral("\r"));
        // The heading reads: date caption, institution, then conditions---title, joined by CRLF.
        // With no date range, the heading starts with an empty line.
        pages.append({pie, m_dateCaption + QStringLiteral("\r\n") + appSettings().InstitutionName +
                               QStringLiteral("\r\n") + m_conditionCaption + QStringLiteral("---") +
                               saved});
    }
    if (!pages.isEmpty())
        PrintCharts(pages, QStringLiteral("体标测验成绩统计图"));
}

void TFQtbcj::SpeedButton3Click()
{
    if (QP->isEmpty())
        return;
    PassRateReport report;
    // The date line is added only when the last query had a date range. The four counts come from
    // the last query's figures.
    if (!m_dateCaption.isEmpty())
        report.titleLines << m_dateCaption;
    report.titleLines << appSettings().InstitutionName + m_conditionCaption +
                             QStringLiteral("体标成绩合格率统计表");
    report.HGRS = m_figures.HGRS;
    report.YCRS = m_figures.YCRS;
    report.SCRS = m_figures.SCRS;
    report.WCRS = m_figures.WCRS;
    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
}

void TFQtbcj::SpeedButton1Click()
{
    if (QP->isEmpty())
        return;
    // Built from the last query's figures and captions, not from the panel's current contents.
    StatisticsTableReport report(m_dateCaption, appSettings().InstitutionName + m_conditionCaption,
                                 RatingCrossTable::of(m_figures.tableCells()));
    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
}

void TFQtbcj::PCardClick()
{
    if (QP->isEmpty())
        return;
    // Cards need a grade. NJ is read as it is now, and a non-numeric value converts to 0.
    if (Filter->text(QStringLiteral("NJ")).isEmpty()) {
        ShowInfoMessage(QStringLiteral("打印体质健康卡时请按年级查询！"));
        Filter->box(QStringLiteral("NJ"))->setFocus();
        return;
    }
    // The panel's boxes as they are now, without the date range and the fixed conditions.
    const QueryConditions conditions = Filter->conditions();
    std::optional<QList<HealthCard>> cards;
    {
        const BusyWork busy(QStringLiteral("正在读取学生数据,请等待..."));
        cards = HealthCards::forGrade(m_dm.DBConn(), Filter->text(QStringLiteral("NJ")).toInt(),
                                      conditions.conditionText(), conditions.bindValues(),
                                      OperatorCondition(currentOperator()));
    }
    // Returns silently both when the fetch yields nothing and when it yields an empty list.
    if (!cards || cards->isEmpty())
        return;
    const QString institution = appSettings().InstitutionName;
    // The factory captures institution by reference, so it is valid only while PrintCardsInJobs
    // runs.
    PrintCardsInJobs(Interaction::current(), *cards, QStringLiteral("体质健康卡"),
                     [&institution](const QList<HealthCard>& job) {
                         return std::make_unique<FourYearCardReport>(institution, job);
                     });
}

void TFQtbcj::BtnXNCJClick()
{
    if (QP->isEmpty())
        return;
    if (Filter->text(QStringLiteral("XN")).isEmpty()) {
        ShowInfoMessage(QStringLiteral("请录入学年！"));
        Filter->box(QStringLiteral("XN"))->setFocus();
        return;
    }
    if (Filter->text(QStringLiteral("XZB")).isEmpty()) {
        ShowInfoMessage(QStringLiteral("请选择体育部班级！"));
        Filter->box(QStringLiteral("XZB"))->setFocus();
        return;
    }
    const OperatorCondition op(currentOperator());
    // Only an operator with Own scope gets this report; every other scope returns without a
    // message.
    if (op.scope() != OperatorScope::Own)
        return;
    const int xn = Filter->text(QStringLiteral("XN")).toInt();
    const QString xq = Filter->text(QStringLiteral("XQ"));
    const QString peClass = Filter->text(QStringLiteral("XZB"));
    // An empty XQ passes no term, and any other text goes through toInt.
    const auto rows = FitnessStats::yearTableRows(
        m_dm.DBConn(), xn, xq.isEmpty() ? std::nullopt : std::optional<int>(xq.toInt()), peClass,
        op);
    if (!rows)
        return;
    const CurrentOperator& me = currentOperator();
    // The teacher field is CurOperId followed directly by CurOperName, with no separator.
    YearSubmissionReport report(YearSubmissionReport::titleFor(appSettings().InstitutionName, xn),
                                me.CurOperId + me.CurOperName, xq, peClass, *rows);
    Interaction::current().showPrintPreview(report, QStringLiteral("打印预览..."));
}

void TFQtbcj::closeWindow()
{
    // Closes the dataset before asking the registered handler to close the frame.
    QP->close();
    Q_EMIT closeRequested();
}

void registerFitnessStatsWindow()
{
    // Registers the factory under the window's object name. closeRequested closes the parent frame
    // if there is one, otherwise the widget itself, and WA_DeleteOnClose then deletes it. Because
    // w is the connection's context, the lambda is dropped when w is destroyed.
    TFmain::registerWindow(QStringLiteral("TFQtbcj"), [](TFDM& dm, TFmain&) -> QWidget* {
        auto* w = new TFQtbcj(dm);
        QObject::connect(w, &TFQtbcj::closeRequested, w, [w] {
            if (QWidget* frame = w->parentWidget())
                frame->close();
            else
                w->close();
        });
        return w;
    });
}
