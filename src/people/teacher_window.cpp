/*
 * Builds the teachers window: a standard grid over JSB with fixed columns and an Excel import
 * button. Numbers start at kFirstTeacher, which serves both as the window's first key and as the
 * base for imported rows that have no number. Each time the base window emits confirmed, the data
 * module's shared JSB query is reopened.
 */
#include "teacher_window.h"

#include "core/busy_work.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/import_xls_window.h"

#include <QPushButton>

namespace {
TFStdGrid::Params teacherParams()
{
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFjsgl");
    p.caption = QStringLiteral("教师管理");
    p.sql = QStringLiteral("Select * from JSB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = TFjsgl::kFirstTeacher;
    p.title = QStringLiteral("教师表");
    p.exchangeTitle = QStringLiteral("教师信息表");
    GridColumn id = MakeGridColumn("ID", "索引号", 80, GridEditor::Number);
    id.footer = QStringLiteral("共0个");
    p.columns = {
        id,
        MakeGridColumn("XM", "姓名", 90),
        MakeGridColumn("XB", "性别", 50, GridEditor::PickList,
                       {QStringLiteral("男"), QStringLiteral("女")}),
        MakeGridColumn("BYYX", "毕业院校", 140),
        MakeGridColumn("ZY", "专业", 120),
        MakeGridColumn("XL", "学历", 80),
        MakeGridColumn("XW", "学位", 70, GridEditor::PickList,
                       {QStringLiteral("学士"), QStringLiteral("硕士"), QStringLiteral("博士")}),
        MakeGridColumn("ZC", "职称", 80, GridEditor::PickList,
                       {QStringLiteral("助教"), QStringLiteral("讲师"), QStringLiteral("副教授"),
                        QStringLiteral("教授")}),
        MakeGridColumn("GRJS", "个人介绍", 260, GridEditor::Memo)};
    return p;
}
} // namespace

TFjsgl::TFjsgl(TFDM& dm, QWidget* parent) : TFStdGrid(dm, teacherParams(), parent)
{
    SpeedButton3 = insertToolButton("SpeedButton3", QStringLiteral("导入Excel表"), SpeedButton7);
    connect(SpeedButton3, &QPushButton::clicked, this, &TFjsgl::importExcel);
    // Only when the base window emits confirmed; other changes made in this window leave JSB as it
    // is.
    connect(this, &TFStdGrid::confirmed, this, &TFjsgl::refreshSharedTeachers);
}

void TFjsgl::importExcel()
{
    // There is no reopen and no pending-change question here: imported rows join whatever the grid
    // already shows, once the open cell is committed.
    if (!DBG->commitEdit())
        return;
    setEditing(true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    // A row without a teacher number gets the next one, as 增加 would give it.
    ImportExcel(params().keyField, *QP, QString(), false, kFirstTeacher);
}

void TFjsgl::refreshSharedTeachers()
{
    // Drop-downs opened later (the operators' teacher list, lookups) show the change.
    if (dm().JSB && !dm().JSB->hasPendingChanges())
        dm().JSB->open();
}

void registerTeacherWindow()
{
    TFmain::registerWindow(QStringLiteral("TFjsgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFjsgl(dm); });
}
