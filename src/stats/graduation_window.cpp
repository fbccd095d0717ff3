/*
 * Builds the graduation-class average window: a toolbar, radio buttons choosing all, passing or
 * failing students, a condition panel, a graduation-year spin box, and a read-only grid of
 * averages above one pie. BTAdd0Click joins the panel's conditions with the year into a
 * GraduationAverages and stops early on a missing grade, a missing level or a bad study length.
 * Otherwise it fills QP and the pie and keeps the caption, title, queried grade and pass counts
 * that the later handlers read. The print, export, card and rate handlers each return while QP is
 * empty, and registerGraduationWindow registers the window with the shell.
 */
#include "graduation_window.h"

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

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeView>

namespace {

// Ends with an underscore so the operator's name can follow it in the heading and file name;
// chopped(1) drops the underscore for the sheet title.
const QString kTitleStem = QStringLiteral("体标测验平均成绩统计表_");

// Columns follow GraduationColumns() order, are all read-only, and take their widths from the
// table below or 80 when not listed. Only PJCJ is numeric, with two decimals.
QList<GridColumn> averageColumns()
{
    static const QHash<QByteArray, int> widths = {
        {"XH", 100}, {"XM", 80},  {"XB", 40}, {"PJCJ", 70}, {"XY", 110},
        {"X", 100},  {"ZY", 120}, {"NJ", 50}, {"BJ", 100},  {"MZ", 60},
    };
    QList<GridColumn> columns;
    for (const StatsColumn& c : GraduationColumns()) {
        GridColumn column = MakeGridColumn(c.field, c.caption, widths.value(c.field, 80));
        column.readOnly = true;
        const QByteArray f(c.field);
        // The row-count footer sits under XH only.
        if (f == "XH")
            column.footer = QStringLiteral("共0个");
        if (f == "PJCJ") {
            column.editor = GridEditor::Number; // right-aligned, two decimals
            column.numberFormat = {2, true};
        }
        columns.append(column);
    }
    return columns;
}

} // namespace

// m_dm is a reference, so the data module must outlive the window.
TFSettbpjcjtj::TFSettbpjcjtj(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFSettbpjcjtj"));
    setWindowTitle(QStringLiteral("毕业班体标平均成绩查询统计"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    BTAdd0 = StatsToolButton(toolbar, "BTAdd0", QStringLiteral("查询"));
    SpeedButton2 = StatsToolButton(toolbar, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = StatsToolButton(toolbar, "SpeedButton4", QStringLiteral("过滤"));
    BPrint = StatsToolButton(toolbar, "BPrint", QStringLiteral("打印"));
    PCard = StatsToolButton(toolbar, "PCard", QStringLiteral("打印体质健康卡"));
    PChart = StatsToolButton(toolbar, "PChart", QStringLiteral("打印统计图"));
    SpeedButton3 = StatsToolButton(toolbar, "SpeedButton3", QStringLiteral("统计合格率"));
    SpeedButton6 = StatsToolButton(toolbar, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = StatsToolButton(toolbar, "SpeedButton7", QStringLiteral("显示字段"));
    SpeedButton8 = StatsToolButton(toolbar, "SpeedButton8", QStringLiteral("退出"));
    for (QPushButton* b : {BTAdd0, SpeedButton2, SpeedButton4, BPrint, PCard, PChart, SpeedButton3,
                           SpeedButton6, SpeedButton7, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);

    // The list strip sits above the panel.
    auto* lists = new QWidget(this);
    auto* listRow = new QHBoxLayout(lists);
    listRow->setContentsMargins(4, 0, 4, 0);
    // The group, parented to the window, makes the three radios exclusive. RC1 is checked, so All
    // is the default list.
    auto* listGroup = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, lists);
        r->setObjectName(QLatin1String(name));
        listGroup->addButton(r);
        listRow->addWidget(r);
        return r;
    };
    // Creation order is RC1, RC3, RC2, which gives the strip the order 全部, 合格名单, 不合格名单.
    // selectedList maps RC3 to Pass and RC2 to Fail.
    RC1 = radio("RC1", QStringLiteral("全部"));
    RC3 = radio("RC3", QStringLiteral("合格名单"));
    RC2 = radio("RC2", QStringLiteral("不合格名单"));
    RC1->setChecked(true);
    listRow->addStretch(1);

    // The level box here uses field CCC, which BTAdd0Click focuses when the level is missing.
    Filter = new StatsFilterPanel(dm, GraduationAverages::conditions(),
                                  {{"NJ", "年级:"},
                                   {"XY", "学院:"},
                                   {"ZY", "专业:"},
                                   {"X", "系:"},
                                   {"BJ", "班级:"},
                                   {"XH", "学号:"},
                                   {"XB", "性别:"},
                                   {"MZ", "民族:"},
                                   {"CCC", "层次:"}},
                                  this);
    // The graduation year is a spin box, not a condition box: it always holds a year.
    auto* yearRow = new QWidget(this);
    auto* yearLayout = new QHBoxLayout(yearRow);
    yearLayout->setContentsMargins(4, 0, 4, 0);
    BY = new QSpinBox(yearRow);
    BY->setObjectName(QStringLiteral("BY"));
    // The range is 2003 to 9999, starting at 2004. A spin box cannot be empty, so conditions()
    // always has a BY value.
    BY->setRange(2003, 9999);
    BY->setValue(2004);
    auto* byLabel = new QLabel(QStringLiteral("毕业年份:"), yearRow);
    byLabel->setBuddy(BY);
    yearLayout->addWidget(byLabel);
    yearLayout->addWidget(BY);
    yearLayout->addStretch(1);

    QP = new Dataset(this);
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QP);
    DBG->setColumns(averageColumns());
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupAverage(QStringLiteral("PJCJ"), QStringLiteral("平均成绩0.00分"));
    DBG->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Colours by PJCJ looked up by name on every call. A missing column, or a null or invalid
    // average, gets the default QColor.
    DBG->setRowColorHook([this](int row) {
        const int pjcj = QP->fieldIndex(u"PJCJ");
        return pjcj < 0 ? QColor() : averageColour(QP->value(row, pjcj));
    });

    TC = new RatingPie(GraduationChartTitle(), QStringLiteral("人数"), this);
    TC->setObjectName(QStringLiteral("TC"));
    Splitter = GridOverChart(this, DBG, TC, 480, 320);
    StackRows(this, {toolbar, lists, Filter, yearRow, Splitter});

    connect(BTAdd0, &QPushButton::clicked, this, &TFSettbpjcjtj::BTAdd0Click);
    ConnectGridButtons(this, DBG, SpeedButton2, SpeedButton4, SpeedButton7);
    connect(BPrint, &QPushButton::clicked, this, &TFSettbpjcjtj::BPrintClick);
    connect(PCard, &QPushButton::clicked, this, &TFSettbpjcjtj::PCardClick);
    connect(PChart, &QPushButton::clicked, this, &TFSettbpjcjtj::PChartClick);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFSettbpjcjtj::SpeedButton3Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFSettbpjcjtj::exportToExcel);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFSettbpjcjtj::closeWindow);
}

