/*
 * Builds the formatted-text editor and the toolbar above it. Each format or alignment control
 * turns its choice into a character format or alignment. It applies that through mergeFormat or
 * setAlignment, which change the text only while the panel is writable. Either way,
 * showSelectionFormat then sets the controls back from the text at the cursor, with their signals
 * blocked so that showing a format never applies one. updateEnabling keeps the cut, copy, paste,
 * undo and redo buttons in step with the editor and the clipboard, and refreshes the editor's own
 * context menu actions as well.
 */
#include "documents/rich_text_panel.h"

#include "engine/document_body.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

DocumentEdit::DocumentEdit(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("Fmemo"));
    // Set on the widget, not only on the document: the editor hands its widget font to the
    // document, and the main window's font would otherwise become every body's font.
    setFont(DocumentBodyFont());
    document()->setDefaultFont(DocumentBodyFont());
    // The menu is built once. Its actions are enabled by updateEditActions, which runs on
    // selection changes, on clipboard changes and just before each popup.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // While the editor is read-only, each of the three actions does nothing, whatever its enabled
    // state.
    cutAction = PopupMenu->addAction(QStringLiteral("剪切(&X)"), this, [this] {
        if (!isReadOnly())
            cut();
    });
    copyAction = PopupMenu->addAction(QStringLiteral("拷贝(&C)"), this, [this] {
        if (!isReadOnly())
            copy();
    });
    pasteAction = PopupMenu->addAction(QStringLiteral("粘贴(&V)"), this, [this] {
        if (!isReadOnly())
            paste();
    });
    connect(this, &QTextEdit::copyAvailable, this, &DocumentEdit::updateEditActions);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &DocumentEdit::updateEditActions);
    // Sets the first enabled state, since no signal has fired yet.
    updateEditActions();
}

void DocumentEdit::updateEditActions()
{
    const bool selected = textCursor().hasSelection();
    cutAction->setEnabled(selected);
    copyAction->setEnabled(selected);
    // canPaste consults canInsertFromMimeData for the clipboard's data, so paste is enabled only
    // for HTML or plain text.
    pasteAction->setEnabled(canPaste());
}

bool DocumentEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Data carrying neither, such as an image alone, is refused. This decides both drops and
    // whether paste is enabled.
    return source->hasHtml() || source->hasText();
}

void DocumentEdit::insertFromMimeData(const QMimeData* source)
{
    // A read-only editor takes nothing from a drop or a paste.
    if (isReadOnly())
        return;
    QTextCursor at = textCursor();
    // HTML is parsed into a scratch document that has the editor's default font, so pasted text
    // with no font of its own gets the body font. It is then handed, with the cursor, to
    // InsertCleanText.
    if (source->hasHtml()) {
        QTextDocument pasted;
        pasted.setDefaultFont(document()->defaultFont());
        pasted.setHtml(source->html());
        InsertCleanText(at, pasted);
    } else if (source->hasText()) {
        at.insertText(source->text());
    }
    // The cursor used for the insertion is set back on the editor, so typing continues from it.
    setTextCursor(at);
    ensureCursorVisible();
}

void DocumentEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Brings the actions up to date just before the menu shows, so they match the selection and
    // the clipboard of this moment.
    updateEditActions();
    PopupMenu->popup(event->globalPos());
}

void DocumentEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // Not for the context menu: it acts on this editor.
    if (event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusLeft();
}

void DocumentEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // The text control would take an input method's text even while read-only.
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

namespace {
QIcon swatch(const QColor& color)
{
    // A 14-pixel square of the colour with a grey border drawn from 0 to 13, used as a colour
    // item's icon.
    QPixmap p(14, 14);
    p.fill(color);
    QPainter painter(&p);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(p);
}

QString sizeText(qreal points)
{
    // Up to four significant digits: 10.5 gives "10.5" and 12 gives "12". The same text is used
    // for list items and for the shown size, so they compare equal.
    return QString::number(points, 'g', 4);
}
} // namespace

