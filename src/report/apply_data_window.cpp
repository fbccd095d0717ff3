/*
 * Builds the window that sends one grade's data to a separate reporting database through
 * Report::ApplyReportData. On opening it fills in the current school year and a grade four years
 * earlier. If a stored destination still passes the test, it becomes the tested destination and
 * the path controls are locked. Otherwise the operator picks a file and tests it, which stores it
 * and marks it tested, then applies; apply uses only the tested destination, never the text in the
 * box. Progress reporting and the repeat confirmation are handed to the report code as callbacks.
 */
#include "apply_data_window.h"

#include "core/busy_work.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "data/data_module.h"
#include "engine/report_export.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

TFApplyData::TFApplyData(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFApplyData"));
    setWindowTitle(QStringLiteral("转出上报数据"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    XN = new QSpinBox(this);
    XN->setObjectName(QStringLiteral("XN"));
    XN->setRange(2007, 9999);
    NJ = new QSpinBox(this);
    NJ->setObjectName(QStringLiteral("NJ"));
    NJ->setRange(2003, 9999);
    CCC = new QComboBox(this);
    CCC->setObjectName(QStringLiteral("CCC"));
    CCC->setEditable(true);
    CCC->addItems({QStringLiteral("本科"), QStringLiteral("专科")});
    // Index -1 plus empty edit text leaves the level blank at first, and the editable box also
    // accepts a level outside the two listed.
    CCC->setCurrentIndex(-1);
    CCC->setEditText(QString());
    auto* fileRow = new QHBoxLayout;
    FData = new QLineEdit(this);
    FData->setObjectName(QStringLiteral("FData"));
    FDataButton = new QToolButton(this);
    FDataButton->setObjectName(QStringLiteral("FDataButton"));
    FDataButton->setText(QStringLiteral("..."));
    fileRow->addWidget(FData, 1);
    fileRow->addWidget(FDataButton);
    form->addRow(QStringLiteral("输入学年:"), XN);
    form->addRow(QStringLiteral("输入年级:"), NJ);
    form->addRow(QStringLiteral("层次:"), CCC);
    form->addRow(QStringLiteral("选择目的数据库:"), fileRow);
    layout->addLayout(form);
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setRange(0, 100);
    PB->setValue(0);
    layout->addWidget(PB);
    auto* buttons = new QHBoxLayout;
    BTest = new QPushButton(QStringLiteral("测试"), this);
    BTest->setObjectName(QStringLiteral("BTest"));
    BApply = new QPushButton(QStringLiteral("转出"), this);
    BApply->setObjectName(QStringLiteral("BApply"));
    BExit = new QPushButton(QStringLiteral("退出"), this);
    BExit->setObjectName(QStringLiteral("BExit"));
    buttons->addStretch(1);
    buttons->addWidget(BTest);
    buttons->addWidget(BApply);
    buttons->addWidget(BExit);
    layout->addLayout(buttons);
    // A small window of fixed size, as the form it is.
    FData->setMinimumWidth(320);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(FDataButton, &QToolButton::clicked, this, &TFApplyData::chooseFile);
    connect(BTest, &QPushButton::clicked, this, &TFApplyData::BTestClick);
    connect(BApply, &QPushButton::clicked, this, &TFApplyData::BApplyClick);
    connect(BExit, &QPushButton::clicked, this, &TFApplyData::BExitClick);
    FormCreate();
}

void TFApplyData::FormCreate()
{
    // The grade defaults to four years earlier: year Y gives Y-4.
    const int year = QDate::currentDate().year();
    XN->setValue(year);
    NJ->setValue(year - 4);
    const QString stored = Report::StoredDestination();
    // A stored path is tested again at every opening. Only a passing one is locked in; a failing
    // one stays editable, with the test button on.
    const bool works = !stored.isEmpty() && Report::TestDestination(stored);
    if (works)
        Report::SetTestedDestination(stored);
    FData->setText(stored);
    FData->setEnabled(!works);
    FDataButton->setEnabled(!works);
    BTest->setEnabled(!works);
}

void TFApplyData::chooseFile()
{
    FileRequest request;
    request.title = QStringLiteral("选择");
    request.fileName = FData->text();
    request.filter = QStringLiteral("上报数据库 (*.db *.sqlite)");
    if (const auto chosen = Interaction::current().chooseFile(request))
        FData->setText(*chosen);
}

void TFApplyData::BTestClick()
{
    const QString path = FData->text().trimmed();
    if (path.isEmpty())
        return;
    if (!Report::TestDestination(path)) {
        ShowErrorMessage(QStringLiteral("测试未通过,请检查目的数据库名是否正确!"));
        return;
    }
    // Stored only after a passing test, so a path that failed is never remembered.
    Report::StoreDestination(path);
    Report::SetTestedDestination(path);
    ShowInfoMessage(QStringLiteral("测试成功!"));
}

void TFApplyData::BApplyClick()
{
    Report::ApplyRequest request;
    request.schoolYear = XN->value();
    request.entryYear = NJ->value();
    request.level = CCC->currentText().trimmed();
    // Taken from the last passing test, not from FData, so a path typed without testing has no
    // effect.
    request.destination = Report::TestedDestination();
    if (request.destination.isEmpty()) {
        ShowErrorMessage(QStringLiteral("请先测试教育部上报数据库是否连接成功!"
                                        "\r\n如数据上报管理系统正在运行,则请先将其退出..."));
        return;
    }
    // The school year must exceed the entry year by at least one: equal years give 0 and are
    // refused.
    if (request.schoolYear - request.entryYear < 1) {
        ShowErrorMessage(QStringLiteral("年级不能大于或等于学年!\r\n请重新录入..."));
        return;
    }
    ShowInfoMessage(QStringLiteral("正在生成体测数据上报表...\r\n可能时间较长,请等待..."));
    // Called from the report code; the operator's yes or no decides whether students already sent
    // for this school year are sent again.
    request.confirmAgain = [] {
        return AskYesNo(QStringLiteral("目的数据库中已有本学年转出的学生,再次转出将重复上报.\r\n"
                                       "确定继续转出吗?"),
                        true);
    };
    // The maximum is reset on every call, so the bar follows whatever total the report code
    // passes.
    request.progress = [this](int done, int all) {
        PB->setMaximum(all);
        PB->setValue(done);
        BusyWork::tick();
    };
    PB->setValue(0);
    Report::ApplyResult result;
    {
        const BusyWork busy(QStringLiteral("正在转出上报数据,请等待..."));
        result = Report::ApplyReportData(m_dm.DBConn(), request);
    }
    using S = Report::ApplyResult::Status;
    // Declined shows nothing, since the operator has already said no. Failed adds the detail on a
    // new line only when there is one.
    switch (result.status) {
    case S::Done:
    case S::NoRows:
        ShowInfoMessage(result.message);
        break;
    case S::Declined:
        break;
    case S::NoDestination:
    case S::BadGrade:
        ShowErrorMessage(result.message);
        break;
    case S::Failed:
        ShowErrorMessage(result.message + (result.detail.isEmpty()
                                               ? QString()
                                               : QStringLiteral("\r\n") + result.detail));
        break;
    }
}

void TFApplyData::BExitClick()
{
    // Closes the surrounding frame when there is one, otherwise this widget.
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}
