/*
 * Converts editor bodies between the stored form and a QTextDocument and brings pasted or imported
 * text down to what the toolbar can set. A value counts as rich text only when IsStoredRichText
 * accepts it; anything else is loaded as plain text. InsertCleanText copies the source block by
 * block and fragment by fragment, and toolbarFormat keeps only font families, point size, bold,
 * italic, underline and colour. BodyFromFile parses .html and .md into a scratch document, sends
 * it through InsertCleanText, and stores the result with StoredBody.
 */
#include "engine/document_body.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

namespace {
// What toHtml writes first; nothing another program stores starts like this.
const QLatin1String kDoctype("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"");
// Both tests must pass. The value must start with kDoctype and hold this marker within its first
// 400 characters.
const QLatin1String kRichMarker("<meta name=\"qrichtext\" content=\"1\" />");

// The point size a fragment shows in: its own, or the document's scaled by a relative size
// (headings of Markdown and HTML).
qreal pointSizeOf(const QTextCharFormat& format, const QTextDocument& source)
{
    // An explicit positive size wins. A format without one falls through, and 0 from here means
    // "set no size".
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return format.fontPointSize();
    qreal base = source.defaultFont().pointSizeF();
    // A document whose default font has no point size, such as one sized in pixels, takes the body
    // font's size (10.5) as its base.
    if (base <= 0)
        base = DocumentBodyFont().pointSizeF();
    // With no relative size there is nothing to scale, so the fragment keeps the size it inherits.
    if (!format.hasProperty(QTextFormat::FontSizeAdjustment))
        return 0;
    // The steps Qt itself uses for small .. xx-large.
    switch (format.intProperty(QTextFormat::FontSizeAdjustment)) {
    case -1:
        return base * 0.8;
    case 1:
        return base * 1.2;
    // For example, a base of 10.5 and adjustment 2 give 15.75 points.
    case 2:
        return base * 1.5;
    case 3:
        return base * 2.0;
    case 4:
        return base * 2.4;
    // Adjustment 0 and any step outside -1..4 leave the size unset.
    default:
        return 0;
    }
}

// Builds a new format from nothing, so every property not copied here is dropped.
QTextCharFormat toolbarFormat(const QTextCharFormat& from, const QTextDocument& source)
{
    QTextCharFormat to;
    if (from.hasProperty(QTextFormat::FontFamilies)) {
        const QStringList families = from.fontFamilies().toStringList();
        if (!families.isEmpty())
            to.setFontFamilies(families);
    }
    if (const qreal size = pointSizeOf(from, source); size > 0)
        to.setFontPointSize(size);
    // Any weight from DemiBold up becomes plain Bold, because the toolbar's only choices are bold
    // or not.
    if (from.hasProperty(QTextFormat::FontWeight) && from.fontWeight() >= QFont::DemiBold)
        to.setFontWeight(QFont::Bold);
    if (from.fontItalic())
        to.setFontItalic(true);
    if (from.fontUnderline())
        to.setFontUnderline(true);
    // Only the colour is kept, never a gradient or texture, and a brush without a style sets no
    // colour.
    if (from.hasProperty(QTextFormat::ForegroundBrush) && from.foreground().style() != Qt::NoBrush)
        to.setForeground(from.foreground().color());
    return to;
}
} // namespace

bool IsStoredRichText(const QString& stored)
{
    return stored.startsWith(kDoctype) && stored.left(400).contains(kRichMarker);
}

QFont DocumentBodyFont()
{
    // WenQuanYi Zen Hei prints every Chinese character and extracts back to the same text.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(10.5);
    return font;
}

void LoadStoredBody(QTextDocument& document, const QVariant& stored)
{
    // The default font is set before parsing so that text with no font of its own shows in the
    // body font.
    document.setDefaultFont(DocumentBodyFont());
    const QString text = stored.isNull() ? QString() : stored.toString();
    if (IsStoredRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    // Loading is not an edit. Clearing undo and the modified flag stops the user undoing back to
    // an empty document and stops the window treating the body as changed.
    document.clearUndoRedoStacks();
    document.setModified(false);
}

QString StoredBody(const QTextDocument& document)
{
    return document.toHtml();
}

// Rich values are parsed into a scratch document to drop the markup. Any other value is returned
// unchanged.
QString StoredBodyText(const QVariant& stored)
{
    const QString text = stored.isNull() ? QString() : stored.toString();
    if (!IsStoredRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void InsertCleanText(QTextCursor& at, const QTextDocument& source)
{
    at.beginEditBlock();
    bool first = true;
    // Empty paragraphs at the end (the one after a table, say) are left out.
    QTextBlock end = source.lastBlock();
    // Steps back over trailing empty blocks (length 1 is the block's own separator), but never
    // past the first block, so the loop below always has a valid end.
    while (end.isValid() && end.length() <= 1 && end != source.begin())
        end = end.previous();
    // Blocks come in document order, those of table cells and list items included.
    for (QTextBlock block = source.begin(); block.isValid() && block.position() <= end.position();
         block = block.next()) {
        QTextBlockFormat paragraph;
        // Only the horizontal alignment is kept; vertical bits and every other paragraph property
        // are dropped.
        paragraph.setAlignment(block.blockFormat().alignment() &
                               (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter));
        // The first source block merges into the paragraph under the cursor. Each later block
        // opens a new paragraph with a blank character format.
        if (!first)
            at.insertBlock(paragraph, QTextCharFormat());
        else if (at.block().length() <= 1)
            at.setBlockFormat(paragraph); // an empty paragraph takes the first one's alignment
        first = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Images are skipped outright. Object replacement characters left in the text are
            // removed as well, so no object survives the paste.
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            if (!text.isEmpty())
                at.insertText(text, toolbarFormat(fragment.charFormat(), source));
        }
    }
    at.endEditBlock();
}

std::optional<QString> BodyFromFile(const QString& path, QString* error)
{
    // The suffix is compared in lower case, so "Notes.MD" counts as Markdown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm");
    const bool markdown = suffix == QLatin1String("md");
    if (!html && !markdown && suffix != QLatin1String("txt")) {
        *error = QStringLiteral("%1: 正文文件应为 .txt、.html 或 .md").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString text = QString::fromUtf8(file.readAll());
    // Dropping carriage returns makes CRLF files read like LF files, so no stray characters end up
    // in paragraphs.
    text.remove(u'\r');
    QTextDocument body;
    body.setDefaultFont(DocumentBodyFont());
    if (html || markdown) {
        QTextDocument source;
        source.setDefaultFont(DocumentBodyFont());
        if (html)
            source.setHtml(text);
        else
            source.setMarkdown(text);
        QTextCursor at(&body);
        InsertCleanText(at, source);
    } else {
        // A final line break would otherwise add an empty last paragraph.
        if (text.endsWith(u'\n'))
            text.chop(1);
        body.setPlainText(text);
    }
    return StoredBody(body);
}
