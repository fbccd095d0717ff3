/*
 * Defines the attendance-and-performance marks window over BXCQCJB. The grid's parameters make
 * every column read-only except the mark CJ, the deduction JF and MEMO; CJ and JF take typed
 * values through their encoders, and JF also has a button. The constructor installs the attendance
 * hooks, passes BZ as the concurrency field and sends the JF button to the deduction picker. The
 * print, Excel and exchange titles come from fixed stems and the operator's title.
 */
#include "attendance_marks_window.h"

#include "core/config.h"
#include "core/interaction.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/mark_scores.h"
#include "grid/data_grid.h"
#include "window_kit/item_pickers.h"

namespace {
// The stem of the Excel file name and the exchange title.
const QString kStem = QStringLiteral("表现出勤成绩表_");

TFStdGrid::Params attendanceParams()
{
    // Makes a column the user cannot edit.
    const auto shown = [](const char* field, const char* caption, int width) {
        GridColumn c = MakeGridColumn(field, caption, width);
        c.readOnly = true;
        return c;
    };
    GridColumn id = shown("ID", "索引号", 150);
    // The footer's text before any rows are counted.
    id.footer = QStringLiteral("共0个");
    GridColumn mark = MakeGridColumn("CJ", "成绩", 60);
    mark.encode = TypedMarkCell;
    // JF is edited both by typing, through TypedDeductionCell, and by the button that opens the
    // picker.
    GridColumn deduction = MakeGridColumn("JF", "减分", 70, GridEditor::Button);
    deduction.encode = TypedDeductionCell;
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFbxcqgl");
    p.caption = QStringLiteral("表现出勤成绩管理");
    // The condition matches no row, so the window opens with the table's fields and no data.
    p.sql = QStringLiteral("Select * From BXCQCJB Where 1=0");
    p.keyField = QStringLiteral("ID");
    p.title = QStringLiteral("表现出勤成绩表");
    p.columns = {id,
                 shown("XH", "学号", 90),
                 shown("XSXM", "学生姓名", 70),
                 shown("XB", "性别", 40),
                 shown("JSID", "教师索引号", 70),
                 shown("XZBMC", "体育部班级名称", 110),
                 shown("LBID", "课程类别索引", 80),
                 shown("NJBZ", "年级标志", 60),
                 mark,
                 deduction,
                 shown("BZ", "比重", 50),
                 shown("DF", "得分", 60),
                 shown("XQ", "学期", 60),
                 shown("XN", "学年", 50),
                 MakeGridColumn("MEMO", "备注", 300)};
    return p;
}
} // namespace

TFbxcqgl::TFbxcqgl(TFDM& dm, QWidget* parent)
    : MarksWindow(dm, attendanceParams(), QStringLiteral("BXCQCJB"),
                  {QStringLiteral("RC1"), QStringLiteral("RC4"), QStringLiteral("RC2"),
                   QStringLiteral("RC3"), QStringLiteral("RC5")},
                  parent)
{
    // QPCJValidate and QPJFValidate; the weight is the row's own.
    Marks::InstallAttendanceHooks(*QP);
    // BZ is the weight the score is computed with, the only field passed here as the concurrency
    // field.
    QP->setConcurrencyFields({QStringLiteral("BZ")});
    connect(DBG, &DataGrid::cellButtonClicked, this, [this](int, const QString& field) {
        // Field names are compared without case; other buttons are ignored.
        if (field.compare(QLatin1String("JF"), Qt::CaseInsensitive) == 0)
            DBGJFButtonClick();
    });
}

void TFbxcqgl::DBGJFButtonClick()
{
    const int row = DBG->currentDatasetRow();
    // Nothing opens outside editing or without a current row; an open cell editor must hand its
    // value over first, so the picker sees the row as typed, and a refused value stops here.
    if (!isEditing() || row < 0 || !DBG->commitEdit())
        return;
    // The row's JJFNR text is handed to the picker with the dataset and row it works on.
    const QString passed = QP->value(row, QP->fieldIndex(u"JJFNR")).toString();
    TFSeljf picker(dm(), passed, QP, row, this);
    Interaction::current().runDialog(picker);
}

QString TFbxcqgl::printTitle() const
{
    // Unlike the daily window, the printed title has no operator's part.
    return QStringLiteral("表现出勤成绩表");
}

QString TFbxcqgl::excelFile() const
{
    // The file name is the Excel folder, the kind prefix, the stem with the operator's title and
    // ".xlsx".
    return ExcelFolder() + kindPrefix() + operatorTitle(kStem) + QStringLiteral(".xlsx");
}

QString TFbxcqgl::exchangeTitle() const
{
    return operatorTitle(kStem);
}
