/*
 * Builds the class information window: a toolbar, a year panel and a read-only grid over BJB. 查询
 * loads all of BJB once the year is valid. 生成班级信息表 rebuilds the class table for that year through
 * Report::GenerateClassTable and then reloads it. The other buttons group, filter, choose columns,
 * print, export to Excel, or build the national upload sheet. QP has no statement until the first
 * 查询; printing and exporting return early when QP is empty, and generation reopens the old rows
 * only if a statement was set.
 */
#include "class_table_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/report_tables.h"
#include "engine/upload_sheet.h"
#include "grid/data_grid.h"
#include "report/upload_problems_dialog.h"
#include "report/year_box.h"
#include "window_kit/grid_output.h"
#include "window_kit/grid_services.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The button takes no keyboard focus and never becomes the default button, so clicking it leaves
// focus where it was and Enter does not press it.
QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

GridColumn withFooter(GridColumn c, const char* footer)
{
    c.footer = QString::fromUtf8(footer);
    return c;
}
} // namespace

TFSetBJB::TFSetBJB(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFSetBJB"));
    setWindowTitle(QStringLiteral("班级信息表"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    BTAdd0 = toolButton(bar, "BTAdd0", QStringLiteral("查询"));
    BTMod0 = toolButton(bar, "BTMod0", QStringLiteral("生成班级信息表"));
    SpeedButton2 = toolButton(bar, "SpeedButton2", QStringLiteral("分组"));
    SpeedButton4 = toolButton(bar, "SpeedButton4", QStringLiteral("过滤"));
    SpeedButton7 = toolButton(bar, "SpeedButton7", QStringLiteral("显示字段"));
    BPrint = toolButton(bar, "BPrint", QStringLiteral("打印"));
    SpeedButton6 = toolButton(bar, "SpeedButton6", QStringLiteral("导出Excel表"));
    BUpload = toolButton(bar, "BUpload", QStringLiteral("导出体测上报表"));
    SpeedButton8 = toolButton(bar, "SpeedButton8", QStringLiteral("退出"));
    const QList<QPushButton*> buttons = {BTAdd0,       BTMod0,       SpeedButton2,
                                         SpeedButton4, SpeedButton7, BPrint,
                                         SpeedButton6, BUpload,      SpeedButton8};
    for (int i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], 0, i);
    grid->setColumnStretch(int(buttons.size()), 1);
    layout->addWidget(bar);
    // MakeYearPanel hands its year box back through XN, which every year check and file name below
    // reads.
    layout->addWidget(MakeYearPanel(this, &XN));

    // No statement until the first 查询.
    QP = new Dataset(this);
    QP->setObjectName(QStringLiteral("QP"));
    QP->setConnection(dm.DBConn(), &dm.dialect());
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QP);
    DBG->setColumns({withFooter(MakeGridColumn("NJBH", "年级编号", 100), "共0个"),
                     MakeGridColumn("BJBH", "班级编号", 120),
                     MakeGridColumn("BJMC", "班级名称", 200)});
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    SetGridEditing(DBG, false);
    layout->addWidget(DBG, 1);

    connect(BTAdd0, &QPushButton::clicked, this, &TFSetBJB::BTAdd0Click);
    connect(BTMod0, &QPushButton::clicked, this, &TFSetBJB::BTMod0Click);
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { DBG->setGroupPanelVisible(!DBG->groupPanelVisible()); });
    connect(SpeedButton4, &QPushButton::clicked, this,
            [this] { DBG->setFilterVisible(!DBG->filterVisible()); });
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { DBG->showColumnChooser(); });
    connect(BPrint, &QPushButton::clicked, this, &TFSetBJB::BPrintClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFSetBJB::SpeedButton6Click);
    connect(BUpload, &QPushButton::clicked, this, &TFSetBJB::BUploadClick);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFSetBJB::SpeedButton8Click);
}

TFSetBJB::~TFSetBJB() = default;

void TFSetBJB::BTAdd0Click()
{
    // The year is only checked, not used in the statement: BJB is loaded in full, sorted by grade
    // number and then class number. A failed open and an empty table give the same notice.
    if (!YearOrComplain(XN))
        return;
    QP->setSql(QStringLiteral("Select * from BJB order by NJBH,BJBH "));
    if (!QP->open() || QP->isEmpty())
        ShowInfoMessage(QStringLiteral("没有相应记录！"));
}

