/*
 * Computes the message dialog's title, colour, wrapped lines, size and button positions as plain
 * values, so the dialog only has to apply them. computeMessageLayout is the entry point: it takes
 * the title and colour for the kind, lets splitMessageText break and cut the text through
 * splitLines and fittingHead, and widens the box to fit the widest title or line. It then sets the
 * height from the line count and places the buttons by how many are visible. Text widths come
 * through the MessageMetrics callbacks, so no fonts are needed here.
 */
#include "message_layout.h"

#include "core/gbk_text.h"

#include <QRegularExpression>

// Kinds 2 and 6 read 提示, 1 and 5 read 警告, and 3 reads 帮助; every other value, 0 and negatives
// included, falls to 错误. The application title follows in brackets.
QString messageTitle(int kind, const QString& applicationTitle)
{
    const QString tail = u'[' + applicationTitle + u']';
    switch (kind) {
    case 2:
    case 6:
        return QStringLiteral("提示") + tail;
    case 1:
    case 5:
        return QStringLiteral("警告") + tail;
    case 3:
        return QStringLiteral("帮助") + tail;
    default:
        return QStringLiteral("错误") + tail;
    }
}

// Uses the same kind groups as messageTitle, except that kind 3 shares the colour of 2 and 6.
QColor messageTitleColor(int kind)
{
    switch (kind) {
    case 2:
    case 6:
    case 3:
        return QColor(0, 128, 128);
    case 1:
    case 5:
        return QColor(0, 0, 128);
    default:
        return QColor(255, 0, 0);
    }
}

// Alpha is not carried over, so the result is always opaque. Teal (0, 128, 128) becomes (255, 127,
// 127).
QColor invertedColor(const QColor& color)
{
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
}

namespace {
// Lines as a string list takes them: CR, LF or CR LF end a line; a final break adds none.
QStringList splitLines(const QString& text)
{
    // The pattern is static so it is compiled once, and CR LF is listed first so that pair counts
    // as one break, not two. "a\nb\n" gives a and b, and an empty text gives no lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Length in characters of the longest head of the line that fits in the byte limit.
qsizetype fittingHead(const QString& line, int maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        // A surrogate pair is measured as one character, so a cut never falls between its halves;
        // a lone high surrogate at the end counts alone. The first character that would pass the
        // limit stops the count, so 0 comes back when even the first character is too wide.
        const qsizetype step = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const qsizetype charBytes = gbkLength(QStringView(line).sliced(i, step));
        if (bytes + charBytes > maxBytes)
            break;
        bytes += charBytes;
        i += step;
    }
    return i;
}
} // namespace

QStringList splitMessageText(const QString& text, QString* titleLine)
{
    QStringList lines = splitLines(text);
    if (!lines.isEmpty() && lines.first().startsWith(u'&')) {
        if (titleLine)
            *titleLine = lines.first().mid(1);
        lines.removeFirst();
    }
    // The tail is inserted right after the line, so the next pass measures it and cuts it again
    // while it is still too long. At one byte per character, a 150-character line ends as 68, 68
    // and 14.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (gbkLength(lines[i]) <= kMessageLineBytes)
            continue;
        qsizetype head = fittingHead(lines[i], kMessageLineBytes);
        if (head == 0)
            head = 1; // a single character wider than the limit still moves on
        lines.insert(i + 1, lines[i].mid(head));
        lines[i].truncate(head);
    }
    return lines;
}

MessageLayout computeMessageLayout(const QString& text, int kind, int buttonSet,
                                   const QString& applicationTitle, const MessageMetrics& metrics)
{
    MessageLayout layout;
    layout.title = messageTitle(kind, applicationTitle);
    layout.titleColor = messageTitleColor(kind);
    // 40 pixels are left beside the title, and the width never drops below kMessageBaseWidth
    // (295).
    layout.width = qMax(layout.width, metrics.titleWidth(layout.title) + 40);

    QString titleLine;
    layout.lines = splitMessageText(text, &titleLine);
    if (!titleLine.isNull()) {
        layout.title = titleLine;
        // The title taken from the text must fit as well as the kind's own.
        layout.width = qMax(layout.width, metrics.titleWidth(layout.title) + 40);
    }
    for (const QString& line : std::as_const(layout.lines))
        layout.width = qMax(layout.width, metrics.textWidth(line) + 96);
    layout.lineHeight = metrics.textHeight + 8;
    // The height is set outright, not raised: one line more than the text has, plus 100, capped 28
    // pixels short of the screen. Three lines at textHeight 16 give 4 × 24 + 100 = 196.
    layout.height =
        qMin((int(layout.lines.size()) + 1) * layout.lineHeight + 100, metrics.screenHeight - 28);

    layout.buttons = messageButtons(buttonSet);
    const MessageButtons& b = layout.buttons;
    const int w = layout.width;
    const int bw = kMessageButtonWidth;
    // Positions follow the number of visible buttons; with none visible, all stay at 0.
    const int visible = int(b.okVisible) + int(b.cancelVisible) + int(b.helpVisible);
    if (visible == 1) {
        // At the base width of 295, a lone button sits at (295 − 85) / 2 = 105.
        const int left = (w - bw) / 2;
        layout.okLeft = layout.cancelLeft = layout.helpLeft = left;
    } else if (visible == 2 && b.helpVisible) {
        // Help takes the left slot, and OK and Cancel share the right one, since only one of them
        // is visible here. At width 295, help sits at 42 and the other button at 167.
        layout.helpLeft = w / 2 - bw - 20;
        layout.okLeft = layout.cancelLeft = layout.helpLeft + bw + 40;
    } else if (visible == 2) {
        layout.cancelLeft = w / 2 + 20;
        layout.okLeft = w / 2 - bw - 20;
    } else if (visible == 3) {
        layout.okLeft = (w - bw) / 2;
        // The three buttons stand 1 pixel apart: at the base width, help is at 19, OK at 105 and
        // Cancel at 191.
        layout.helpLeft = layout.okLeft - bw - 1;
        layout.cancelLeft = layout.okLeft + bw + 1;
    }

    // Focus goes to a visible Cancel for kinds 4 to 6 and to a visible Help for kind 3. Otherwise
    // it stays None, since Ok is never chosen here.
    if (b.cancelVisible && (kind == 4 || kind == 5 || kind == 6))
        layout.focus = MessageFocus::Cancel;
    else if (b.helpVisible && kind == 3)
        layout.focus = MessageFocus::Help;
    return layout;
}
