/*
 * Checks how a rich-text body is stored and read back. A QTextDocument is filled with every
 * toolbar format, serialised with StoredBody, reloaded with LoadStoredBody and compared run by run
 * through formatRuns. Values that IsStoredRichText does not recognise must load verbatim as plain
 * text. InsertCleanText and BodyFromFile must drop pictures, tables, lists and link targets while
 * keeping the text, the alignment and the character formats.
 */
#include "engine/document_body.h"
#include "support/format_runs.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {
// Every format the toolbar sets, on Chinese text with a character outside the BMP.
void writeFormatted(QTextDocument& d)
{
    // The body font becomes the document default, so runs without their own family resolve to it.
    d.setDefaultFont(DocumentBodyFont());
    QTextCursor c(&d);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    // A new document already holds one empty block, so the centred format is set on that block
    // rather than on a new one.
    c.setBlockFormat(centre);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(18);
    c.insertText(QStringLiteral("体育竞赛规则𠀀"), heading);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // The new block gets an empty character format, so the red run and everything after it do not
    // inherit the bold 18-point heading format.
    c.insertBlock(right, QTextCharFormat());
    QTextCharFormat red;
    red.setForeground(QColor(0xff, 0, 0));
    red.setFontItalic(true);
    c.insertText(QStringLiteral("红色斜体"), red);
    QTextCharFormat mono;
    mono.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
    mono.setFontUnderline(true);
    // The mono run shares the right-aligned block with the red one. That gives two runs in one
    // paragraph that differ in family, underline, colour and italic.
    c.insertText(QStringLiteral("下划线 text"), mono);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("普通段落"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY inside a void helper only returns from the helper. The calling test goes on, and a
    // failed write shows up later when the file is read.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestDocumentBody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stored and read back, a formatted body keeps its text and every toolbar format.
    void roundTrip()
    {
        QTextDocument d;
        writeFormatted(d);
        const QString stored = StoredBody(d);
        // The stored form must be recognised as this program's own rich text, or loading it would
        // show the markup as plain text.
        QVERIFY(IsStoredRichText(stored));
        QTextDocument again;
        LoadStoredBody(again, stored);
        QCOMPARE(formatRuns(again), formatRuns(d));
        QVERIFY(formatRuns(d).join(u'\n').contains(QStringLiteral("|1|0|0"))); // bold present
        // Loading a stored body leaves the document unmodified and with no undo step, so opening a
        // record does not count as an edit.
        QVERIFY(!again.isModified());
        QVERIFY(!again.isUndoAvailable());
        // Storing the reloaded document again must give the identical string, so repeated save and
        // load cycles cannot drift.
        QCOMPARE(StoredBody(again), stored);
        // StoredBodyText joins blocks with "\n" and keeps the character outside the BMP as one
        // character.
        QCOMPARE(StoredBodyText(stored),
                 QStringLiteral("体育竞赛规则𠀀\n红色斜体下划线 text\n普通段落"));
    }

    // What another program stored shows as its own text, never as markup.
    void foreignValuesArePlainText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("第一条 总则\n第二条 <b>不是标记</b>");
        QTest::newRow("rtf") << QStringLiteral(
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil 宋体;}}\\f0\\fs20 规则\\par}");
        QTest::newRow("html of another program")
            << QStringLiteral("<html><body><h1>标题</h1><p>正文</p></body></html>");
        // This row shows that a doctype alone does not make a value count as stored rich text.
        QTest::newRow("doctype without the marker")
            << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><p>x</p>");
    }
    void foreignValuesArePlainText()
    {
        QFETCH(QString, stored);
        QVERIFY(!IsStoredRichText(stored));
        QTextDocument d;
        LoadStoredBody(d, stored);
        // Tags, RTF control words and entities all appear as literal characters, exactly as
        // stored.
        QCOMPARE(d.toPlainText(), stored);
        QCOMPARE(StoredBodyText(stored), stored);
        QVERIFY(!d.isModified());
    }

    // Pasted HTML keeps text and toolbar formats; pictures go, tables and lists become
    // paragraphs, links lose their target.
    void cleanInsert()
    {
        QTextDocument source;
        source.setHtml(QStringLiteral(
            "<p align=center><b>粗体</b><img src=\"data:image/png;base64,AAAA\"/>"
            "<span style=\"color:#0000ff\">蓝色</span> <a href=\"http://x\">链接</a></p>"
            "<table><tr><td>甲</td><td>乙</td></tr></table><ul><li>条目</li></ul>"));
        QTextDocument target;
        QTextCursor at(&target);
        InsertCleanText(at, source);
        const QString text = target.toPlainText();
        // No object replacement character means the picture was dropped, not left as an empty
        // placeholder.
        QVERIFY(!text.contains(QChar::ObjectReplacementCharacter));
        QVERIFY2(text.startsWith(QStringLiteral("粗体蓝色 链接\n")), qPrintable(text));
        // The two table cells come out as separate paragraphs, and the list item keeps only its
        // text.
        QVERIFY(text.contains(QStringLiteral("甲\n乙")));
        QVERIFY(text.contains(QStringLiteral("条目")));
        const QString html = StoredBody(target);
        QVERIFY(!html.contains(QLatin1String("<img")));
        QVERIFY(!html.contains(QLatin1String("<table")));
        QVERIFY(!html.contains(QLatin1String("href")));
        QVERIFY(!html.contains(QLatin1String("<li")));
        const QStringList runs = formatRuns(target);
        // The bold word must open the first run and keep the bold flag. The blue span must form
        // exactly one run that keeps its colour.
        QVERIFY2(runs.first().startsWith(QStringLiteral("0 4|粗体|")), qPrintable(runs.first()));
        QVERIFY(runs.first().endsWith(QLatin1String("|1|0|0")));
        const QStringList blue = runs.filter(QStringLiteral("|蓝色|"));
        QCOMPARE(blue.size(), 1);
        QVERIFY2(blue.first().endsWith(QLatin1String("|#0000ff|0|0|0")), qPrintable(blue.first()));
    }

    // Body files for orvane-admin: text paragraphs, Markdown and HTML through the same cleaning.
    void bodyFiles()
    {
        QTemporaryDir dir;
        // The expected text shows CRLF read as a paragraph break, with no empty paragraph left by
        // the trailing newline.
        writeFile(dir.filePath("a.txt"), "第一段\r\n第二段 𠀀\n");
        writeFile(dir.filePath("b.md"), "# 总则\n\n**重要** 内容\n\n![图](x.png)\n");
        writeFile(dir.filePath("c.html"), "<p align=right><i>斜体</i></p>");
        writeFile(dir.filePath("d.rtf"), "{\\rtf1 x}");
        QString error;
        const auto txt = BodyFromFile(dir.filePath("a.txt"), &error);
        QVERIFY(txt && IsStoredRichText(*txt));
        QCOMPARE(StoredBodyText(*txt), QStringLiteral("第一段\n第二段 𠀀"));
        const auto md = BodyFromFile(dir.filePath("b.md"), &error);
        QVERIFY(md);
        // The Markdown markers are gone, and the image line leaves only an empty last paragraph,
        // hence the trailing "\n".
        QCOMPARE(StoredBodyText(*md), QStringLiteral("总则\n重要 内容\n"));
        QTextDocument d;
        LoadStoredBody(d, *md);
        QVERIFY(formatRuns(d).first().contains(QStringLiteral("|总则|")));
        QVERIFY(formatRuns(d).first().endsWith(QLatin1String("|1|0|0"))); // heading stays bold
        const auto html = BodyFromFile(dir.filePath("c.html"), &error);
        QVERIFY(html);
        LoadStoredBody(d, *html);
        QVERIFY2(formatRuns(d).first().startsWith(QStringLiteral("0 2|斜体|")),
                 qPrintable(formatRuns(d).first()));
        // RTF files are refused, and the error text mentions the ".md" extension.
        QVERIFY(!BodyFromFile(dir.filePath("d.rtf"), &error));
        QVERIFY(error.contains(QLatin1String(".md")));
        // A missing file is refused as well. Only the result is checked here, because the same
        // error string is reused across every call.
        QVERIFY(!BodyFromFile(dir.filePath("missing.txt"), &error));
    }
};

QTEST_MAIN(TestDocumentBody)
#include "tst_document_body.moc"
