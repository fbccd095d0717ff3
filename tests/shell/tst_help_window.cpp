/*
 * Exercises the help window and its helpers against real help pages copied into a test program
 * folder. TFHelp opens on index.html, follows links by keyboard, keeps back and forward history,
 * and reports a missing help folder inside its browser. showPage reuses one window per owner
 * widget. The Qt translation helpers are checked by building a non-native save dialog and looking
 * for Latin letters in its captions. DefaultPdfName is checked on a document that supplies only a
 * title. setProgramFolder is called before any window is made, because the pages are read from the
 * help folder under it.
 */
#include "core/config.h"
#include "core/report_document.h"
#include "shell/dialog_interaction.h"
#include "shell/help_window.h"
#include "shell/qt_translations.h"
#include "support/test_environment.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPageLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {
// Copies every .html page from the help folder fixed at build time into the target folder. It
// returns false when a copy fails, or when there are no pages, so an empty source cannot pass.
// QFile::copy does not overwrite, so the target must not already hold the pages.
bool copyHelp(const QString& to)
{
    QDir().mkpath(to);
    const QDir from(QStringLiteral(ORVANE_HELP_DIR));
    const QStringList pages = from.entryList({QStringLiteral("*.html")}, QDir::Files);
    for (const QString& page : pages) {
        if (!QFile::copy(from.filePath(page), QDir(to).filePath(page)))
            return false;
    }
    return !pages.isEmpty();
}

// Only ASCII letters count; Chinese text and punctuation pass.
bool hasLatinLetter(const QString& text)
{
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    }
    return false;
}

// A document that only has a title.
struct TitledDocument : ReportDocument
{
    // DefaultPdfName uses only this title; the layout, painting and PDF writing are stubs.
    QString title;
    QPageLayout pageLayout() const override { return {}; }
    int paint(QPagedPaintDevice&) const override { return 0; }
    int writePdf(const QString&) const override { return -1; }
    QString documentTitle() const override { return title; }
};
} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAndLinks()
    {
        TestEnvironment env;
        setProgramFolder(env.programFolder());
        QVERIFY(copyHelp(env.programFolder() + "help"));

        TFHelp help;
        help.show();
        // The window opens on index.html with no history, so Back starts disabled.
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QCOMPARE(help.Browser->source().fileName(), QString("index.html"));
        QVERIFY(help.Browser->toPlainText().contains("目录"));
        QVERIFY(!help.BBack->isEnabled());

        // Every link of the contents leads to a page that exists and has text.
        const QStringList pages = {"login.html", "term.html", "scores.html", "backup.html",
                                   "files.html"};
        for (const QString& page : pages) {
            QVERIFY2(help.Browser->toHtml().contains("href=\"" + page + "\""), qPrintable(page));
            QVERIFY(QFile::exists(env.programFolder() + "help/" + page));
        }

        // Following the first link by keyboard, as a user without a mouse would.
        help.Browser->setFocus();
        // Tab moves the focus to the first link of the contents and Return follows it.
        // QTRY_COMPARE retries because the page may change after the key event returns.
        QTest::keyClick(help.Browser, Qt::Key_Tab);
        QTest::keyClick(help.Browser, Qt::Key_Return);
        QTRY_COMPARE(help.Browser->source().fileName(), QString("login.html"));
        QVERIFY(help.Browser->toPlainText().contains("超级口令"));
        // The window title follows the page shown.
        QVERIFY(help.windowTitle().contains("登录"));
        QVERIFY(help.BBack->isEnabled());
        QTest::mouseClick(help.BBack, Qt::LeftButton);
        QTRY_COMPARE(help.Browser->source().fileName(), QString("index.html"));
        QTest::mouseClick(help.BForward, Qt::LeftButton);
        QTRY_COMPARE(help.Browser->source().fileName(), QString("login.html"));
        QTest::mouseClick(help.BHome, Qt::LeftButton);
        QTRY_COMPARE(help.Browser->source().fileName(), QString("index.html"));

        // A missing help folder says so in the window instead of showing nothing.
        QDir(env.programFolder() + "help").removeRecursively();
        // This window is built after the folder is removed and is given a start page. Its browser
        // text reports the failure and names that page.
        TFHelp missing(QStringLiteral("scores.html"));
        QVERIFY(missing.Browser->toPlainText().contains("找不到帮助文件"));
        QVERIFY(missing.Browser->toPlainText().contains("scores.html"));
    }

    void oneHelpWindowPerOwner()
    {
        TestEnvironment env;
        setProgramFolder(env.programFolder());
        QVERIFY(copyHelp(env.programFolder() + "help"));
        QWidget owner;
        TFHelp* first = TFHelp::showPage(&owner);
        TFHelp* second = TFHelp::showPage(&owner, "backup.html");
        // The second call returns the same window and moves it to the page given; the owner is its
        // parent.
        QCOMPARE(first, second);
        QCOMPARE(second->Browser->source().fileName(), QString("backup.html"));
        QVERIFY(second->isVisible());
        QCOMPARE(second->parentWidget(), &owner);
    }

    void qtDialogsSpeakChinese()
    {
        // Only Taiwan gets zh_TW here; both the United States English locale and the China Chinese
        // locale give zh_CN.
        QCOMPARE(QtTranslationLocaleName(QLocale(QLocale::English, QLocale::UnitedStates)),
                 QString("zh_CN"));
        QCOMPARE(QtTranslationLocaleName(QLocale(QLocale::Chinese, QLocale::China)),
                 QString("zh_CN"));
        QCOMPARE(QtTranslationLocaleName(QLocale(QLocale::Chinese, QLocale::Taiwan)),
                 QString("zh_TW"));

        QVERIFY(InstallQtTranslations(*QCoreApplication::instance(),
                                      QLocale(QLocale::English, QLocale::UnitedStates)));
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        // The non-native dialog is built from Qt widgets, so its QDialogButtonBox can be found as
        // a child and its captions read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        const QList<QAbstractButton*> buttons = box->buttons();
        QVERIFY(!buttons.isEmpty());
        // Chinese captions keep their Latin mnemonic in brackets: "保存(&S)".
        static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
        for (const QAbstractButton* b : buttons)
            QVERIFY2(!hasLatinLetter(b->text().remove(mnemonic)), qPrintable(b->text()));
        QVERIFY(!hasLatinLetter(dialog.labelText(QFileDialog::LookIn)));
    }

    void pdfNameFromTheWindowTitle()
    {
        TitledDocument document;
        // An empty title gives the default name. Any other title becomes the file name, with
        // ".pdf" appended.
        QCOMPARE(DefaultPdfName(document), QString("打印.pdf"));
        document.title = "学生体标测验成绩表_2027_王建国";
        QCOMPARE(DefaultPdfName(document), QString("学生体标测验成绩表_2027_王建国.pdf"));
        document.title = " 班级/名册: A? ";
        // Outer spaces are trimmed and inner spaces kept, while "/", ":" and "?" each become "_",
        // so " 班级/名册: A? " becomes "班级_名册_ A_".
        QCOMPARE(DefaultPdfName(document), QString("班级_名册_ A_.pdf"));
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_help_window.moc"
