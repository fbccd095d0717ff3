/*
 * Builds the term results window: a filter panel, four course-kind radio buttons, a read-only grid
 * coloured by total, and a grade pie under it. 查询 requires a 学期. It runs TermResults against the
 * data module's connection, fills QP from it, and feeds the pie from its grade counts. It also
 * stores the term, kind and description it used. A double-click opens the daily detail of the
 * row's placement through the data module's shared QADO dataset. Print, chart print and Excel
 * export work from QP, the grid and the pie.
 */
#include "term_results_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/term_results.h"
#include "grid/chart_report.h"
#include "grid/data_grid.h"
#include "grid/rating_pie.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/stats_toolbar.h"
#include "window_kit/daily_detail_dialog.h"
#include "window_kit/grid_output.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>

namespace {

const QString kTitleStem = QStringLiteral("学生学期成绩统计表_");

// Columns come from TermResultColumns and are all read-only. Widths come from this map, or 80 when
// the field is not listed. XH carries the count footer; ZF carries the average footer and the
// number editor.
QList<GridColumn> resultColumns()
{
    static const QHash<QByteArray, int> widths = {
        {"XH", 100},  {"XSXM", 70}, {"XB", 40}, {"JSID", 70}, {"XZBMC", 110}, {"RCDF", 80},
        {"TBDF", 60}, {"CQDF", 90}, {"ZF", 60}, {"XQ", 60},   {"XN", 50},     {"XY", 100},
        {"X", 90},    {"ZY", 110},  {"NJ", 50}, {"BJ", 90},   {"MZ", 60},
    };
    QList<GridColumn> columns;
    for (const StatsColumn& c : TermResultColumns()) {
        GridColumn column = MakeGridColumn(c.field, c.caption, widths.value(c.field, 80));
        column.readOnly = true;
        if (QByteArray(c.field) == "XH")
            column.footer = QStringLiteral("共0个");
        if (QByteArray(c.field) == "ZF") {
            column.editor = GridEditor::Number; // right-aligned
            column.footer = QStringLiteral("平均0.00分");
        }
        columns.append(column);
    }
    return columns;
}

} // namespace

TFxqcjtj::TFxqcjtj(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFxqcjtj"));
    setWindowTitle(QStringLiteral("学期学年成绩查询统计"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    BTAdd0 = StatsToolButton(toolbar, "BTAdd0", QStringLiteral("查询"));
    SpeedButton2 = StatsToolButton(toolbar, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = StatsToolButton(toolbar, "SpeedButton4", QStringLiteral("过滤"));
    BPrint = StatsToolButton(toolbar, "BPrint", QStringLiteral("打印"));
    PChart = StatsToolButton(toolbar, "PChart", QStringLiteral("打印统计图"));
    SpeedButton6 = StatsToolButton(toolbar, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = StatsToolButton(toolbar, "SpeedButton7", QStringLiteral("显示字段"));
    SpeedButton8 = StatsToolButton(toolbar, "SpeedButton8", QStringLiteral("退出"));
    for (QPushButton* b : {BTAdd0, SpeedButton2, SpeedButton4, BPrint, PChart, SpeedButton6,
                           SpeedButton7, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);

    Filter = new StatsFilterPanel(dm, QueryConditions::termResults(),
                                  {{"XY", "学院:"},
                                   {"ZY", "专业:"},
                                   {"X", "系:"},
                                   {"XH", "学号:"},
                                   {"XB", "性别:"},
                                   {"MZ", "民族:"},
                                   {"NJ", "年级:"},
                                   {"BJ", "班级:"},
                                   {"DJ", "等级:"},
                                   {"XN", "学年:"},
                                   {"XZB", "体育班级名称:"},
                                   {"XQ", "学期:"},
                                   {"CC", "层次:"}},
                                  this);
    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(4, 0, 4, 0);
    auto* kindGroup = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, kinds);
        r->setObjectName(QLatin1String(name));
        kindGroup->addButton(r);
        kindRow->addWidget(r);
        return r;
    };
    // Here RC1 is 基础课 and starts checked. The creation order puts RC4 second on screen, ahead of
    // RC2.
    RC1 = radio("RC1", QStringLiteral("基础课"));
    RC4 = radio("RC4", QStringLiteral("选修课"));
    RC2 = radio("RC2", QStringLiteral("重修课"));
    RC5 = radio("RC5", QStringLiteral("保健课"));
    RC1->setChecked(true);
    kindRow->addStretch(1);

    // QP gets no connection of its own; BTAdd0Click fills it from TermResults.
    QP = new Dataset(this);
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QP);
    DBG->setColumns(resultColumns());
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupAverage(QStringLiteral("ZF"), QStringLiteral("平均总分0.00分"));
    DBG->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG->view()->setToolTip(QStringLiteral("双击查看选中学号的日常成绩..."));
    // ZF is looked up for each row, so a dataset without a ZF field leaves rows in the grid's own
    // colour.
    DBG->setRowColorHook([this](int row) {
        const int zf = QP->fieldIndex(u"ZF");
        return zf < 0 ? QColor() : totalColour(QP->value(row, zf));
    });
    connect(DBG->view(), &QAbstractItemView::doubleClicked, this, [this] { DBGDblClick(); });

    TC = new RatingPie(TermChartTitle(), TermChartAxisTitle(), this);
    // The grid starts at 480 pixels and the pie at 320. Later resizes share extra height 3:2 by
    // the splitter's stretch factors.
    Splitter = GridOverChart(this, DBG, TC, 480, 320);
    StackRows(this, {toolbar, Filter, kinds, Splitter});

    connect(BTAdd0, &QPushButton::clicked, this, &TFxqcjtj::BTAdd0Click);
    ConnectGridButtons(this, DBG, SpeedButton2, SpeedButton4, SpeedButton7);
    connect(BPrint, &QPushButton::clicked, this, &TFxqcjtj::BPrintClick);
    connect(PChart, &QPushButton::clicked, this, &TFxqcjtj::PChartClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFxqcjtj::exportToExcel);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFxqcjtj::closeWindow);
}

TFxqcjtj::~TFxqcjtj() = default;

void TFxqcjtj::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Filter->releaseLists();
}

