/*
 * Tests the layout of message dialogs without creating any widgets. splitMessageText cuts text
 * into lines of at most 68 bytes, as counted by gbkLength. computeMessageLayout takes the text, a
 * kind, button flags, a program name and measuring functions, and returns the title, colours,
 * button captions and positions, focus and form size. The metrics are injected, so every width is
 * a byte count times a fixed factor and every result is an exact number. invertedColor is checked
 * alongside.
 */
#include "core/gbk_text.h"
#include "shell/message_layout.h"

#include <QtTest>

namespace {
// Synthetic metrics: 7 pixels per byte of text, 8 per byte of title, text 14 high.
MessageMetrics metrics(int screenHeight = 768)
{
    MessageMetrics m;
    m.titleWidth = [](const QString& s) { return int(gbkLength(s)) * 8; };
    m.textWidth = [](const QString& s) { return int(gbkLength(s)) * 7; };
    m.textHeight = 14;
    m.screenHeight = screenHeight;
    return m;
}

// Turns lines into their byte counts, so each row can state where the cuts fall.
QList<int> byteLengths(const QStringList& lines)
{
    QList<int> lengths;
    for (const QString& line : lines)
        lengths.append(int(gbkLength(line)));
    return lengths;
}
} // namespace

class TestMessageLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAreCutAt68Bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("bytes");
        const QString han70 = QString(70, QChar(0x4E2D)); // 中 × 70
        // 140 bytes of 2-byte characters are cut into 68, 68 and 4.
        QTest::newRow("70 Chinese characters") << han70 << QList<int>{68, 68, 4};
        // With a leading "a", a cut at 68 would split a character, so the first line stops at 67.
        // The rest follow as 68 and 6, 141 bytes in all.
        QTest::newRow("a cut inside a character moves back")
            << u'a' + han70 << QList<int>{67, 68, 6};
        QTest::newRow("ASCII") << QString(150, u'x') << QList<int>{68, 68, 14};
        QTest::newRow("exactly 68") << QString(34, QChar(0x4E2D)) << QList<int>{68};
        // 33 characters fill 66 bytes and the next one counts as 4, which would reach 70, so that
        // character moves whole to a second line.
        QTest::newRow("four-byte character is not split")
            << QString(33, QChar(0x4E2D)) + QString::fromUcs4(U"\U00020000") << QList<int>{66, 4};
        // CRLF, LF and CR each end one line. A final break adds no line, and a blank line between
        // two breaks stays as an empty line.
        QTest::newRow("breaks of every kind") << "a\r\nb\nc\rd" << QList<int>{1, 1, 1, 1};
        QTest::newRow("a final break adds no line") << "a\r\n" << QList<int>{1};
        QTest::newRow("blank lines kept") << "a\r\n\r\nb" << QList<int>{1, 0, 1};
        QTest::newRow("empty") << "" << QList<int>{};
    }
    void linesAreCutAt68Bytes()
    {
        QFETCH(QString, text);
        QTEST(byteLengths(splitMessageText(text, nullptr)), "bytes");
        // Nothing is lost or reordered by cutting.
        QString title;
        // Joining the lines gives back the text with only CR and LF removed, so cutting loses or
        // reorders nothing else.
        QCOMPARE(splitMessageText(text, &title).join(QString()),
                 QString(text).remove(u'\r').remove(u'\n'));
    }

    void ampersandFirstLineBecomesTheTitle()
    {
        // A first line starting with "&" becomes the title without its ampersand and is removed
        // from the lines; kind 0 colours it red.
        const MessageLayout l = computeMessageLayout("&数据库处理出错!\r\n没有返回的数据...", 0, 4,
                                                     "Orvane", metrics());
        QCOMPARE(l.title, QString("数据库处理出错!"));
        QCOMPARE(l.lines, QStringList{"没有返回的数据..."});
        QCOMPARE(l.titleColor, QColor(255, 0, 0));

        // Only the first line counts.
        const MessageLayout later = computeMessageLayout("x\r\n&y", 2, 4, "Orvane", metrics());
        // Without such a line, the title is the kind's word followed by the program name in
        // brackets, and an "&" on a later line stays in the text.
        QCOMPARE(later.title, QString("提示[Orvane]"));
        QCOMPARE(later.lines, (QStringList{"x", "&y"}));
    }

    void kindsSetTitleAndColour_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("color");
        // Kinds 4 to 6 repeat the titles and colours of kinds 0 to 2, and an unknown kind such as
        // 9 is treated as an error.
        const QColor teal(0, 128, 128), navy(0, 0, 128), red(255, 0, 0);
        QTest::newRow("0") << 0 << "错误[Orvane]" << red;
        QTest::newRow("1") << 1 << "警告[Orvane]" << navy;
        QTest::newRow("2") << 2 << "提示[Orvane]" << teal;
        QTest::newRow("3") << 3 << "帮助[Orvane]" << teal;
        QTest::newRow("4") << 4 << "错误[Orvane]" << red;
        QTest::newRow("5") << 5 << "警告[Orvane]" << navy;
        QTest::newRow("6") << 6 << "提示[Orvane]" << teal;
        QTest::newRow("other") << 9 << "错误[Orvane]" << red;
    }
    void kindsSetTitleAndColour()
    {
        QFETCH(int, kind);
        const MessageLayout l = computeMessageLayout("x", kind, 4, "Orvane", metrics());
        QTEST(l.title, "title");
        QTEST(l.titleColor, "color");
        // invertedColor subtracts each channel from 255, so (0, 0, 128) becomes (255, 255, 127).
        QCOMPARE(invertedColor(QColor(0, 0, 128)), QColor(255, 255, 127));
    }

    void buttonsPlacementCaptionsAndFocus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("visible"); // O, C, H in that order
        QTest::addColumn<QString>("okCaption");
        QTest::addColumn<QString>("cancelCaption");
        QTest::addColumn<int>("okLeft");
        QTest::addColumn<int>("cancelLeft");
        QTest::addColumn<int>("helpLeft");
        QTest::addColumn<MessageFocus>("focus");
        // W = 295 throughout: centre 147.
        QTest::newRow("error: one 明白") << 1 << 4 << "O"
                                         << "明白(&Y)"
                                         << "取消(&C)" << 105 << 105 << 105 << MessageFocus::None;
        // Two buttons sit at 42 and 167. Flags 8 and 16 change the captions to 是的 and 不是, and the
        // focus stays unset unless the kind selects Cancel, as kind 6 does.
        QTest::newRow("question 8+16") << 2 << 24 << "OC"
                                       << "是的(&Y)"
                                       << "不是(&C)" << 42 << 167 << 0 << MessageFocus::None;
        QTest::newRow("question default-no")
            << 6 << 24 << "OC"
            << "是的(&Y)"
            << "不是(&C)" << 42 << 167 << 0 << MessageFocus::Cancel;
        // The captions from flags 8 and 16 win over the 明白 caption from flag 4. With all five
        // flags set, only OK and Cancel show.
        QTest::newRow("later bits override captions")
            << 5 << 1 + 2 + 4 + 8 + 16 << "OC"
            << "是的(&Y)"
            << "不是(&C)" << 42 << 167 << 0 << MessageFocus::Cancel;
        QTest::newRow("ok and help") << 3 << 1 + 32 << "OH"
                                     << "确定(&Y)"
                                     << "取消(&C)" << 167 << 167 << 42 << MessageFocus::Help;
        QTest::newRow("cancel and help") << 4 << 2 + 32 << "CH"
                                         << "确定(&Y)"
                                         << "取消(&C)" << 167 << 167 << 42 << MessageFocus::Cancel;
        // Three buttons sit at 19, 105 and 191, with Help on the left; a single button is centred
        // at 105. Kind 3 focuses Help when Help is visible and has no focus when only flag 4 is
        // given.
        QTest::newRow("three") << 3 << 1 + 2 + 32 << "OCH"
                               << "确定(&Y)"
                               << "取消(&C)" << 105 << 191 << 19 << MessageFocus::Help;
        QTest::newRow("help kind without help button")
            << 3 << 4 << "O"
            << "明白(&Y)"
            << "取消(&C)" << 105 << 105 << 105 << MessageFocus::None;
        // With no flags, no button shows and the captions keep their defaults.
        QTest::newRow("none") << 2 << 0 << ""
                              << "确定(&Y)"
                              << "取消(&C)" << 0 << 0 << 0 << MessageFocus::None;
    }
    void buttonsPlacementCaptionsAndFocus()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(QString, visible);
        const MessageLayout l = computeMessageLayout("x", kind, buttons, "Orvane", metrics());
        QCOMPARE(l.width, 295);
        QCOMPARE(l.buttons.okVisible, visible.contains(u'O'));
        QCOMPARE(l.buttons.cancelVisible, visible.contains(u'C'));
        QCOMPARE(l.buttons.helpVisible, visible.contains(u'H'));
        QTEST(l.buttons.okCaption, "okCaption");
        QTEST(l.buttons.cancelCaption, "cancelCaption");
        // Positions are compared only for visible buttons; the table has placeholder values for
        // hidden ones.
        if (l.buttons.okVisible)
            QTEST(l.okLeft, "okLeft");
        if (l.buttons.cancelVisible)
            QTEST(l.cancelLeft, "cancelLeft");
        if (l.buttons.helpVisible)
            QTEST(l.helpLeft, "helpLeft");
        QTEST(l.focus, "focus");
    }

    void widthAndHeightRules()
    {
        // Base size for a short text: the title fits, the line fits.
        MessageLayout l = computeMessageLayout("短", 2, 4, "Orvane", metrics());
        // A one-line text keeps the base width of 295. The line height is 22 with a text height of
        // 14, and the form is two line heights plus 100 tall. lineY(0) is 11 and each line adds
        // 22, so lineY(2) is 55.
        QCOMPARE(l.width, 295);
        QCOMPARE(l.lineHeight, 22);
        QCOMPARE(l.height, 2 * 22 + 100);
        QCOMPARE(l.lineY(0), 11);
        QCOMPARE(l.lineY(2), 55);

        // A 68-byte line widens the form to its width + 96.
        l = computeMessageLayout(QString(34, QChar(0x4E2D)), 2, 4, "Orvane", metrics());
        // 68 bytes at 7 pixels each is 476, plus 96 gives 572.
        QCOMPARE(l.width, 68 * 7 + 96);

        // A long title widens it to the title's width + 40.
        l = computeMessageLayout("&" + QString(40, QChar(0x4E2D)) + "\r\nx", 0, 4, "Orvane",
                                 metrics());
        // 40 two-byte characters are 80 bytes at 8 pixels each, which is 640, plus 40 gives 680.
        QCOMPARE(l.width, 80 * 8 + 40);

        // More lines than the screen holds: screen height - 28.
        l = computeMessageLayout(QString("行\r\n").repeated(200), 2, 4, "Orvane", metrics(600));
        // 200 lines at 22 pixels each would not fit a 600-pixel screen, so the height stops at 572
        // while all 200 lines are kept.
        QCOMPARE(l.height, 600 - 28);
        QCOMPARE(l.lines.size(), 200);
    }
};

// Runs without a GUI application; nothing here creates a widget.
QTEST_GUILESS_MAIN(TestMessageLayout)
#include "tst_message_layout.moc"
