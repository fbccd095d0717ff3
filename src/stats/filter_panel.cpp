/*
 * Builds a statistics window's filter panel from a list of box descriptions and the window's query
 * conditions, and reads the boxes back as conditions. The constructor picks each box's widget from
 * its description and name, lays out the visible ones five to a row, and records every box by
 * condition name in m_boxes, hidden ones included. The accessors, text and conditions all look
 * boxes up there. The college lists are DropDownList widgets that query the database each time
 * they drop down, and releaseLists empties them again.
 */
#include "filter_panel.h"

#include "data/data_module.h"
#include "data/dataset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// A drop-down list whose items are read when it drops down.
class DropDownList : public QComboBox
{
public:
    DropDownList(std::function<QStringList()> items, QWidget* parent)
        : QComboBox(parent), m_items(std::move(items))
    {
        // NoInsert keeps typed text from being added as an item.
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
    }

protected:
    void showPopup() override
    {
        // The list is rebuilt on every drop-down with an empty first item, and the typed text is
        // put back after clear has removed it.
        const QString typed = currentText();
        clear();
        addItem(QString());
        addItems(m_items());
        setCurrentText(typed);
        QComboBox::showPopup();
    }

private:
    std::function<QStringList()> m_items;
};

} // namespace

StatsFilterPanel::StatsFilterPanel(TFDM& dm, const QueryConditions& conditions,
                                   const QList<Box>& boxes, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_conditions(conditions)
{
    setObjectName(QStringLiteral("RzPanel1"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const int perRow = 5;
    int shown = 0;
    for (const Box& b : boxes) {
        const QString name = QString::fromLatin1(b.name);
        const ConditionBox* condition = nullptr;
        // The loop does not stop at a match, so with duplicate names the last condition wins.
        for (const ConditionBox& c : m_conditions.boxes()) {
            if (c.name == name)
                condition = &c;
        }
        QWidget* widget = nullptr;
        // This is checked first: such a box is a list holding only an empty item, whatever its
        // name.
        if (b.list) {
            auto* combo = new QComboBox(this);
            combo->addItem(QString());
            widget = combo;
        } else if (name == QLatin1String("XY") || name == QLatin1String("ZY") ||
                   name == QLatin1String("X")) {
            widget = collegeList(b.name);
        } else if (name == QLatin1String("MZ")) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->addItems({QString(), QStringLiteral("汉族"), QStringLiteral("回族"),
                             QStringLiteral("藏族"), QStringLiteral("彝族"), QStringLiteral("壮族"),
                             QStringLiteral("维吾尔族")});
            widget = combo;
        } else if ((condition && !condition->items.isEmpty()) || name == QLatin1String("DJ")) {
            // A list; 等级 of a window without that condition stays empty.
            auto* combo = new QComboBox(this);
            combo->addItem(QString());
            // 等级 without a condition keeps just the empty item and is not editable.
            if (condition) {
                combo->addItems(condition->items);
                combo->setEditable(condition->anyWord);
            }
            widget = combo;
        } else {
            auto* edit = new QLineEdit(this);
            // The pattern also accepts an empty text, so a number box can be left blank.
            if (condition && condition->number)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), edit));
            widget = edit;
        }
        // The widget keeps the component's name, while m_boxes keys it by condition name.
        widget->setObjectName(QLatin1String(b.widgetName ? b.widgetName : b.name));
        widget->setMinimumWidth(110);
        m_boxes.insert(name, widget);
        auto* label = new QLabel(QString::fromUtf8(b.caption), this);
        label->setBuddy(widget);
        // A hidden box stays in m_boxes, so conditions still reads it, but it takes no grid cell
        // and does not advance shown.
        if (b.hidden) {
            label->hide();
            widget->hide();
            continue;
        }
        // Each box takes a label column and a widget column: the eighth visible box (shown 7) goes
        // to row 1, columns 4 and 5.
        grid->addWidget(label, shown / perRow, (shown % perRow) * 2, Qt::AlignRight);
        grid->addWidget(widget, shown / perRow, (shown % perRow) * 2 + 1);
        ++shown;
    }
    // The empty column after the last pair takes the spare width, keeping the boxes to the left.
    grid->setColumnStretch(perRow * 2, 1);
}

QComboBox* StatsFilterPanel::collegeList(const char* field)
{
    const QString column = QString::fromLatin1(field);
    // The query runs on every drop-down through this panel's m_dm; if it fails to open, the list
    // holds only the empty item.
    return new DropDownList(
        [this, column] {
            // The college-and-major table as it is now, opened for the drop-down only.
            Dataset list;
            list.setConnection(m_dm.DBConn(), &m_dm.dialect());
            list.setSql(QStringLiteral("Select distinct %1 from XYZYB where %1 is not null and "
                                       "%1 <> '' order by %1")
                            .arg(column));
            QStringList items;
            if (list.open()) {
                for (int r = 0; r < list.rowCount(); ++r)
                    items << list.value(r, 0).toString().trimmed();
            }
            // Values are trimmed before duplicates are removed, so values that differ only in
            // outer spaces show once.
            items.removeDuplicates();
            return items;
        },
        this);
}

void StatsFilterPanel::releaseLists()
{
    // Names with no combo box in m_boxes are skipped, and the typed text survives the clear.
    for (const char* name : {"XY", "ZY", "X"}) {
        if (QComboBox* list = comboBox(QString::fromLatin1(name))) {
            const QString typed = list->currentText();
            list->clear();
            list->setCurrentText(typed);
        }
    }
}

QWidget* StatsFilterPanel::box(const QString& name) const
{
    return m_boxes.value(name);
}

QLineEdit* StatsFilterPanel::lineEdit(const QString& name) const
{
    return qobject_cast<QLineEdit*>(box(name));
}

QComboBox* StatsFilterPanel::comboBox(const QString& name) const
{
    return qobject_cast<QComboBox*>(box(name));
}

QString StatsFilterPanel::text(const QString& name) const
{
    // A line edit is tried before a combo box, and an unknown name gives a null string.
    if (const QLineEdit* edit = lineEdit(name))
        return edit->text().trimmed();
    if (const QComboBox* combo = comboBox(name))
        return combo->currentText().trimmed();
    return QString();
}

QueryConditions StatsFilterPanel::conditions() const
{
    // Starts from a copy of the conditions given at construction and, after clear, sets every
    // box's trimmed text, empty ones included.
    QueryConditions c = m_conditions;
    c.clear();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        c.setValue(it.key(), text(it.key()));
    return c;
}
