/*
 * Builds one editor widget per cell from the column's editor kind, loads the cell's value into it
 * and writes the edited value back to the model. Writes that leave the shown text unchanged are
 * skipped, and refusals are reported through editFailed or refusedQuietly. Two members carry state
 * between the methods: m_writingFrom marks the editor being written, so setEditorData ignores the
 * refresh this causes, and m_refused is cleared before each commitData and set by any refusal. The
 * event filter reads m_refused to decide whether to keep the editor, commit and close it, or ask
 * for the next row. The delegate also draws cell grid lines, applies the row colour hook and sizes
 * word-wrapped rows.
 */
#include "data_grid_delegate.h"

#include "core/grid_values.h"
#include "data/dataset.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleValidator>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace {
// Held only on column 0 of each lookup row: the key value written to the cell, while every column
// holds just display text.
constexpr int kKeyRole = Qt::UserRole + 1;

// Captions shorter than the field list are padded with field names. A display field missing from
// the shown fields is appended as a hidden column, so the combo's own text still shows it.
// Example: shown {code, name} with display field "title" gives three columns, and column 2 is
// hidden but used as the model column.
QComboBox* createLookup(QWidget* parent, const GridLookup& lookup)
{
    auto* combo = new QComboBox(parent);
    auto* model = new QStandardItemModel(combo);
    const Dataset* ds = lookup.dataset;
    QStringList fields = lookup.shownFields;
    QStringList captions = lookup.captions;
    for (qsizetype i = captions.size(); i < fields.size(); ++i)
        captions << fields[i];
    int shownColumn = int(fields.indexOf(lookup.displayField));
    const bool extra = shownColumn < 0;
    if (extra) { // the text the cell shows, kept out of sight
        shownColumn = int(fields.size());
        fields << lookup.displayField;
        captions << lookup.displayField;
    }
    model->setHorizontalHeaderLabels(captions);
    // Without a dataset or a key field found in it, no rows are added and the combo is empty.
    const int key = ds ? ds->fieldIndex(lookup.keyField) : -1;
    for (int r = 0; ds && key >= 0 && r < ds->rowCount(); ++r) {
        QList<QStandardItem*> items;
        for (const QString& f : std::as_const(fields)) {
            auto* item =
                new QStandardItem(GridValues::displayText(ds->value(r, ds->fieldIndex(f))));
            item->setEditable(false);
            items << item;
        }
        items.front()->setData(ds->value(r, key), kKeyRole);
        model->appendRow(items);
    }
    combo->setModel(model);
    auto* table = new QTableView(combo);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    combo->setView(table);
    if (extra)
        table->setColumnHidden(shownColumn, true);
    table->resizeColumnsToContents();
    // The popup is at least as wide as its visible columns. Example: visible widths 60 and 100
    // give 24 + 68 + 108 = 200.
    int width = 24; // room for the scroll bar
    for (int c = 0; c < model->columnCount(); ++c)
        width += table->isColumnHidden(c) ? 0 : table->columnWidth(c) + 8;
    table->setMinimumWidth(width);
    combo->setModelColumn(shownColumn);
    return combo;
}

// Matches on GridValues::key strings against column 0's key role. A value with an empty key gives
// -1, which leaves the combo with no current item.
int lookupRowOf(const QComboBox* combo, const QVariant& value)
{
    const QString wanted = GridValues::key(value);
    if (wanted.isEmpty())
        return -1;
    const QAbstractItemModel* model = combo->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (GridValues::key(model->index(r, 0).data(kKeyRole)) == wanted)
            return r;
    }
    return -1;
}