const QList<std::pair<QString, QColor>>& RichTextPanel::standardColors()
{
    // Sixteen named colours, built once. showSelectionFormat finds a colour here by its RGB value.
    static const QList<std::pair<QString, QColor>> colors = {
        {QStringLiteral("黑色"), QColor(0x00, 0x00, 0x00)},
        {QStringLiteral("褐红"), QColor(0x80, 0x00, 0x00)},
        {QStringLiteral("绿色"), QColor(0x00, 0x80, 0x00)},
        {QStringLiteral("橄榄色"), QColor(0x80, 0x80, 0x00)},
        {QStringLiteral("藏青"), QColor(0x00, 0x00, 0x80)},
        {QStringLiteral("紫色"), QColor(0x80, 0x00, 0x80)},
        {QStringLiteral("青色"), QColor(0x00, 0x80, 0x80)},
        {QStringLiteral("灰色"), QColor(0x80, 0x80, 0x80)},
        {QStringLiteral("银色"), QColor(0xc0, 0xc0, 0xc0)},
        {QStringLiteral("红色"), QColor(0xff, 0x00, 0x00)},
        {QStringLiteral("酸橙"), QColor(0x00, 0xff, 0x00)},
        {QStringLiteral("黄色"), QColor(0xff, 0xff, 0x00)},
        {QStringLiteral("蓝色"), QColor(0x00, 0x00, 0xff)},
        {QStringLiteral("紫红"), QColor(0xff, 0x00, 0xff)},
        {QStringLiteral("浅绿"), QColor(0x00, 0xff, 0xff)},
        {QStringLiteral("白色"), QColor(0xff, 0xff, 0xff)},
    };
    return colors;
}