TFSettbpjcjtj::~TFSettbpjcjtj() = default;

void TFSettbpjcjtj::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Filter->releaseLists();
}

// RC3 gives Pass and RC2 gives Fail; anything else, including RC1, gives All.
GraduationList TFSettbpjcjtj::selectedList() const
{
    if (RC3->isChecked())
        return GraduationList::Pass;
    if (RC2->isChecked())
        return GraduationList::Fail;
    return GraduationList::All;
}

QueryConditions TFSettbpjcjtj::conditions() const
{
    QueryConditions c = Filter->conditions();
    // Adds the year as text, so 2004 becomes "2004", overwriting any BY value the panel had.
    c.setValue(QStringLiteral("BY"), QString::number(BY->value()));
    return c;
}

// Bands are at least 90 green, at least 75 cyan, at least 60 yellow, below 60 red. For example,
// 74.99 is yellow. Non-numeric text converts to 0 and shows red.
QColor TFSettbpjcjtj::averageColour(const QVariant& average)
{
    if (!average.isValid() || average.isNull())
        return QColor();
    const double v = average.toDouble();
    if (v >= 90)
        return QColor(0, 255, 0);
    if (v >= 75)
        return QColor(0, 255, 255);
    if (v >= 60)
        return QColor(255, 255, 0);
    return QColor(255, 0, 0);
}

void TFSettbpjcjtj::BTAdd0Click()
{
    DBG->commitEdit();
    const QueryConditions c = conditions();
    GraduationAverages averages(c, selectedList(), OperatorCondition(currentOperator()));
    // Validation runs before any query. Each failure returns before the captions, dataset or pie
    // change; any other outcome goes on to run.
    switch (averages.check()) {
    case GraduationAverages::Outcome::NoGrade:
        ShowInfoMessage(QStringLiteral("请输入年级"));
        Filter->box(QStringLiteral("NJ"))->setFocus();
        return;
    case GraduationAverages::Outcome::NoLevel:
        ShowInfoMessage(QStringLiteral("请选择层次!"));
        Filter->box(QStringLiteral("CCC"))->setFocus();
        return;
    case GraduationAverages::Outcome::BadStudyLength:
        ShowErrorMessage(GraduationAverages::studyLengthError());
        return;
    default:
        break;
    }
    // m_queriedGrade holds the grade of this query, so PCardClick follows it even if the NJ box is
    // edited afterwards.
    m_caption = c.description();
    m_cTitle = appSettings().InstitutionName + m_caption;
    m_queriedGrade = c.value(QStringLiteral("NJ"));
    GraduationAverages::Outcome outcome;
    {
        // fill is called even when run does not report Done, and both steps stay inside the busy
        // notice.
        const BusyWork busy(LargeQueryNotice(), BusyWork::Notice::AtOnce);
        outcome = averages.run(m_dm.DBConn());
        averages.fill(*QP);
    }
    m_hgrs = averages.HGRS();
    m_zrs = averages.ZRS();
    QList<RatingPie::Row> slices;
    // Four band slices are built only when there are rows. Otherwise the pie gets an empty list,
    // so a stale chart never remains.
    if (!averages.rows().empty()) {
        for (int i = 0; i < 4; ++i)
            slices.append({GraduationBands()[i], averages.bandCounts()[size_t(i)]});
    }
    TC->setRows(slices);
    // The no-records message comes after the pie has already been cleared or filled.
    if (outcome != GraduationAverages::Outcome::Done || averages.rows().empty())
        ShowInfoMessage(NoRecordsText());
}

