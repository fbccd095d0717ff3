/*
 * Implements three widgets that sit around a grid view and talk to it only through drag payloads
 * built by GridHeader::mimeFor and read back by GridHeader::dragOf, each tagged with m_grid and an
 * origin string ("header", "group" or "chooser"). GroupPanel draws its levels as staggered boxes,
 * starts a "group" drag from a pressed box, and reports drops and close clicks as groupDropped and
 * groupRemoved. It never changes its own levels, so the owner must call setGroups again after
 * either signal. FooterBar fetches footer texts and lines them up under the header sections on
 * every paint. ColumnChooser's list hides columns dropped on it from the header and reports
 * double-clicks so they can be shown again.
 */
#include "data_grid_panels.h"

#include "grid/grid_header.h"
#include "grid/grid_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace {
// Padding in pixels around the staircase of group boxes; sizeHint counts it on both the top and
// bottom.
constexpr int kMargin = 6;
// Horizontal space in pixels between neighbouring group boxes.
constexpr int kGap = 12;
} // namespace

// Drops are accepted so header sections and group boxes can land here. The empty hint and the
// connector lines are both painted in BrightText against this Dark background.
GroupPanel::GroupPanel(const QObject* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    setForegroundRole(QPalette::BrightText);
}

QString GroupPanel::emptyText()
{
    return QStringLiteral("请拖动一列到这里进行分组...");
}

// Replaces all levels at once. updateGeometry makes the layout read sizeHint again, because the
// height grows with the number of levels.
void GroupPanel::setGroups(const QList<Group>& groups)
{
    m_groups = groups;
    updateGeometry();
    update();
}

QList<QRect> GroupPanel::boxes() const
{
    // Each level a little lower than the one before, as a staircase.
    QList<QRect> rects;
    const QFontMetrics fm = fontMetrics();
    // With a font 14 px high, boxes are 22 px high and level i starts at y = 6 + i*11, half a box
    // lower than the level before it.
    const int h = fm.height() + 8;
    int x = kMargin;
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        // Width is the caption plus 16 px of padding plus a square as wide as the font height,
        // which is where closeMark sits.
        const int w = fm.horizontalAdvance(m_groups[i].caption) + 16 + fm.height();
        rects << QRect(x, kMargin + int(i) * h / 2, w, h);
        x += w + kGap;
    }
    return rects;
}

QRect GroupPanel::closeMark(const QRect& box) const
{
    // A square 2 px smaller than the font height, placed 4 px in from the box's right edge and
    // centred vertically.
    const int size = fontMetrics().height() - 2;
    return QRect(box.right() - size - 4, box.center().y() - size / 2, size, size);
}

QSize GroupPanel::sizeHint() const
{
    // Tall enough for the lowest level: 22 px boxes and three levels need 12 + 22 + 2*11 = 56 px.
    // With no groups, one box height is still kept for the empty hint.
    const int h = fontMetrics().height() + 8;
    const int levels = std::max<int>(1, int(m_groups.size()));
    return QSize(200, 2 * kMargin + h + (levels - 1) * h / 2);
}

int GroupPanel::positionAt(int x) const
{
    // Counts the boxes whose centre lies left of x. Boxes run left to right, so the count is an
    // insertion index: 0 before the first box, m_groups.size() past the last.
    const QList<QRect> rects = boxes();
    int position = 0;
    for (const QRect& r : rects)
        position += x > r.center().x() ? 1 : 0;
    return position;
}

void GroupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_groups.isEmpty()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         emptyText());
        return;
    }
    const QList<QRect> rects = boxes();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRect& box = rects[i];
        if (i > 0) { // a line from the level above
            const QRect& prev = rects[i - 1];
            painter.setPen(palette().color(QPalette::BrightText));
            // The connector runs at the upper box's mid-height. It meets the next box near that
            // box's top edge, because the next box starts half a box height lower.
            painter.drawLine(prev.right(), prev.center().y(), box.left(), prev.center().y());
        }
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = box;
        option.text = m_groups[i].caption;
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.palette = QApplication::palette();
        option.position = QStyleOptionHeader::OnlyOneSection;
        QStyleOptionHeader label = option;
        // The section background fills the whole box. The label is drawn in a rect narrowed by the
        // font height on the right, so the caption ends before the close mark.
        label.rect = box.adjusted(6, 0, -fontMetrics().height(), 0);
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        style()->drawControl(QStyle::CE_HeaderLabel, &label, &painter, this);
        const QRect mark = closeMark(box);
        painter.setPen(QApplication::palette().color(QPalette::ButtonText));
        // The close mark is an X drawn 2 px inside its square.
        painter.drawLine(mark.topLeft() + QPoint(2, 2), mark.bottomRight() - QPoint(2, 2));
        painter.drawLine(mark.topRight() + QPoint(-2, 2), mark.bottomLeft() + QPoint(2, -2));
    }
}

void GroupPanel::mousePressEvent(QMouseEvent* event)
{
    // Any earlier press is forgotten first. A press on a close mark emits groupRemoved and starts
    // no drag. A press elsewhere on a box stores that box and point for mouseMoveEvent.
    m_pressed = -1;
    const QList<QRect> rects = boxes();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (!rects[i].contains(event->position().toPoint()))
            continue;
        if (closeMark(rects[i]).contains(event->position().toPoint())) {
            Q_EMIT groupRemoved(m_groups[i].column);
            return;
        }
        m_pressed = int(i);
        m_pressPos = event->position().toPoint();
    }
}

