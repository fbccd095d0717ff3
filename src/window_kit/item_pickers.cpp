/*
 * Check-box pickers that write a list of dictionary keys into one row of a target dataset.
 * ItemPicker lays out a deduction group and, when asked, a bonus group, maps each box to its key
 * and joins the ticked keys with ';'. Before writing, it moves the target to its row. TFSeljjf
 * lists ZDK rows of mark 9001 split by the sign of their points, writes JJFNR, then calls the
 * caller's recompute. TFSeljf lists only the negative rows of mark 9002 and writes the summed
 * absolute points to JF and the keys to JJFNR.
 */
#include "item_pickers.h"

#include "core/gbk_text.h"
#include "core/messages.h"
#include "data/course_rules.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace {
QGroupBox* group(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    // The new layout is installed on the box by its constructor argument; addItem reaches it
    // through box->layout().
    new QVBoxLayout(box);
    box->layout()->setAlignment(Qt::AlignTop);
    return box;
}

QString number(double value)
{
    // Up to ten significant digits with no trailing zeros: 2.5 shows as "2.5" and 3 as "3".
    return QString::number(value, 'g', 10);
}
} // namespace

ItemPicker::ItemPicker(const QString& caption, bool withBonus, Dataset* target, int targetRow,
                       QWidget* parent)
    : QDialog(parent), m_target(target), m_targetRow(targetRow)
{
    setWindowTitle(caption);
    // The dialog is wider when a bonus group sits beside the deduction group.
    resize(withBonus ? 620 : 360, 400);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* groups = new QHBoxLayout(inner);
    GDeduct = group(inner, "GDeduct", QStringLiteral("减分"));
    groups->addWidget(GDeduct, 1);
    if (withBonus) {
        GBonus = group(inner, "GBonus", QStringLiteral("加分"));
        groups->addWidget(GBonus, 1);
    }
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BOK = new QPushButton(QStringLiteral("确认"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setAutoDefault(false);
    BCan = new QPushButton(QStringLiteral("取消"), this);
    BCan->setObjectName(QStringLiteral("BCan"));
    BCan->setAutoDefault(false);
    buttons->addWidget(BOK);
    buttons->addWidget(BCan);
    layout->addLayout(buttons);
    connect(BOK, &QPushButton::clicked, this, [this] { BOKClick(); });
    connect(BCan, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox* ItemPicker::addItem(bool bonus, const QString& key, const QString& text, bool ticked)
{
    // Bonus items need a picker built withBonus, since only then does GBonus exist.
    QGroupBox* box = bonus ? GBonus : GDeduct;
    auto* item = new QCheckBox(text, box);
    item->setChecked(ticked);
    m_keys.insert(item, key);
    box->layout()->addWidget(item);
    (bonus ? m_bonus : m_deduct) << item;
    return item;
}

QString ItemPicker::keyList(const QList<QCheckBox*>& items) const
{
    QString keys;
    for (const QCheckBox* item : items) {
        // Each ticked key is followed by ';'. Ticking 12 and 15 gives "12;15;", and nothing ticked
        // gives an empty string.
        if (item->isChecked())
            keys += keyOf(item) + u';';
    }
    return keys;
}

bool ItemPicker::reachTarget()
{
    // Writing needs an open target and a row index inside its current row count.
    if (!m_target || !m_target->isOpen() || m_targetRow < 0 ||
        m_targetRow >= m_target->rowCount()) {
        ShowErrorMessage(QStringLiteral("没有可写入的当前记录!"));
        return false;
    }
    // The target moves only when it is not already on the row; a refused move shows the dataset's
    // last error.
    if (m_target->currentRow() != m_targetRow && !m_target->setCurrentRow(m_targetRow)) {
        ShowErrorMessage(m_target->lastError());
        return false;
    }
    return true;
}

TFSeljjf::TFSeljjf(TFDM& dm, const QString& passed, Dataset* target, int targetRow,
                   std::function<void(Dataset&)> recompute, QWidget* parent)
    : ItemPicker(QStringLiteral("选择加减分"), true, target, targetRow, parent),
      m_recompute(std::move(recompute))
{
    setObjectName(QStringLiteral("TFSeljjf"));
    // Only this picker trims the passed list before testing which keys it holds; TFSeljf uses it
    // as given.
    const QString list = passed.trimmed();
    QSqlQuery q(dm.DBConn());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("Select ID, ZY, FS from ZDK Where Mark='9001'")))
        return; // an unreadable dictionary offers nothing
    while (q.next()) {
        const QString key = q.value(0).toString();
        const double points = q.value(2).toDouble();
        const bool ticked = KeyListContains(list, key);
        // Positive points go to 加分 with the points shown: FS 2 gives "key|ZY|2分". Zero or negative
        // points go to 减分 without points.
        if (points > 0)
            addItem(true, key, key + u'|' + q.value(1).toString() + u'|' + number(points) + u'分',
                    ticked);
        else
            addItem(false, key, key + u'|' + q.value(1).toString(), ticked);
    }
}

void TFSeljjf::BOKClick()
{
    // Deduction keys come first, then bonus keys, each in the order they were added.
    const QString keys = keyList(deductions()) + keyList(bonuses());
    // The length check, counted by gbkLength, comes before the target is touched, so an overlong
    // list changes nothing.
    if (gbkLength(keys) > kItemKeysSize) {
        ShowErrorMessage(ListTooLongText());
        return;
    }
    if (!reachTarget())
        return;
    if (SetFieldValue(m_target, QStringLiteral("JJFNR"), keys) < 0) {
        ShowErrorMessage(m_target->lastError());
        return;
    }
    // The recompute runs only after JJFNR was written, on the same dataset and row.
    if (m_recompute)
        m_recompute(*m_target);
    accept();
}

TFSeljf::TFSeljf(TFDM& dm, const QString& passed, Dataset* target, int targetRow, QWidget* parent)
    : ItemPicker(QStringLiteral("选择减分"), false, target, targetRow, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFSeljf"));
    QSqlQuery q(dm.DBConn());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("Select ID, ZY, FS from ZDK Where Mark='9002'")))
        return;
    while (q.next()) {
        const double points = q.value(2).toDouble();
        // Rows whose FS is NULL, zero or positive are not offered.
        if (q.value(2).isNull() || !(points < 0))
            continue;
        const QString key = q.value(0).toString();
        addItem(false, key, key + u'|' + q.value(1).toString() + u'|' + number(points) + u'分',
                KeyListContains(passed, key));
    }
}