RichTextPanel::RichTextPanel(const QString& printCaption, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RichTextPanel"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("RichToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    box->addWidget(bar);

    CFont = new QFontComboBox(bar);
    CFont->setObjectName(QStringLiteral("CFont"));
    CFont->setToolTip(QStringLiteral("字体"));
    CFont->setMaximumWidth(150);
    // Takes the focus only on a click, so tabbing through the window does not stop here.
    CFont->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(CFont);
    SSize = new QComboBox(bar);
    SSize->setObjectName(QStringLiteral("SSize"));
    SSize->setToolTip(QStringLiteral("大小"));
    // Editable, so any size can be typed. The textActivated handler below checks what was typed.
    SSize->setEditable(true);
    for (qreal s : {8.0, 9.0, 10.0, 10.5, 11.0, 12.0, 14.0, 16.0, 18.0, 20.0, 22.0, 24.0, 26.0,
                    28.0, 36.0, 48.0, 72.0})
        SSize->addItem(sizeText(s));
    SSize->setMinimumContentsLength(4);
    row->addWidget(SSize);
    CColor = new QComboBox(bar);
    CColor->setObjectName(QStringLiteral("CColor"));
    CColor->setToolTip(QStringLiteral("颜色"));
    for (const auto& [name, color] : standardColors())
        CColor->addItem(swatch(color), name, color);
    row->addWidget(CColor);

    TB = addButton("TB", QStringLiteral("B"), QStringLiteral("粗体"), true);
    QFont bold = TB->font();
    bold.setBold(true);
    TB->setFont(bold);
    TI = addButton("TI", QStringLiteral("I"), QStringLiteral("斜体"), true);
    QFont italic = TI->font();
    italic.setItalic(true);
    TI->setFont(italic);
    TU = addButton("TU", QStringLiteral("U"), QStringLiteral("下划线"), true);
    QFont underline = TU->font();
    underline.setUnderline(true);
    TU->setFont(underline);
    RUndo = addButton("RUndo", QStringLiteral("撤销"), QStringLiteral("撤销"));
    RUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RRedo = addButton("RRedo", QStringLiteral("恢复"), QStringLiteral("恢复"));
    RL = addButton("RL", QStringLiteral("左"), QStringLiteral("左对齐"), true);
    RC = addButton("RC", QStringLiteral("中"), QStringLiteral("居中对齐"), true);
    RR = addButton("RR", QStringLiteral("右"), QStringLiteral("右对齐"), true);
    RWrap = addButton("RWrap", QStringLiteral("折行"), QStringLiteral("折行"), true);
    RCut = addButton("RCut", QStringLiteral("剪切"), QStringLiteral("剪切"));
    RCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    RCopy = addButton("RCopy", QStringLiteral("拷贝"), QStringLiteral("拷贝"));
    RCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    RPaste = addButton("RPaste", QStringLiteral("粘贴"), QStringLiteral("粘贴"));
    RPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    RAll = addButton("RAll", QStringLiteral("全选"), QStringLiteral("全选"));
    RPrint = addButton("RPrint", printCaption, printCaption + QStringLiteral("..."));
    for (QToolButton* b :
         {TB, TI, TU, RUndo, RRedo, RL, RC, RR, RWrap, RCut, RCopy, RPaste, RAll, RPrint})
        row->addWidget(b);
    row->addStretch(1);

    Fmemo = new DocumentEdit(this);
    box->addWidget(Fmemo, 1);

    // Formats: the selection's, or the text typed next when nothing is selected.
    connect(CFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        QTextCharFormat f;
        // Only the family is set, so merging it leaves the text's size, weight and colour as they
        // are.
        f.setFontFamilies(QStringList{font.family()});
        mergeFormat(f);
    });
    connect(SSize, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const qreal size = text.toDouble(&ok);
        // A size that is not a number, is not positive, or is above 1638 is refused, and the box
        // shows the text's own size again. For example, typing 0 over 12-point text brings back
        // "12".
        if (!ok || size <= 0 || size > 1638) {
            showSelectionFormat();
            return;
        }
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });
    // activated fires only for the user's choice, so an index set by showSelectionFormat never
    // applies a colour.
    connect(CColor, &QComboBox::activated, this, [this](int index) {
        QTextCharFormat f;
        f.setForeground(CColor->itemData(index).value<QColor>());
        mergeFormat(f);
    });
    // clicked carries the new checked state, so the whole selection becomes bold or normal rather
    // than toggling character by character.
    connect(TB, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    connect(TI, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
    });
    connect(TU, &QToolButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
    });
    connect(RL, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignLeft); });
    connect(RC, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignHCenter); });
    connect(RR, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignRight); });
    // While read-only, the button is set back to the editor's actual wrap mode, so a click changes
    // nothing.
    connect(RWrap, &QToolButton::clicked, this, [this](bool on) {
        if (isWritable())
            setWrapping(on);
        else
            RWrap->setChecked(Fmemo->lineWrapMode() != QTextEdit::NoWrap);
    });
    connect(RUndo, &QToolButton::clicked, this, [this] {
        if (isWritable())
            Fmemo->undo();
    });
    connect(RRedo, &QToolButton::clicked, this, [this] {
        if (isWritable())
            Fmemo->redo();
    });
    connect(RCut, &QToolButton::clicked, this, [this] {
        if (isWritable())
            Fmemo->cut();
    });
    connect(RCopy, &QToolButton::clicked, this, [this] {
        if (isWritable())
            Fmemo->copy();
    });
    connect(RPaste, &QToolButton::clicked, this, [this] {
        if (isWritable())
            Fmemo->paste();
    });
    connect(RAll, &QToolButton::clicked, Fmemo, &QTextEdit::selectAll);
    connect(RPrint, &QToolButton::clicked, this, &RichTextPanel::printRequested);

    // Both signals refresh the toolbar. A cursor move within text of one character format fires no
    // format change, yet alignment belongs to the block and may differ.
    connect(Fmemo, &QTextEdit::currentCharFormatChanged, this, &RichTextPanel::showSelectionFormat);
    connect(Fmemo, &QTextEdit::cursorPositionChanged, this, &RichTextPanel::showSelectionFormat);
    // Cut and copy follow the selection, while undo and redo follow the document's history.
    connect(Fmemo, &QTextEdit::selectionChanged, this, &RichTextPanel::updateEnabling);
    connect(Fmemo, &QTextEdit::undoAvailable, this, &RichTextPanel::updateEnabling);
    connect(Fmemo, &QTextEdit::redoAvailable, this, &RichTextPanel::updateEnabling);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &RichTextPanel::updateEnabling);

    // The panel starts wrapped and read-only. setWritable switches it later.
    setWrapping(true);
    setWritable(false);
    showSelectionFormat();
}

