/*
 * Shows the problems of an upload sheet in a read-only table. A label gives the file and the
 * problem count, then one row per problem lists its row number, student number, column and reason.
 * A close button accepts the dialog.
 */
#include "upload_problems_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFUploadProblems::TFUploadProblems(const QList<Report::UploadProblem>& problems,
                                   const QString& file, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFUploadProblems"));
    setWindowTitle(QStringLiteral("体测上报表问题"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("%1\n共%2个问题,平台会拒收这些数据:").arg(file).arg(problems.size()), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    // The table is created with one row per problem and four columns, so setItem below fills cells
    // that already exist.
    List = new QTableWidget(int(problems.size()), 4, this);
    List->setObjectName(QStringLiteral("List"));
    List->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("学籍号"),
                                     QStringLiteral("列"), QStringLiteral("原因")});
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->verticalHeader()->setVisible(false);
    for (int r = 0; r < problems.size(); ++r) {
        const Report::UploadProblem& p = problems[r];
        const QStringList cells = {QString::number(p.row), p.xh, p.column, p.reason};
        for (int c = 0; c < cells.size(); ++c)
            List->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // The columns are first fitted to their contents, then the last one, the reason column,
    // stretches to fill the rest of the width.
    List->resizeColumnsToContents();
    List->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(List, 1);
    BClose = new QPushButton(QStringLiteral("关闭"), this);
    BClose->setObjectName(QStringLiteral("BClose"));
    connect(BClose, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(BClose, 0, Qt::AlignRight);
    resize(560, 420);
}
