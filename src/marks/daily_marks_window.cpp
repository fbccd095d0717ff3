/*
 * Defines the daily marks window over RCCJB, laid out like the attendance window but with only the
 * mark CJ and MEMO editable and no deduction column. The constructor installs the daily hooks with
 * the database connection and passes the category fields LBID, NJBZ and KCMC as concurrency
 * fields. beforeDelete shows a warning before rows are deleted. registerMarksWindows registers
 * this window and the attendance window with the main window under their object names.
 */
#include "daily_marks_window.h"

#include "core/config.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/mark_scores.h"
#include "marks/attendance_marks_window.h"
#include "shell/main_window.h"

namespace {
// The stem shared by the printed title, the Excel file name and the exchange title.
const QString kStem = QStringLiteral("日常成绩表_");

TFStdGrid::Params dailyParams()
{
    // Makes a column the user cannot edit.
    const auto shown = [](const char* field, const char* caption, int width) {
        GridColumn c = MakeGridColumn(field, caption, width);
        c.readOnly = true;
        return c;
    };
    GridColumn id = shown("ID", "索引号", 150);
    id.footer = QStringLiteral("共0个");
    GridColumn mark = MakeGridColumn("CJ", "成绩", 60);
    // Typed marks go through TypedMarkCell, as in the attendance window.
    mark.encode = TypedMarkCell;
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFrccjgl");
    p.caption = QStringLiteral("日常成绩管理");
    // The condition matches no row, so the window opens with the table's fields and no data.
    p.sql = QStringLiteral("Select * From RCCJB Where 1=0");
    p.keyField = QStringLiteral("ID");
    p.title = QStringLiteral("日常成绩表");
    p.columns = {id,
                 shown("XH", "学号", 90),
                 shown("XSXM", "学生姓名", 70),
                 shown("XB", "性别", 40),
                 shown("JSID", "教师索引号", 70),
                 shown("XZBMC", "体育部班级名称", 110),
                 shown("LBID", "课程类别索引", 80),
                 shown("KCMC", "课程名称", 90),
                 mark,
                 shown("DF", "得分", 60),
                 shown("XQ", "学期", 60),
                 shown("XN", "学年", 50),
                 shown("NJBZ", "年级标志", 60),
                 MakeGridColumn("MEMO", "备注", 300)};
    return p;
}
} // namespace

TFrccjgl::TFrccjgl(TFDM& dm, QWidget* parent)
    : MarksWindow(dm, dailyParams(), QStringLiteral("RCCJB"),
                  {QStringLiteral("RC1"), QStringLiteral("RC2"), QStringLiteral("RC3"),
                   QStringLiteral("RC4"), QStringLiteral("RC5")},
                  parent)
{
    // QPCJValidate; a score must not land on a row whose category another user changed.
    Marks::InstallDailyHooks(*QP, dm.DBConn());
    QP->setConcurrencyFields(
        {QStringLiteral("LBID"), QStringLiteral("NJBZ"), QStringLiteral("KCMC")});
}

QString TFrccjgl::printTitle() const
{
    // Unlike the attendance window, the printed title carries the operator's title.
    return operatorTitle(kStem);
}

QString TFrccjgl::excelFile() const
{
    return ExcelFolder() + kindPrefix() + operatorTitle(kStem) + QStringLiteral(".xlsx");
}

QString TFrccjgl::exchangeTitle() const
{
    // The exchange title here starts with the kind prefix, which the attendance window's leaves
    // out.
    return kindPrefix() + operatorTitle(kStem);
}

void TFrccjgl::beforeDelete()
{
    // Only a warning is shown; this code does not stop the delete.
    ShowErrorMessage(QStringLiteral("注意:\r\n三四年级生成的'出勤与表现'的日常成绩表\r\n"
                                    "除非是生成有误的情况下才可将其删除!"));
}

void registerMarksWindows()
{
    // The names registered are the object names the two windows' parameters set; each factory
    // ignores the main window and makes a window without a parent.
    TFmain::registerWindow(QStringLiteral("TFrccjgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFrccjgl(dm); });
    TFmain::registerWindow(QStringLiteral("TFbxcqgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFbxcqgl(dm); });
}
