#pragma once

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

// A document as runs of text with the formats the editor's toolbar sets, one line per run:
// "paragraph alignment|text|family|size|colour|b|i|u". Equal lists mean nothing was lost.
inline QStringList formatRuns(const QTextDocument& document)
{
    QStringList runs;
    int paragraph = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++paragraph) {
        // Left, centre or right as the toolbar sets them (HTML may add AlignAbsolute).
        const int align = int(block.blockFormat().alignment() &
                              (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            // The effective family and size: the run's own, else the document's.
            QStringList families = c.fontFamilies().toStringList();
            if (families.isEmpty())
                families = document.defaultFont().families();
            if (families.isEmpty())
                families << document.defaultFont().family();
            const qreal size =
                c.fontPointSize() > 0 ? c.fontPointSize() : document.defaultFont().pointSizeF();
            runs << QStringLiteral("%1 %2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(paragraph)
                        .arg(align)
                        .arg(f.text(), families.value(0))
                        .arg(size)
                        .arg(c.hasProperty(QTextFormat::ForegroundBrush)
                                 ? c.foreground().color().name()
                                 : QString())
                        .arg(c.fontWeight() >= 700 ? 1 : 0)
                        .arg(c.fontItalic() ? 1 : 0)
                        .arg(c.fontUnderline() ? 1 : 0);
        }
    }
    return runs;
}