void TFSeljf::BOKClick()
{
    const QString keys = keyList(deductions());
    if (gbkLength(keys) > kItemKeysSize) {
        ShowErrorMessage(ListTooLongText());
        return;
    }
    // JF is the sum of the absolute points of the ticked items, re-read from ZDK. Items of -2 and
    // -1.5 give 3.5.
    double total = 0;
    for (const QCheckBox* item : deductions()) {
        if (!item->isChecked())
            continue;
        // Each item's points read again, the key bound; an item gone adds nothing.
        QSqlQuery q(m_dm.DBConn());
        q.prepare(QStringLiteral("Select FS from ZDK Where ID=?"));
        // The key is bound as an integer, so a key text that is not a number binds as 0.
        q.addBindValue(keyOf(item).toLongLong());
        if (q.exec() && q.next())
            total += std::fabs(q.value(0).toDouble());
    }
    if (!reachTarget())
        return;
    // JF is written before JJFNR, and the || stops at the first failure, so a failed JF write
    // leaves JJFNR untouched.
    if (SetFieldValue(m_target, QStringLiteral("JF"), total) < 0 ||
        SetFieldValue(m_target, QStringLiteral("JJFNR"), keys) < 0) {
        ShowErrorMessage(m_target->lastError());
        return;
    }
    accept();
}
