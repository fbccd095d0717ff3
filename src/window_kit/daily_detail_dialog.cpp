/*
 * Builds a read-only dialog over a dataset the caller owns: a grid bound to those rows with fixed
 * columns, footers and group summaries, and one button that rejects the dialog. The dialog holds
 * only a reference to the rows, so they must outlive it. On destruction it clears any sort the
 * grid put on them.
 */
#include "daily_detail_dialog.h"

#include "data/dataset.h"
#include "grid/data_grid.h"
#include "window_kit/grid_services.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFSetRCMX::TFSetRCMX(Dataset& rows, QWidget* parent) : QDialog(parent), m_rows(rows)
{
    setObjectName(QStringLiteral("TFSetRCMX"));
    setWindowTitle(QStringLiteral("日常成绩明细表"));
    resize(900, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    layout->addWidget(DBG, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    RzBitBtn1 = new QPushButton(QStringLiteral("退出"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    // With autoDefault off, Enter pressed in the grid does not fall through to this button and
    // close the dialog.
    RzBitBtn1->setAutoDefault(false);
    buttons->addWidget(RzBitBtn1);
    layout->addLayout(buttons);
    // 退出 and Escape both end in reject, so the dialog closes with no result to read.
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    GridColumn xh = MakeGridColumn("XH", "学号", 90);
    xh.footer = QStringLiteral("共0个");
    GridColumn cj = MakeGridColumn("CJ", "成绩", 60);
    cj.footer = QStringLiteral("平均0.00分");
    GridColumn nj = MakeGridColumn("NJ", "年级", 50);
    nj.visible = false;
    GridColumn bj = MakeGridColumn("BJ", "班级", 90);
    bj.visible = false;
    DBG->setDataset(&rows);
    DBG->setColumns({xh, MakeGridColumn("XSXM", "学生姓名", 70), MakeGridColumn("XB", "性别", 40),
                     MakeGridColumn("JSID", "教师索引号", 80),
                     MakeGridColumn("XZBMC", "体育部班级名称", 110),
                     MakeGridColumn("KCMC", "课程名称", 90), cj, MakeGridColumn("DF", "得分", 60),
                     MakeGridColumn("XQ", "学期", 60), MakeGridColumn("XN", "学年", 50), nj, bj,
                     MakeGridColumn("NJBZ", "年级标志", 60)});
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupAverage(QStringLiteral("CJ"), QStringLiteral("平均成绩0.00分"));
    // The grid stays read-only for the dialog's whole life; SetGridEditing does nothing when the
    // grid is already in that state.
    SetGridEditing(DBG, false);
}

TFSetRCMX::~TFSetRCMX()
{
    // A header click sorted the caller's rows: the next statement run on them must not come
    // back sorted by this dialog's column.
    if (!m_rows.sort().isEmpty())
        m_rows.setSort(QString());
}
