/*
 * Asks which fields to set on a group of students and to what values. Each of ten rows pairs a
 * check box with a control that is enabled only while its box is ticked. At construction the lists
 * are filled, from distinct values in the database, from fixed choices or from the given region
 * rows, and left with nothing chosen. 确认 gathers a (field, value) pair for each ticked row that
 * holds a value and accepts the dialog; the caller then reads them through chosen().
 */
#include "student_batch_dialog.h"

#include "data/dataset.h"
#include "data/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>

namespace {
QCheckBox* check(QWidget* parent, const char* name, const char* caption)
{
    // The captions are passed as UTF-8 literals, hence fromUtf8.
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QComboBox* combo(QWidget* parent, const char* name, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    box->setMinimumWidth(200);
    return box;
}
} // namespace

TFXSWEdit::TFXSWEdit(QSqlDatabase db, const Dataset* regions, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFXSWEdit"));
    // A fixed dialog: no resizing, no maximising.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("批量修改"));
    auto* grid = new QGridLayout(this);
    CMZ = check(this, "CMZ", "民族:");
    CXY = check(this, "CXY", "学院:");
    CX = check(this, "CX", "系:");
    CZY = check(this, "CZY", "专业:");
    CCC = check(this, "CCC", "层次:");
    CBJ = check(this, "CBJ", "班级:");
    CSJ = check(this, "CSJ", "截止日期:");
    CZX = check(this, "CZX", "在校:");
    CBH = check(this, "CBH", "班号:");
    CSY = check(this, "CSY", "地区:");
    ComMZ = combo(this, "ComMZ", true);
    ComXY = combo(this, "ComXY", true);
    ComX = combo(this, "ComX", true);
    ComZY = combo(this, "ComZY", true);
    ComCC = combo(this, "ComCC", false);
    ComBJ = combo(this, "ComBJ", true);
    DSJ = new QDateEdit(this);
    DSJ->setObjectName(QStringLiteral("DSJ"));
    DSJ->setCalendarPopup(true);
    DSJ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ComZX = combo(this, "ComZX", false);
    ComBH = combo(this, "ComBH", true);
    ComSY = combo(this, "ComSY", false);
    const QList<std::pair<QCheckBox*, QWidget*>> rows = {
        {CMZ, ComMZ}, {CXY, ComXY}, {CX, ComX},   {CZY, ComZY}, {CCC, ComCC},
        {CBJ, ComBJ}, {CSJ, DSJ},   {CZX, ComZX}, {CBH, ComBH}, {CSY, ComSY}};
    // Check box in column 0, its control in column 1; the control starts disabled and follows the
    // box's ticked state.
    for (int i = 0; i < rows.size(); ++i) {
        auto [box, control] = rows[i];
        grid->addWidget(box, i, 0);
        grid->addWidget(control, i, 1);
        control->setEnabled(false);
        connect(box, &QCheckBox::toggled, control, &QWidget::setEnabled);
    }
    BOK = new QPushButton(QStringLiteral("确认"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    SpeedButton8 = new QPushButton(QStringLiteral("退出"), this);
    SpeedButton8->setObjectName(QStringLiteral("SpeedButton8"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BOK);
    buttons->addWidget(SpeedButton8);
    // The button row goes below the ten field rows and spans both columns.
    grid->addLayout(buttons, int(rows.size()), 0, 1, 2);
    // The size is fixed from the layout's size hint at this point, before the lists are filled.
    setFixedSize(sizeHint());
    connect(BOK, &QPushButton::clicked, this, &TFXSWEdit::BOKClick);
    connect(SpeedButton8, &QPushButton::clicked, this, &QDialog::reject);

    // FormShow: every list filled afresh, nothing chosen.
    fill(ComMZ, db, QStringLiteral("Select Distinct RTrim(MC) as MZ from tNation "));
    fill(ComXY, db, QStringLiteral("Select Distinct XY from XYZYB "));
    fill(ComX, db, QStringLiteral("Select Distinct X from XSB "));
    fill(ComZY, db, QStringLiteral("Select Distinct ZY from XSB "));
    // 层次 and 在校 offer fixed choices rather than values read from the database.
    ComCC->addItems({QStringLiteral("本科"), QStringLiteral("专科")});
    fill(ComBJ, db, QStringLiteral("Select Distinct BJ from XSB "));
    DSJ->setDate(QDate::currentDate());
    ComZX->addItems({QStringLiteral("是"), QStringLiteral("否")});
    fill(ComBH, db, QStringLiteral("Select Distinct BH from XSB "));
    // With no region rows, or rows lacking ID or MC, the 地区 list stays empty.
    const int id = regions ? regions->fieldIndex(u"ID") : -1;
    const int name = regions ? regions->fieldIndex(u"MC") : -1;
    for (int r = 0; id >= 0 && name >= 0 && r < regions->rowCount(); ++r)
        ComSY->addItem(regions->value(r, name).toString(), regions->value(r, id));
    // Index -1 leaves each list with nothing chosen; the date alone starts at today.
    for (QComboBox* box : {ComMZ, ComXY, ComX, ComZY, ComCC, ComBJ, ComZX, ComBH, ComSY})
        box->setCurrentIndex(-1);
}

void TFXSWEdit::fill(QComboBox* box, QSqlDatabase db, const QString& sql)
{
    box->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QStringList values;
    // A failed query leaves the box empty rather than reporting an error.
    if (q.exec(sql)) {
        while (q.next()) {
            // Null and blank values are skipped; the rest are trimmed before being kept.
            if (!q.value(0).isNull() && !q.value(0).toString().trimmed().isEmpty())
                values << q.value(0).toString().trimmed();
        }
    }
    // Duplicates are removed after trimming, so "A " and "A" become one entry, and the list is
    // then sorted.
    values.removeDuplicates();
    values.sort();
    box->addItems(values);
}

void TFXSWEdit::BOKClick()
{
    m_chosen.clear();
    // A row counts only when its box is ticked and its trimmed text is not blank; the trimmed text
    // is stored.
    const auto text = [this](QCheckBox* box, QComboBox* control, const char* field) {
        if (box->isChecked() && !control->currentText().trimmed().isEmpty())
            m_chosen.append({QLatin1String(field), control->currentText().trimmed()});
    };
    text(CMZ, ComMZ, "MZ");
    text(CXY, ComXY, "XY");
    text(CZY, ComZY, "ZY");
    text(CX, ComX, "X");
    text(CCC, ComCC, "BZK");
    text(CBJ, ComBJ, "BJ");
    // Stored as a date, not as text in some locale's short format.
    if (CSJ->isChecked() && DSJ->date().isValid())
        m_chosen.append({QStringLiteral("SJ"), QDateTime(DSJ->date(), QTime(0, 0))});
    text(CZX, ComZX, "ZX");
    text(CBH, ComBH, "BH");
    // 地区 stores the chosen region's ID as text, and only when an item is actually selected.
    if (CSY->isChecked() && ComSY->currentIndex() >= 0)
        m_chosen.append({QStringLiteral("DQ"), ComSY->currentData().toString()});
    // The dialog is accepted even when nothing was chosen, leaving chosen() empty.
    accept();
}