void GroupPanel::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts only after a press on a box, with the left button held, once the pointer has
    // moved at least the platform's drag distance.
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPos).manhattanLength() <
            QApplication::startDragDistance())
        return;
    const int column = m_groups[m_pressed].column;
    const QRect box = boxes().value(m_pressed);
    // Cleared before the drag runs, so one press starts at most one drag.
    m_pressed = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(GridHeader::mimeFor(m_grid, QStringLiteral("group"), column));
    // The drag image is the box as painted on the panel, and the hot spot is the pressed point
    // inside it.
    drag->setPixmap(grab(box));
    drag->setHotSpot(m_pressPos - box.topLeft());
    drag->exec(Qt::MoveAction);
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event)
{
    const auto drag = GridHeader::dragOf(m_grid, event->mimeData());
    // Accepts header sections to add a level and this panel's own boxes to reorder them. Chooser
    // items are refused.
    if (drag && (drag->origin == u"header" || drag->origin == u"group"))
        event->acceptProposedAction();
    else
        event->ignore();
}

void GroupPanel::dragMoveEvent(QDragMoveEvent* event)
{
    // Every move is accepted; filtering by origin was already done in dragEnterEvent.
    event->acceptProposedAction();
}

void GroupPanel::dropEvent(QDropEvent* event)
{
    const auto drag = GridHeader::dragOf(m_grid, event->mimeData());
    if (!drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop's x position becomes the level position, so a box dropped back on the panel asks to
    // be moved there. The owner decides what actually happens.
    Q_EMIT groupDropped(drag->column, positionAt(event->position().toPoint().x()));
}

FooterBar::FooterBar(GridView* view, std::function<QString(int)> text, QWidget* parent)
    : QWidget(parent), m_view(view), m_text(std::move(text))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

QSize FooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 10);
}

void FooterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QWidget* viewport = m_view->viewport();
    // origin is the viewport's left edge in this bar's coordinates, found through the shared
    // window. The clip keeps drawing within the viewport's horizontal span.
    const int origin =
        viewport->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    painter.setClipRect(QRect(origin, 0, viewport->width(), height()));
    const QHeaderView* header = m_view->header();
    const QList<int> columns = m_view->visibleColumns();
    // All texts are fetched before drawing, so each cell can check whether the columns after it
    // have empty footers.
    QStringList texts;
    for (int column : columns)
        texts << m_text(column);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        // A text longer than its column may run on over the next columns without a footer.
        const int left = origin + header->sectionViewportPosition(columns[i]);
        int room = header->sectionSize(columns[i]);
        qsizetype j = i + 1;
        for (; j < columns.size() && texts[j].isEmpty(); ++j)
            room += header->sectionSize(columns[j]);
        if (j == columns.size()) // and on into the blank beyond the last column
            room = std::max(room, origin + viewport->width() - left);
        const int wanted = fontMetrics().horizontalAdvance(texts[i]) + 8;
        // A cell is at least as wide as its column and grows toward its text width, limited by
        // room. Example: an 80 px column, text needing 130 px, one empty 60 px neighbour gives
        // room 140, so the width is 130 minus 1 px for the frame.
        const QRect cell(left, 2,
                         std::max(header->sectionSize(columns[i]), std::min(wanted, room)) - 1,
                         height() - 5);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell);
        painter.setPen(palette().color(QPalette::ButtonText));
        // The text is elided to the cell width minus 3 px padding on each side.
        painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(texts[i], Qt::ElideRight, cell.width() - 6));
    }
}

namespace {
// The hidden-column list. Its items carry their model column in Qt::UserRole. Dragging an item out
// sends a "chooser" payload, and only header drags may be dropped on it.
class ChooserList : public QListWidget
{
public:
    ChooserList(const QObject* grid, ColumnChooser* chooser)
        : QListWidget(chooser), m_grid(grid), m_chooser(chooser)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    // Replaces the list's own drag so the payload uses the grid's format instead of list items.
    // The item stays in the list until the owner calls setColumns.
    void startDrag(Qt::DropActions) override
    {
        const QListWidgetItem* item = currentItem();
        if (!item)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(GridHeader::mimeFor(m_grid, QStringLiteral("chooser"),
                                              item->data(Qt::UserRole).toInt()));
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        const auto drag = GridHeader::dragOf(m_grid, event->mimeData());
        if (drag && drag->origin == u"header")
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        const auto drag = GridHeader::dragOf(m_grid, event->mimeData());
        if (drag && drag->origin == u"header")
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        const auto drag = GridHeader::dragOf(m_grid, event->mimeData());
        if (!drag || drag->origin != u"header") {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // Emits the chooser's signal on its behalf; the list itself is not changed here.
        Q_EMIT m_chooser->columnHidden(drag->column);
    }

private:
    const QObject* m_grid;
    ColumnChooser* m_chooser;
};
} // namespace

QString ColumnChooser::title()
{
    return QStringLiteral("不可显示字段");
}

// A separate tool window parented to the caller, holding a hint label above the list.
ColumnChooser::ColumnChooser(const QObject* grid, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_list(new ChooserList(grid, this))
{
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The title bar may be missing or small: say what the box is for inside it too.
    auto* hint = new QLabel(
        title() + QStringLiteral("\n把列标题拖到这里可隐藏该列,\n双击下面的字段可重新显示"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(m_list);
    resize(180, 240);
    // Shows the column stored in the item's UserRole, not the item's row in the list.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Q_EMIT columnShown(item->data(Qt::UserRole).toInt());
    });
}

// Rebuilds the list from scratch. Each item stores its model column in Qt::UserRole, which
// startDrag and the double-click handler read back.
void ColumnChooser::setColumns(const QList<std::pair<int, QString>>& hidden)
{
    m_list->clear();
    for (const auto& [column, caption] : hidden) {
        auto* item = new QListWidgetItem(caption, m_list);
        item->setData(Qt::UserRole, column);
    }
}