void TFSetBJB::BTMod0Click()
{
    const auto year = YearOrComplain(XN);
    // Nothing is generated without a valid year and a yes.
    if (!year || !AskYesNo(QStringLiteral("确定生成班级信息表吗?")))
        return;
    Report::ClassTableResult result;
    {
        const BusyWork busy(QStringLiteral("正在生成班级信息表,请等待..."));
        // QP is closed before generating, so the grid shows no rows while the table is rebuilt.
        QP->close();
        result = Report::GenerateClassTable(m_dm.DBConn(), *year);
    }
    if (result.refused) {
        // Nothing changed: the rows shown before stay shown, without a second message.
        if (!QP->sql().isEmpty())
            QP->open();
        ShowErrorMessage(result.error);
        return;
    }
    if (!result.ok) {
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + result.error);
        // The error comes first, then the table is reloaded as it now stands.
        BTAdd0Click();
        return;
    }
    BTAdd0Click();
    // Students left out are said, never hidden behind the success message.
    if (result.noClassName > 0)
        ShowInfoMessage(
            QStringLiteral("有%1名学生没有班级名称,未编入班级信息表.").arg(result.noClassName));
    ShowInfoMessage(QStringLiteral("生成成功!"));
}

void TFSetBJB::BPrintClick()
{
    if (QP->isEmpty())
        return;
    // The preview heading is the institution name, and the subtitle joins the year text and the
    // operator's name.
    PreviewGrid(*DBG, {appSettings().InstitutionName, QStringLiteral("班级信息表_") + XN->text() +
                                                          u'_' + currentOperator().CurOperName});
}

void TFSetBJB::SpeedButton6Click()
{
    if (QP->isEmpty())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportGridToExcel(*DBG, *QP,
                      ExcelFolder() + QStringLiteral("班级信息表_") + XN->text() + u'_' +
                          appSettings().InstitutionName + QStringLiteral(".xlsx"),
                      QStringLiteral("班级信息表"));
}

void TFSetBJB::BUploadClick()
{
    const auto year = YearOrComplain(XN);
    if (!year)
        return;
    Report::NationalRequest request;
    request.schoolYear = *year;
    // A teacher operator's id goes into the request; other roles send none.
    if (currentOperator().CurOperRole == QStringLiteral("教师"))
        request.teacherId = currentOperator().CurOperId;
    // With yes, a file is required, and cancelling the file choice cancels the whole export. With
    // no, into stays empty.
    if (AskYesNo(QStringLiteral("是否填入从平台下载的体测成绩表?"))) {
        FileRequest file;
        file.title = QStringLiteral("选择");
        file.folder = ExcelFolder();
        file.filter = QStringLiteral("Excel (*.xlsx *.xls *.csv)");
        const auto chosen = Interaction::current().chooseFile(file);
        if (!chosen || chosen->isEmpty())
            return;
        request.into = *chosen;
    }
    QString error;
    // The sheet layout comes from the shipped template; a template that cannot be read stops here
    // with its error.
    const auto definition = Report::ReadUploadDefinition(Report::ShippedUploadTemplate(), &error);
    if (!definition) {
        ShowErrorMessage(error);
        return;
    }
    const QString path = ExcelFolder() + QStringLiteral("体测上报表_") + QString::number(*year) +
                         u'_' + appSettings().InstitutionName + QStringLiteral(".xlsx");
    Report::NationalResult sheet;
    {
        const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
        sheet = Report::BuildNationalSheet(m_dm.DBConn(), *definition, request);
        // A write failure is folded into sheet, so both kinds of failure reach the one error
        // message after the busy notice closes.
        if (sheet.ok && !Report::WriteNationalSheet(path, sheet, &error)) {
            sheet.ok = false;
            sheet.error = error;
        }
    }
    if (!sheet.ok) {
        ShowErrorMessage(QStringLiteral("导出失败!\r\n") + sheet.error);
        return;
    }
    // Rows and exempt counts are always shown; the unmatched and missing counts only when a
    // downloaded file was filled in.
    QString text = QStringLiteral("导出成功!\r\n") + path +
                   QStringLiteral("\r\n共%1行,免测%2人").arg(sheet.rows.size()).arg(sheet.leftOut);
    if (!request.into.isEmpty())
        text +=
            QStringLiteral(",表中未匹配%1行,未填入%2人").arg(sheet.unmatched).arg(sheet.missing);
    ShowInfoMessage(text);
    // The problem list opens only after a successful export, with the written path.
    if (!sheet.problems.isEmpty()) {
        TFUploadProblems problems(sheet.problems, path, this);
        Interaction::current().runDialog(problems);
    }
}

void TFSetBJB::SpeedButton8Click()
{
    // QP is closed before the frame closes.
    QP->close();
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}