// Used to keep whole numbers typed over an integer cell as integers rather than turning them into
// doubles.
bool isIntegral(const QVariant& v)
{
    return GridValues::isNumber(v) && v.metaType().id() != QMetaType::Double &&
           v.metaType().id() != QMetaType::Float;
}
} // namespace

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Picks the widget from the column's editor kind. The filled background keeps the cell's own
// painting from showing through the editor.
QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const
{
    const GridColumn column = columnOf(index);
    QWidget* editor = nullptr;
    switch (column.editor) {
    case GridEditor::Text:
        editor = new QLineEdit(parent);
        break;
    case GridEditor::Number: {
        auto* line = new QLineEdit(parent);
        auto* validator = new QDoubleValidator(line);
        // The C locale makes "." the decimal separator, matching the QLocale::c() parsing in
        // setModelData.
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        line->setValidator(validator);
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        editor = line;
        break;
    }
    case GridEditor::Date: {
        auto* date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        editor = date;
        break;
    }
    case GridEditor::ListOnly:
    case GridEditor::PickList: {
        auto* combo = new QComboBox(parent);
        combo->addItems(column.items);
        if (column.editor == GridEditor::PickList) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
        }
        editor = combo;
        break;
    }
    case GridEditor::Lookup:
        editor = createLookup(parent, column.lookup);
        break;
    case GridEditor::Memo:
        editor = new QPlainTextEdit(parent);
        break;
    case GridEditor::Password: {
        auto* line = new QLineEdit(parent);
        line->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        line->ensurePolished(); // the echo mode takes its character from the polished style
        line->setEchoMode(QLineEdit::Password);
        editor = line;
        break;
    }
    case GridEditor::Button: {
        // The "..." button sits inside the line edit, which stays the one focused widget.
        auto* line = new QLineEdit(parent);
        // The icon is a transparent 16x16 pixmap with "..." drawn in the line edit's text colour.
        QPixmap dots(16, 16);
        dots.fill(Qt::transparent);
        {
            QPainter painter(&dots);
            painter.setPen(line->palette().color(QPalette::Text));
            painter.drawText(dots.rect(), Qt::AlignCenter, QStringLiteral("..."));
        }
        QAction* button = line->addAction(QIcon(dots), QLineEdit::TrailingPosition);
        button->setText(QStringLiteral("..."));
        // A persistent index stays valid if rows move before the button is clicked; buttonClicked
        // carries it.
        const QPersistentModelIndex at(index);
        connect(button, &QAction::triggered, this,
                [this, at] { Q_EMIT const_cast<GridDelegate*>(this)->buttonClicked(at); });
        editor = line;
        break;
    }
    }
    editor->setAutoFillBackground(true);
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The row refreshing while the editor's own value is written (or refused) must not
    // overwrite what was typed.
    if (editor == m_writingFrom)
        return;
    // Each editor kind gets the value in its own form; the Password case leaves its editor
    // untouched.
    const QVariant value = index.data(Qt::EditRole);
    const QString text = GridValues::displayText(value);
    switch (columnOf(index).editor) {
    // Example: stored 3.4 shown as "3.40" parses back equal, so the editor gets "3.40". Stored
    // 3.456 shown as "3.46" differs, so the editor gets the full stored text.
    case GridEditor::Number: {
        // The text the cell shows (3.40 for a time), unless it rounds the stored value away.
        const QString shown = index.data(Qt::DisplayRole).toString();
        bool ok = false;
        const bool same = GridValues::isNumber(value) && shown.toDouble(&ok) == value.toDouble();
        static_cast<QLineEdit*>(editor)->setText(same && ok ? shown : text);
        break;
    }
    case GridEditor::Text:
    case GridEditor::Button:
        static_cast<QLineEdit*>(editor)->setText(text);
        break;
    case GridEditor::Date:
        // A null date opens the editor on today's date.
        static_cast<QDateEdit*>(editor)->setDate(GridValues::isNull(value) ? QDate::currentDate()
                                                                           : value.toDate());
        break;
    case GridEditor::ListOnly: {
        auto* combo = static_cast<QComboBox*>(editor);
        // findText gives -1 for a text not in the list, leaving no item selected.
        combo->setCurrentIndex(combo->findText(text));
        break;
    }
    case GridEditor::PickList:
        static_cast<QComboBox*>(editor)->setCurrentText(text);
        break;
    case GridEditor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        combo->setCurrentIndex(lookupRowOf(combo, value));
        break;
    }
    case GridEditor::Memo:
        static_cast<QPlainTextEdit*>(editor)->setPlainText(text);
        break;
    case GridEditor::Password:
        break; // starts empty: what is stored is never shown
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const
{
    // The rollback restores m_writingFrom on every return, the early ones included.
    const QScopedValueRollback<const QWidget*> writing(m_writingFrom, editor);
    const QVariant old = index.data(Qt::EditRole);
    const GridColumn column = columnOf(index);
    // Encoding here applies only to line-edit kinds; Password applies column.encode itself further
    // down.
    if (column.encode &&
        (column.editor == GridEditor::Text || column.editor == GridEditor::Button ||
         column.editor == GridEditor::Number)) {
        writeEncoded(model, index, static_cast<QLineEdit*>(editor)->text(), column);
        return;
    }
    switch (column.editor) {
    case GridEditor::Text:
    case GridEditor::Button:
        write(model, index, static_cast<QLineEdit*>(editor)->text());
        break;
    case GridEditor::Number: {
        const auto* line = static_cast<QLineEdit*>(editor);
        // A blank number writes a null value, not zero.
        if (line->text().trimmed().isEmpty()) {
            write(model, index, QVariant());
            break;
        }
        bool ok = false;
        const double number = QLocale::c().toDouble(line->text().trimmed(), &ok);
        if (!ok || !line->hasAcceptableInput())
            break; // half-typed ("-", "1e"): the cell keeps its value
        // Example: old value 5 and typed "7" writes qint64 7; typed "7.5" writes the double 7.5.
        if (isIntegral(old) && number == double(qint64(number)))
            write(model, index, qint64(number));
        else
            write(model, index, number);
        break;
    }
    case GridEditor::Date: {
        const QDate date = static_cast<QDateEdit*>(editor)->date();
        // Keeps the stored type: a QDate stays a QDate, and anything else becomes a QDateTime at
        // midnight.
        write(model, index,
              old.metaType().id() == QMetaType::QDate ? QVariant(date)
                                                      : QVariant(QDateTime(date, QTime(0, 0))));
        break;
    }
    case GridEditor::ListOnly: {
        const auto* combo = static_cast<QComboBox*>(editor);
        if (combo->currentIndex() >= 0) // a value not in the list is never written
            write(model, index, combo->currentText());
        break;
    }
    case GridEditor::PickList:
        write(model, index, static_cast<QComboBox*>(editor)->currentText());
        break;
    case GridEditor::Lookup: {
        const auto* combo = static_cast<QComboBox*>(editor);
        // Writes the row's key from kKeyRole, not the text the combo shows.
        if (combo->currentIndex() >= 0)
            write(model, index, combo->model()->index(combo->currentIndex(), 0).data(kKeyRole));
        break;
    }
    case GridEditor::Memo:
        write(model, index, static_cast<QPlainTextEdit*>(editor)->toPlainText());
        break;
    case GridEditor::Password: {
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // An empty password keeps the stored value, since the editor always starts empty.
        if (typed.isEmpty())
            break;
        const GridColumn column = columnOf(index);
        // Without an encoder the typed text is written as it is.
        const GridEncoded encoded = column.encode ? column.encode(typed) : GridEncoded{typed, {}};
        if (!encoded.refusal.isEmpty()) {
            m_refused = true;
            Q_EMIT const_cast<GridDelegate*>(this)->editFailed(index, encoded.refusal);
            break;
        }
        write(model, index, encoded.value);
        break;
    }
    }
}