CourseKind TFxqcjtj::selectedKind() const
{
    // RC4, RC2 and RC5 are checked in turn. RC1, or none, falls through to CourseKind::Basic.
    if (RC4->isChecked())
        return CourseKind::Elective;
    if (RC2->isChecked())
        return CourseKind::Retake;
    if (RC5->isChecked())
        return CourseKind::Health;
    return CourseKind::Basic;
}

QColor TFxqcjtj::totalColour(const QVariant& total)
{
    // A null or invalid total gets an invalid QColor, which the row hook passes on as no colour.
    if (!total.isValid() || total.isNull())
        return QColor();
    const qint64 zf = total.toLongLong();
    // Worked bands on the integer total: 86 is lime, 85 and 76 are aqua, 75 and 60 are yellow, 59
    // is red.
    if (zf > 85)
        return QColor(0, 255, 0);
    if (zf >= 76)
        return QColor(0, 255, 255);
    if (zf >= 60)
        return QColor(255, 255, 0);
    return QColor(255, 0, 0);
}

void TFxqcjtj::BTAdd0Click()
{
    // Any pending grid edit is committed before QP is refilled.
    DBG->commitEdit();
    const QueryConditions conditions = Filter->conditions();
    // Without a 学期 nothing is queried: the operator gets the prompt and the 学期 box takes focus.
    if (conditions.value(QStringLiteral("XQ")).isEmpty()) {
        ShowInfoMessage(TermPrompt());
        Filter->box(QStringLiteral("XQ"))->setFocus();
        return;
    }
    // Term, kind and description are stored before running, so the double-click detail and the
    // chart title follow this 查询 even if the boxes change afterwards.
    m_queriedTerm = conditions.value(QStringLiteral("XQ"));
    m_queriedKind = selectedKind();
    m_queriedDescription = conditions.description();
    TermResults results(conditions, m_queriedKind, OperatorCondition(currentOperator()));
    TermResults::Outcome outcome;
    {
        // AtOnce shows the notice straight away, and both the query and the fill run under it.
        const BusyWork busy(LargeQueryNotice(), BusyWork::Notice::AtOnce);
        outcome = results.run(m_dm.DBConn());
        results.fill(*QP);
    }
    QList<RatingPie::Row> slices;
    // Slices are built only when there are rows, so an empty query clears the pie instead of
    // leaving the last one.
    if (!results.rows().empty()) {
        for (const auto& [grade, count] : TermChartRows(results.gradeCounts()))
            slices.append({grade, count});
    }
    TC->setRows(slices);
    // Any outcome other than Done, or no rows, gets the no-records message, even though QP was
    // filled in either case.
    if (outcome != TermResults::Outcome::Done || results.rows().empty())
        ShowInfoMessage(NoRecordsText());
}

