#pragma once

#include <QFont>
#include <QString>
#include <QVariant>

#include <optional>

class QTextCursor;
class QTextDocument;

// The formatted body of a regulation document or refereeing rule, as the editor keeps it:
// Qt's rich text, stored as the HTML QTextDocument::toHtml writes. Shared by the windows and
// orvane-admin; needs QtGui, not widgets.

// Whether a stored value is such HTML. Anything else (plain text, RTF from another program) is
// shown as plain text, never parsed as markup.
bool IsStoredRichText(const QString& stored);

// The font a body starts with, in the editor and in the administrator's tool alike.
QFont DocumentBodyFont();

// Fills the document from a stored value (NULL gives an empty document); the document is left
// unmodified, without undo history.
void LoadStoredBody(QTextDocument& document, const QVariant& stored);
// The value the document is stored as.
QString StoredBody(const QTextDocument& document);
// A stored value as text, one paragraph a line.
QString StoredBodyText(const QVariant& stored);

// Inserts the source's text at the cursor with only what the editor's toolbar can set (font,
// size, colour, bold, italic, underline, alignment): pictures and other objects are dropped,
// tables and lists become paragraphs. Pasting and imported files go through it, so every stored
// body stays printable.
void InsertCleanText(QTextCursor& at, const QTextDocument& source);

// A body file as it is stored: .txt (UTF-8, one paragraph a line), .html/.htm, or .md
// (Markdown). nullopt with the reason when the file cannot be read or its kind is unknown.
std::optional<QString> BodyFromFile(const QString& path, QString* error);