// Every editor's value reaches the model through here. A setData the model refuses sets m_refused
// and reports editFailed with an empty message, so the message comes from elsewhere.
void GridDelegate::write(QAbstractItemModel* model, const QModelIndex& index,
                         const QVariant& value) const
{
    // Opening and leaving an editor is not a change (NULL stays NULL, not an empty text).
    const QVariant old = index.data(Qt::EditRole);
    if (GridValues::displayText(old) == GridValues::displayText(value))
        return;
    // Example: old 3.4 and typed "3.40" differ as text but parse to the same number, so nothing is
    // written.
    if (GridValues::isNumber(old) && value.typeId() == QMetaType::QString) {
        bool ok = false; // 3.40 typed over 3.4 is the same number
        if (value.toString().trimmed().toDouble(&ok) == old.toDouble() && ok)
            return;
    }
    if (!model->setData(index, value, Qt::EditRole)) {
        m_refused = true;
        Q_EMIT const_cast<GridDelegate*>(this)->editFailed(index, QString());
    }
}

// Runs the column's encoder before writing. "told" means the encoder has already informed the
// operator, so only refusedQuietly is emitted; a refusal text goes out through editFailed. Both
// set m_refused.
void GridDelegate::writeEncoded(QAbstractItemModel* model, const QModelIndex& index,
                                const QString& typed, const GridColumn& column) const
{
    // Opening and leaving an editor is not a change: the value shown is not checked again.
    if (GridValues::displayText(index.data(Qt::EditRole)) == typed.trimmed())
        return;
    const GridEncoded encoded = column.encode(typed);
    if (encoded.told) {
        m_refused = true;
        Q_EMIT const_cast<GridDelegate*>(this)->refusedQuietly(index);
        return;
    }
    if (!encoded.refusal.isEmpty()) {
        m_refused = true;
        Q_EMIT const_cast<GridDelegate*>(this)->editFailed(index, encoded.refusal);
        return;
    }
    write(model, index, encoded.value);
}