void TFxqcjtj::BPrintClick()
{
    if (QP->isEmpty())
        return;
    // The title is the stem, the current 学期 box text, "_" and the operator name.
    PreviewGrid(*DBG,
                {appSettings().InstitutionName, kTitleStem + Filter->text(QStringLiteral("XQ")) +
                                                    u'_' + currentOperator().CurOperName});
}

void TFxqcjtj::exportToExcel()
{
    if (QP->isEmpty())
        return;
    // The path is the Excel folder, the course-kind prefix, the stem, the 学期 box text, "_", the
    // operator name and ".xlsx". The kind is read from the radio buttons as they are now, not from
    // m_queriedKind.
    const QString file = ExcelFolder() + CourseKindPrefix(selectedKind()) + kTitleStem +
                         Filter->text(QStringLiteral("XQ")) + u'_' + currentOperator().CurOperName +
                         QStringLiteral(".xlsx");
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportGridToExcel(*DBG, *QP, file, QStringLiteral("学生学期成绩统计表"));
}

void TFxqcjtj::PChartClick()
{
    if (QP->isEmpty())
        return;
    // The hint to enlarge the chart appears whenever there are rows, before the slice check, so
    // with rows but no slices the hint shows and nothing prints.
    ShowInfoMessage(QStringLiteral("请点击窗口中的分栏箭头放大图表后打印!"));
    if (TC->rows().isEmpty())
        return;
    // The print title joins the institution, a line break, the stored description and the pie's
    // own title.
    PrintCharts({{TC, appSettings().InstitutionName + QStringLiteral("\r\n") +
                          m_queriedDescription + QStringLiteral("---") + TC->title()}},
                TermChartTitle());
}

void TFxqcjtj::DBGDblClick()
{
    const int row = DBG->currentDatasetRow();
    // A row of -1 means no dataset row is current, so there is nothing to show.
    if (row < 0)
        return;
    // The row is one placement: its teacher and grade mark pick its daily rows.
    TermResultRow placement;
    // XH is trimmed so a padded value is still matched; an empty one stops the double-click here.
    placement.XH = QP->value(row, QP->fieldIndex(u"XH")).toString().trimmed();
    placement.JSID = QP->value(row, QP->fieldIndex(u"JSID"));
    placement.NJBZ = QP->value(row, QP->fieldIndex(u"NJBZ"));
    if (placement.XH.isEmpty())
        return;
    // The detail rows are opened into the data module's shared QADO, replacing whatever it held
    // before.
    Dataset& rows = *m_dm.QADO;
    // The detail uses the term and kind of the last 查询, not the boxes. Nothing is shown if opening
    // fails or finds no rows.
    if (!OpenDailyDetail(rows, m_queriedTerm.toInt(), placement, m_queriedKind,
                         OperatorCondition(currentOperator())) ||
        rows.isEmpty())
        return;
    showDailyDetail(rows);
}

void TFxqcjtj::showDailyDetail(Dataset& rows)
{
    // The dialog is a local, so it is destroyed when this method returns.
    TFSetRCMX detail(rows, this);
    Interaction::current().runDialog(detail);
}

void TFxqcjtj::closeWindow()
{
    // QP is closed before the signal, so its rows are released whichever widget ends up closing.
    QP->close();
    Q_EMIT closeRequested();
}

void registerTermResultsWindow()
{
    // The close wiring is the same as closingWithFrame in the mark statistics window, written
    // inline: a parent frame is closed if there is one, else the window itself.
    TFmain::registerWindow(QStringLiteral("TFxqcjtj"), [](TFDM& dm, TFmain&) -> QWidget* {
        auto* w = new TFxqcjtj(dm);
        QObject::connect(w, &TFxqcjtj::closeRequested, w, [w] {
            if (QWidget* frame = w->parentWidget())
                frame->close();
            else
                w->close();
        });
        return w;
    });
}