QToolButton* RichTextPanel::addButton(const char* name, const QString& text, const QString& hint,
                                      bool checkable)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    // The editor keeps the focus (and its selection) while the toolbar is used.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void RichTextPanel::setWritable(bool on)
{
    Fmemo->setReadOnly(!on);
    // Read-only text can still be selected and copied from.
    if (!on)
        Fmemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Going writable needs no flags here: clearing read-only gives the editor its editing flags
    // back.
    QPalette p = Fmemo->palette();
    // The background is white while editable and the tooltip colour while read-only, so the mode
    // shows at a glance.
    p.setColor(QPalette::Base,
               on ? QColor(Qt::white) : QToolTip::palette().color(QPalette::ToolTipBase));
    Fmemo->setPalette(p);
    updateEnabling();
}

bool RichTextPanel::isWritable() const
{
    return !Fmemo->isReadOnly();
}

void RichTextPanel::mergeFormat(const QTextCharFormat& format)
{
    if (isWritable())
        Fmemo->mergeCurrentCharFormat(format); // the selection, or the text typed next
    // Refused or not, the toolbar shows the format the text has.
    showSelectionFormat();
}

void RichTextPanel::setAlignment(Qt::Alignment alignment)
{
    if (isWritable())
        Fmemo->setAlignment(alignment);
    showSelectionFormat();
}

void RichTextPanel::setWrapping(bool on)
{
    // WidgetWidth wraps lines at the editor's width. Without wrapping, a horizontal scroll bar
    // appears when a line is too long.
    Fmemo->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    Fmemo->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Keeps the button in step when wrapping is set from code, as at construction.
    RWrap->setChecked(on);
}

void RichTextPanel::showSelectionFormat()
{
    // The format at the cursor, or of the selection; with nothing selected it is the format that
    // typed text will get.
    const QTextCharFormat f = Fmemo->currentCharFormat();
    const QFont font = f.font();
    // Blocked so that setting the combos here does not fire their handlers and merge a format back
    // into the text.
    const QSignalBlocker b1(CFont), b2(SSize), b3(CColor);
    const QStringList families = f.fontFamilies().toStringList();
    // An empty family list means that the text takes the document's default font, so that font's
    // family is shown.
    const QString family =
        !families.isEmpty() ? families.first() : Fmemo->document()->defaultFont().family();
    CFont->setCurrentFont(QFont(family));
    // A size of 0 means the format sets none, so the default font's size is shown instead.
    const qreal size =
        f.fontPointSize() > 0 ? f.fontPointSize() : Fmemo->document()->defaultFont().pointSizeF();
    SSize->setCurrentText(sizeText(size));
    // Text with no foreground set is shown as black.
    const QColor color =
        f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black);
    int colorIndex = -1;
    for (int i = 0; i < CColor->count(); ++i) {
        if (CColor->itemData(i).value<QColor>().rgb() == color.rgb())
            colorIndex = i;
    }
    // The index stays -1 for a colour outside the list, leaving the box blank.
    CColor->setCurrentIndex(colorIndex);
    TB->setChecked(font.bold());
    TI->setChecked(font.italic());
    TU->setChecked(font.underline());
    // HTML read back may add AlignAbsolute to left and right.
    const Qt::Alignment a = Fmemo->alignment();
    RC->setChecked(a.testFlag(Qt::AlignHCenter));
    RR->setChecked(a.testFlag(Qt::AlignRight));
    // Left is shown whenever neither centre nor right is set, and this includes justified text.
    RL->setChecked(!RC->isChecked() && !RR->isChecked());
    updateEnabling();
}

void RichTextPanel::updateEnabling()
{
    const bool selected = Fmemo->textCursor().hasSelection();
    RCut->setEnabled(selected);
    RCopy->setEnabled(selected);
    RPaste->setEnabled(Fmemo->canPaste());
    RUndo->setEnabled(Fmemo->document()->isUndoAvailable());
    RRedo->setEnabled(Fmemo->document()->isRedoAvailable());
    // The editor's context menu actions are refreshed too, so the toolbar and the menu agree.
    Fmemo->updateEditActions();
}