// A memo editor is at least 260 wide and max(6 rows, 120) high, shifted up or left to stay inside
// its parent. Example: parent height 300 and a cell at y 250, 20 high, gives a 120-high rect whose
// bottom, 369, is moved to 299, so its top becomes 180.
void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QRect rect = option.rect;
    if (columnOf(index).editor == GridEditor::Memo) {
        // Several lines below the cell, kept inside the view.
        rect.setWidth(std::max(rect.width(), 260));
        rect.setHeight(std::max(rect.height() * 6, 120));
        if (const QWidget* area = editor->parentWidget()) {
            if (rect.bottom() > area->height())
                rect.moveBottom(std::max(area->height(), rect.height()) - 1);
            if (rect.right() > area->width())
                rect.moveRight(std::max(area->width(), rect.width()) - 1);
        }
    }
    editor->setGeometry(rect);
}

// Only grows rows when the parent tree view wraps words. 1 << 20 serves as an unbounded height for
// measuring, and 4 pixels are added to the text's wrapped height.
QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const auto* view = qobject_cast<const QTreeView*>(parent());
    if (!view || !view->wordWrap())
        return size;
    const int width = view->header()->sectionSize(index.column()) - 8; // the text's margins
    const QString text = index.data(Qt::DisplayRole).toString();
    if (width <= 0 || text.isEmpty())
        return size;
    const QRect needed =
        option.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    size.setHeight(std::max(size.height(), needed.height() + 4));
    return size;
}

// Light grey lines on each cell's right and bottom edges draw the grid.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(208, 208, 208));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // An invalid colour from the hook leaves the style's own background.
    if (m_rowColor) {
        const QColor color = m_rowColor(index);
        if (color.isValid())
            option->backgroundBrush = color;
    }
}

// Runs on the editors' events. On focus-out, commitData reaches setModelData, which sets m_refused
// on any refusal. A refused value skips the base filter, so the editor stays open. Otherwise the
// base filter handles the focus-out as usual.
bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::FocusOut) {
        // A message or another window taking the focus is not leaving the cell: the editor
        // keeps its text (a refused value included) until the operator is back.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (w == editor)
                return false; // within the editor's own parts
        }
        // Leaving the cell hands its value over (a click on the toolbar moves the focus to
        // the child window's frame). A refused value keeps the editor, its text and, once
        // the click is handled, the focus: what would write or leave then stops at it.
        m_refused = false;
        Q_EMIT commitData(editor);
        if (m_refused) {
            // The editor may be destroyed before the queued call runs; the QPointer turns the
            // refocus into nothing then.
            const QPointer<QWidget> kept(editor);
            QMetaObject::invokeMethod(
                editor,
                [kept] {
                    if (kept)
                        kept->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
            return false;
        }
    }
    // In column-entry mode Enter, Up and Down in a line edit commit first. A refusal swallows the
    // key and keeps the editor; otherwise the editor closes and rowEntryRequested gives the
    // direction, -1 for Up and 1 otherwise. Alt combinations are left to the editor.
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool entryKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Down || key->key() == Qt::Key_Up;
        if (m_columnEntry && entryKey && qobject_cast<QLineEdit*>(editor) &&
            !(key->modifiers() & Qt::AltModifier)) {
            m_refused = false;
            Q_EMIT commitData(editor);
            if (m_refused)
                return true; // told; the editor keeps the text to be corrected
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            Q_EMIT rowEntryRequested(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Outside column entry, Up and Down commit, close and move without checking m_refused.
        // Memo editors are left out so the arrows still move between lines.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(key->modifiers() & Qt::AltModifier) && !qobject_cast<QPlainTextEdit*>(editor)) {
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            Q_EMIT rowMoveRequested(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Qt leaves Tab to text edits; in a memo cell it moves on, as in every other cell.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            qobject_cast<QPlainTextEdit*>(editor)) {
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, key->key() == Qt::Key_Tab
                                           ? QAbstractItemDelegate::EditNextItem
                                           : QAbstractItemDelegate::EditPreviousItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