void TFSettbpjcjtj::BPrintClick()
{
    if (QP->isEmpty())
        return;
    // Headed by the institution name and the title stem followed by the operator's name.
    PreviewGrid(*DBG, {appSettings().InstitutionName, kTitleStem + currentOperator().CurOperName});
}

void TFSettbpjcjtj::exportToExcel()
{
    if (QP->isEmpty())
        return;
    const QString file =
        ExcelFolder() + kTitleStem + currentOperator().CurOperName + QStringLiteral(".xlsx");
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    // The sheet title is the stem without its trailing underscore.
    ExportGridToExcel(*DBG, *QP, file, kTitleStem.chopped(1));
}

void TFSettbpjcjtj::PCardClick()
{
    if (QP->isEmpty())
        return;
    // The listed students in list order, the year rows the operator may see.
    QStringList students;
    // Student numbers are collected in grid row order, which sets the card order. This needs an XH
    // column in QP.
    const int xh = QP->fieldIndex(u"XH");
    for (int r = 0; r < QP->rowCount(); ++r)
        students << QP->value(r, xh).toString();
    QString error;
    std::optional<QList<HealthCard>> cards;
    {
        const BusyWork busy(QStringLiteral("正在读取体质健康卡数据,请等待..."));
        // A non-numeric queried grade converts to 0.
        cards = HealthCards::forStudents(m_dm.DBConn(), m_queriedGrade.toInt(), students,
                                         OperatorCondition(currentOperator()), &error);
    }
    // A failed fetch shows the error text it returned. An empty list is still passed on to
    // PrintCardsInJobs.
    if (!cards) {
        ShowErrorMessage(error);
        return;
    }
    const QString institution = appSettings().InstitutionName;
    PrintCardsInJobs(
        Interaction::current(), *cards, QStringLiteral("体质健康卡"),
        [&institution](const QList<HealthCard>& job) -> std::unique_ptr<ReportDocument> {
            // The factory captures institution by reference, so it is valid only while
            // PrintCardsInJobs runs.
            return std::make_unique<SevenYearCardReport>(institution, job);
        });
}

void TFSettbpjcjtj::PChartClick()
{
    if (QP->isEmpty())
        return;
    // The message is shown before the empty-pie check, so it appears even when nothing is printed.
    ShowInfoMessage(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
    if (TC->rows().isEmpty())
        return;
    // The heading is the institution, CRLF, then caption---title, under the graduation chart
    // title.
    PrintCharts({{TC, appSettings().InstitutionName + QStringLiteral("\r\n") + m_caption +
                          QStringLiteral("---") + TC->title()}},
                GraduationChartTitle());
}

void TFSettbpjcjtj::SpeedButton3Click()
{
    if (QP->isEmpty())
        return;
    PassRateReport report;
    // Uses the tested-only layout, filled from the pass and total counts of the last query. The
    // preview window takes the report's own title line as its caption.
    report.layout = PassRateReport::Layout::TestedOnly;
    report.titleLines = {GraduationRatesTitle(m_cTitle)};
    report.HGRS = m_hgrs;
    report.ZRS = m_zrs;
    Interaction::current().showPrintPreview(report, report.titleLines.first());
}

void TFSettbpjcjtj::closeWindow()
{
    // Closes the dataset before asking the registered handler to close the frame.
    QP->close();
    Q_EMIT closeRequested();
}

void registerGraduationWindow()
{
    // Registered the same way as the fitness window: closeRequested closes the parent frame if
    // there is one, otherwise the widget, which WA_DeleteOnClose then deletes.
    TFmain::registerWindow(QStringLiteral("TFSettbpjcjtj"), [](TFDM& dm, TFmain&) -> QWidget* {
        auto* w = new TFSettbpjcjtj(dm);
        QObject::connect(w, &TFSettbpjcjtj::closeRequested, w, [w] {
            if (QWidget* frame = w->parentWidget())
                frame->close();
            else
                w->close();
        });
        return w;
    });
}
