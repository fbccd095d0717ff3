/*
 * Provides the test-item chooser dialog and the test-item table window. TFSetSelCSXM builds one
 * line of widgets per name from Report::TestItemNames, and its confirm button copies every line
 * into TestItemChoice records; ChooseTestItems runs it and hands back those records only when at
 * least one is ticked. TFSetCSXMB is a standard grid over CSXMB whose first tool button is rewired
 * to generate. That method checks pending edits, the year box, the chooser and a yes/no question,
 * then calls Report::GenerateTestItems and reopens the dataset to show the result.
 */
#include "test_item_windows.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "report/year_box.h"
#include "window_kit/grid_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The date box shows nothing at its minimum: no date chosen.
const QDate kNoDate(2000, 1, 1);
} // namespace

TFSetSelCSXM::TFSetSelCSXM(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFSetSelCSXM"));
    setWindowTitle(QStringLiteral("选择测试项目"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    const QStringList headers = {QStringLiteral("测试项目"), QStringLiteral("测试日期"),
                                 QStringLiteral("测试地点"), QStringLiteral("测试器材"),
                                 QStringLiteral("测试方式")};
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(new QLabel(headers[c], this), 0, c);
    // Row 0 holds the headers, so item lines start at row 1, and the object names CB1, DT1, DD1,
    // QC1, FS1 and so on use that same row number.
    int row = 1;
    for (const QString& name : Report::TestItemNames()) {
        Line line;
        line.tick = new QCheckBox(name, this);
        line.tick->setChecked(true);
        line.date = new QDateEdit(this);
        line.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        line.date->setCalendarPopup(true);
        // The minimum date equals kNoDate and its special-value text is blank, so the box looks
        // empty until a date is picked; BOKClick turns that date back into an empty string.
        line.date->setMinimumDate(kNoDate);
        line.date->setSpecialValueText(QStringLiteral(" "));
        line.date->setDate(kNoDate);
        line.place = new QLineEdit(this);
        line.equipment = new QLineEdit(this);
        line.method = new QComboBox(this);
        // The first entry is empty, so no method is chosen by default; "1" and "2" are the only
        // other values offered.
        line.method->addItems({QString(), QStringLiteral("1"), QStringLiteral("2")});
        line.tick->setObjectName(QStringLiteral("CB%1").arg(row));
        line.date->setObjectName(QStringLiteral("DT%1").arg(row));
        line.place->setObjectName(QStringLiteral("DD%1").arg(row));
        line.equipment->setObjectName(QStringLiteral("QC%1").arg(row));
        line.method->setObjectName(QStringLiteral("FS%1").arg(row));
        grid->addWidget(line.tick, row, 0);
        grid->addWidget(line.date, row, 1);
        grid->addWidget(line.place, row, 2);
        grid->addWidget(line.equipment, row, 3);
        grid->addWidget(line.method, row, 4);
        lines.append(line);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    BOK = new QPushButton(QStringLiteral("确认选择并退出"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BCan = new QPushButton(QStringLiteral("取消选择并退出"), this);
    BCan->setObjectName(QStringLiteral("BCan"));
    buttons->addStretch(1);
    buttons->addWidget(BOK);
    buttons->addWidget(BCan);
    layout->addLayout(buttons);
    connect(BOK, &QPushButton::clicked, this, &TFSetSelCSXM::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &TFSetSelCSXM::BCanClick);
    // Fixed size, centred on the screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // screen() can be null before the dialog is placed on a screen; the centring is then skipped.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFSetSelCSXM::BOKClick()
{
    // The choices are rebuilt on each confirm, and unticked lines are kept too, with ticked set to
    // false.
    m_choices.clear();
    bool any = false;
    for (const Line& line : std::as_const(lines)) {
        Report::TestItemChoice c;
        c.name = line.tick->text();
        c.ticked = line.tick->isChecked();
        // Example: a date left at 2000-01-01 gives an empty string, while a picked 2024-05-06
        // gives "2024-05-06".
        c.date = line.date->date() == kNoDate ? QString() : line.date->date().toString(Qt::ISODate);
        c.place = line.place->text();
        c.equipment = line.equipment->text();
        c.method = line.method->currentText();
        any = any || c.ticked;
        m_choices.append(c);
    }
    // Confirming with nothing ticked closes the dialog as Rejected, so ChooseTestItems treats it
    // the same as cancel.
    m_result = any;
    done(m_result ? Accepted : Rejected);
}

void TFSetSelCSXM::BCanClick()
{
    m_result = false;
    done(Rejected);
}

std::optional<QList<Report::TestItemChoice>> ChooseTestItems(QWidget* parent)
{
    // The dialog lives in an inner scope so it is destroyed before returning; its choices are
    // copied out first.
    QList<Report::TestItemChoice> choices;
    {
        TFSetSelCSXM dialog(parent);
        Interaction::current().runDialog(dialog);
        if (!dialog.chosen())
            return std::nullopt;
        choices = dialog.choices();
    }
    return choices;
}

namespace {
// Builds the grid parameters for CSXMB: the rows are ordered by grade and class number, the item
// column offers only TestItemNames, and the method column offers only "1" or "2".
TFStdGrid::Params testItemParams()
{
    const auto footer = [](GridColumn c, const char* text) {
        c.footer = QString::fromUtf8(text);
        return c;
    };
    GridColumn equipment = MakeGridColumn("CSQC", "测试器材", 120);
    // Of all the columns, only the equipment column is marked unfilterable here.
    equipment.filterable = false;
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFSetCSXMB");
    p.caption = QStringLiteral("测试项目信息管理");
    p.sql = QStringLiteral("Select * from CSXMB order by NJBH,BJBH");
    // Rows are deleted by their own key: a class has one row per item.
    p.keyField = QStringLiteral("ID");
    p.title = QStringLiteral("测试项目信息表");
    p.columns = {
        footer(MakeGridColumn("NJBH", "年级", 70, GridEditor::Number), "共0个"),
        MakeGridColumn("BJBH", "班级班号", 100, GridEditor::Number),
        MakeGridColumn("BJMC", "班级名称", 140),
        MakeGridColumn("XMMC", "项目名称", 120, GridEditor::ListOnly, Report::TestItemNames()),
        MakeGridColumn("CSLS", "测试老师", 90),
        MakeGridColumn("CSSJ", "测试时间", 110, GridEditor::Date),
        MakeGridColumn("CSDD", "测试地点", 120),
        equipment,
        MakeGridColumn("CSFS", "测试方式(手工/仪器)", 130, GridEditor::ListOnly,
                       {QStringLiteral("1"), QStringLiteral("2")})};
    return p;
}
} // namespace

// Grid parameters come from testItemParams; the constructor then reshapes the toolbar and adds the
// year panel.
TFSetCSXMB::TFSetCSXMB(TFDM& dm, QWidget* parent) : TFStdGrid(dm, testItemParams(), parent)
{
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    // No exchange files here; the first button generates the table.
    RzToolButton2->hide();
    // The standard handler is disconnected first, so a click runs only generate and not both.
    disconnect(RzToolButton1, nullptr, this, nullptr);
    RzToolButton1->setText(QStringLiteral("生成测试项目信息表"));
    connect(RzToolButton1, &QPushButton::clicked, this, &TFSetCSXMB::generate);
    disconnect(SpeedButton6, nullptr, this, nullptr);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFSetCSXMB::exportExcel);
    // This static_cast relies on the toolbar's layout being a QGridLayout. The buttons are taken
    // out and put back in this order, eight to a row: index i goes to row i/8, column i%8, so
    // RzToolButton1 sits at (0,0) and BPrint at (1,0).
    auto* bar = static_cast<QGridLayout*>(RzToolbar1->layout());
    const QList<QPushButton*> order = {RzToolButton1, BTAdd0,       BTMod0,       SpeedButton1,
                                       BOK,           BCan,         SpeedButton2, SpeedButton4,
                                       BPrint,        SpeedButton6, SpeedButton7, SpeedButton8};
    for (QPushButton* b : order)
        bar->removeWidget(b);
    for (int i = 0; i < order.size(); ++i)
        bar->addWidget(order[i], i / 8, i % 8);
    // The year panel goes in at index 1 of the window's vertical layout, right after its first
    // item, and sets XN.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, MakeYearPanel(this, &XN));
}

void TFSetCSXMB::generate()
{
    // Changes not yet confirmed are saved or dropped first: generation re-reads the table.
    if (!mayClose())
        return;
    // YearOrComplain has already reported an empty or bad year and focused the box.
    const auto year = YearOrComplain(XN);
    if (!year)
        return;
    const auto choices = ChooseTestItems(this);
    // Cancelling the chooser, ticking nothing or answering no each stops here, before any database
    // work.
    if (!choices || !AskYesNo(QStringLiteral("确定生成测试项目信息表吗?")))
        return;
    Report::TestItemResult result;
    {
        // BusyWork is scoped so the busy notice ends before any message box appears.
        const BusyWork busy(QStringLiteral("正在生成测试项目信息表,请等待..."));
        result = Report::GenerateTestItems(dm().DBConn(), *year, *choices);
    }
    if (!result.ok) {
        // A refused result shows its error alone; any other failure is prefixed with 更新数据失败.
        ShowErrorMessage(result.refused ? result.error
                                        : QStringLiteral("更新数据失败\r\n") + result.error);
        return;
    }
    // Edit mode is left and the dataset is reopened, so the grid shows the generated rows.
    setEditing(false);
    QP->close();
    QP->open();
    ShowInfoMessage(QStringLiteral("生成成功!"));
}

void TFSetCSXMB::exportExcel()
{
    // Nothing is exported from an empty table, or when the cell being edited cannot be committed.
    if (QP->isEmpty() || !DBG->commitEdit())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    // The file name joins the Excel folder, 测试项目信息表_, the year box text, an underscore and the
    // institution name. For year 2024 that gives 测试项目信息表_2024_<institution>.xlsx.
    ExportGridToExcel(*DBG, *QP,
                      ExcelFolder() + QStringLiteral("测试项目信息表_") + XN->text() + u'_' +
                          appSettings().InstitutionName + QStringLiteral(".xlsx"),
                      params().title);
}
