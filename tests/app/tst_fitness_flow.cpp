// The demo through a fitness test: teacher 102001 types one PE class in 体标测验成绩管理 with the
// keyboard alone, then 体标测验成绩查询统计 and `orvane-admin stats fitness` show the same rows
// and figures, with the values that were typed.
#include "app/login.h"
#include "app/startup.h"
#include "core/config.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/fitness_stats.h"
#include "fitness/score_entry_window.h"
#include "grid/data_grid.h"
#include "grid/rating_pie.h"
#include "shell/about_window.h"
#include "shell/main_window.h"
#include "stats/filter_panel.h"
#include "stats/fitness_stats_window.h"
#include "support/admin_process.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Triggers the named menu action and returns the widget of the MDI subwindow that is active
// afterwards, cast to W. It returns null when the action is missing or disabled, or when the
// active subwindow holds another type. This relies on trigger() opening and activating the window
// before it returns.
template <typename W>
W* openFromMenu(TFmain& main, const char* action)
{
    QAction* a = main.menuAction(QString::fromLatin1(action));
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    QMdiSubWindow* sub = main.mdiArea()->activeSubWindow();
    return sub ? qobject_cast<W*>(sub->widget()) : nullptr;
}

// What is typed into each entry box for student i (all within the standard's limits).
QString valueFor(const QString& box, int i)
{
    // The table is static, so it is built once. Each lambda turns a student's index into the text
    // typed into that box. For example, ESG at i = 10 gives 1.58 + (10 % 9) * 0.03 = 1.61, so
    // "1.61" is typed, and EFHL at i = 3 gives 2600 + 111 = "2711".
    static const QHash<QString, std::function<QString(int)>> values = {
        {"ESG", [](int i) { return QString::number(1.58 + (i % 9) * 0.03, 'f', 2); }},
        {"ETZ", [](int i) { return QString::number(48 + (i * 7) % 30); }},
        {"EFHL", [](int i) { return QString::number(2600 + (i * 37) % 4000); }}, // one each
        {"EQQ", [](int i) { return QString::number(2 + (i * 5) % 20) + ".5"; }},
        {"EYT", [](int i) { return QString::number(3 + (i * 3) % 20); }},
        {"EYW", [](int i) { return QString::number(22 + (i * 4) % 35); }},
        {"ETY", [](int i) { return QString::number(170 + (i * 9) % 90); }},
        {"EWS", [](int i) { return QString::number(7.1 + (i % 8) * 0.3, 'f', 1); }},
        {"EQM",
         [](int i) {
             // The value cycles through four fixed times by i % 4, so i = 5 types "3.50".
             return QStringList{"3.35", "3.50", "4.05", "3.58"}[i % 4];
         }},
        {"EBB",
         [](int i) {
             return QStringList{"3.30", "3.45", "4.02", "3.51"}[i % 4];
         }},
    };
    const auto it = values.constFind(box);
    // Any box not in the table, looked up by its object name, is given "10" so the focus walk
    // never meets a box without a value.
    return it == values.cend() ? QStringLiteral("10") : it.value()(i);
}

QStringList lines(const QString& text)
{
    // SkipEmptyParts drops the empty piece after the final newline, so only real output lines are
    // compared with the window's lines.
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestFitnessFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The test follows one class from keyboard entry, through the statistics window, to the
    // command line and the printed cards. Each stage compares against the values recorded while
    // typing.
    void typedClassInTheStatistics()
    {
        TestEnvironment env;
        // This builds a fresh program folder with 300 demo students, and the error text is shown
        // if the build fails.
        const AdminRun demo = runAdmin({"demo", "--dir", env.programFolder(), "--students", "300"});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        setProgramFolder(env.programFolder());
        qputenv("ORVANE_REPORT_FONTS", "fallback");
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        ui.previewFolder = env.root();
        TFDM dm;
        QVERIFY(dm.create());
        // The handler answers every dialog the start-up raises. It accepts the about box with 1
        // and fills in and confirms the login. It returns the login's own result so a refused
        // password still fails, and it returns 0 for anything else.
        ui.onDialog([](QDialog& dialog) {
            if (qobject_cast<TFabout*>(&dialog))
                return 1;
            auto* login = qobject_cast<TFWstart*>(&dialog);
            if (!login)
                return 0;
            login->ComboBox1->setEditText("102001|王建国");
            login->Edit1->setText("wang2026");
            login->Bok->click();
            return login->result();
        });
        std::unique_ptr<TFmain> main = StartOrvane(dm);
        QVERIFY(main);
        main->resize(1400, 850);
        main->show();
        main->activateWindow();
        // Key clicks below go to the focus widget, so the main window must be active first.
        QVERIFY(QTest::qWaitForWindowActive(main.get()));

        // 体标测验成绩管理: all his rows of the year, every row typed box by box with Enter.
        auto* scores = openFromMenu<TFtbcjgl>(*main, "N12");
        QVERIFY(scores);
        scores->RXQ->setFocus();
        QTest::keyClicks(scores->RXQ, "2027");
        QTest::mouseClick(scores->BQuery, Qt::LeftButton);
        Dataset& cj = *scores->QXZB;
        // The number of rows the query returned is the count every later check measures against:
        // statistics rows, chart total, pages and print jobs.
        const int typed = cj.rowCount();
        QVERIFY(typed >= 10);
        QTest::mouseClick(scores->BTMod0, Qt::LeftButton);
        scores->ESG->setFocus();
        QHash<QString, QString> heightOf; // student -> typed height
        for (int i = 0; i < typed; ++i) {
            // Each row must start with the dataset positioned on it. This proves that Enter on the
            // previous row's last box moved to the next row.
            QCOMPARE(cj.currentRow(), i);
            // The height is recorded under the trimmed student number, so the statistics grid can
            // be matched by its XH cell later.
            heightOf.insert(cj.value(i, cj.fieldIndex(u"XH")).toString().trimmed(),
                            valueFor("ESG", i));
            // The focus walks the boxes of the student's items, then on to the next row.
            for (int step = 0; step < 20 && cj.currentRow() == i; ++step) {
                QWidget* box = QApplication::focusWidget();
                QVERIFY(box);
                QTest::keyClicks(box, valueFor(box->objectName(), i));
                QTest::keyClick(box, Qt::Key_Return);
            }
            // Any message box here would mean a typed value was refused, so its text is shown in
            // the failure.
            QVERIFY2(ui.messageTexts().isEmpty(), qPrintable(ui.messageTexts().join('|')));
            // After the last row there is no following row to move to, so the position is not
            // checked.
            if (i + 1 < typed)
                QCOMPARE(cj.currentRow(), i + 1);
        }
        QTest::mouseClick(scores->BOK, Qt::LeftButton);
        QVERIFY(!cj.hasPendingChanges());
        QTest::mouseClick(scores->SpeedButton8, Qt::LeftButton);

        // 体标测验成绩查询统计: his rows of the year, queried.
        auto* stats = openFromMenu<TFQtbcj>(*main, "N20");
        QVERIFY(stats);
        QLineEdit* year = stats->Filter->lineEdit("XN");
        year->setFocus();
        QTest::keyClicks(year, "2027");
        // After Tab, the class list must hold more than one entry before the query runs.
        QTest::keyClick(year, Qt::Key_Tab); // leaving 学年 lists his classes and the term
        QVERIFY(stats->Filter->comboBox("XZB")->count() > 1);
        // The term box that leaving 学年 filled in is emptied before querying.
        stats->Filter->lineEdit("XQ")->clear();
        // Old messages are cleared so found() and later message counts see only this query.
        ui.clear();
        QTest::mouseClick(stats->BTAdd0, Qt::LeftButton);
        QVERIFY(stats->found());
        QCOMPARE(stats->QP->rowCount(), typed);
        QStringList windowLines;
        for (int r = 0; r < stats->QP->rowCount(); ++r) {
            // FitnessRowLine renders each row in the same text form the command line prints, so
            // the two sides can be compared as plain strings.
            windowLines << FitnessRowLine(*stats->QP, r);
            const QString xh = stats->DBG->cellText(r, "XH");
            // Heights are compared as doubles, so the grid's formatting of "1.61" does not matter.
            QCOMPARE(stats->DBG->cellText(r, "SG").toDouble(), heightOf.value(xh).toDouble());
            QVERIFY(stats->DBG->cellText(r, "ZF").toDouble() > 0);
            QVERIFY(!stats->DBG->cellText(r, "DJ").isEmpty());
        }
        windowLines << FitnessFiguresLines(stats->figures());
        windowLines << FitnessTableLines(RatingCrossTable::of(stats->figures().tableCells()));
        QCOMPARE(stats->figures().SCRS, typed);
        QCOMPARE(stats->charts[kOverallChartTab]->total(), typed);

        // The command line gives the same rows and figures.
        const AdminRun cli = runAdmin(
            {"stats", "fitness", "--dir", env.programFolder(), "--oper", "102001", "--xn", "2027"});
        QCOMPARE(cli.exitCode, 0);
        QStringList cliLines;
        // The count= lines are dropped because the window lines have no counterpart for them.
        for (const QString& line : lines(cli.out)) {
            if (!line.startsWith("count="))
                cliLines << line;
        }
        QCOMPARE(cliLines, windowLines);

        // His cards of grade 2026, printed directly in jobs of 50: the typed values on them.
        stats->Filter->lineEdit("NJ")->setText("2026");
        ui.clear();
        // The printed list is emptied so only the card jobs of this click are counted.
        ui.printed.clear();
        QTest::mouseClick(stats->PCard, Qt::LeftButton);
        QString cards;
        int pages = 0;
        for (const PrintedDocument& job : std::as_const(ui.printed)) {
            QCOMPARE(job.kind, "direct");
            pages += job.pages;
            QProcess pdf;
            // pdftotext writes each job's text with its layout to standard output, and the texts
            // of all jobs are concatenated.
            pdf.start("pdftotext", {"-layout", job.path, "-"});
            QVERIFY(pdf.waitForFinished(60000));
            cards += QString::fromUtf8(pdf.readAllStandardOutput());
        }
        // Worked example with typed = 120: there are 120 pages, (120 + 49) / 50 = 3 jobs, and (120
        // - 1) / 50 = 2 pause prompts, one between consecutive jobs. With typed = 50 there is one
        // job and no pause.
        QCOMPARE(pages, typed);
        QCOMPARE(ui.printed.size(), (typed + 49) / 50);
        QCOMPARE(ui.messageTexts().filter("暂停打印").size(), (typed - 1) / 50);
        for (int i = 0; i < typed; ++i)
            QVERIFY2(cards.contains(valueFor("EFHL", i)), qPrintable(valueFor("EFHL", i)));
        for (const QString& xh : heightOf.keys())
            QVERIFY2(cards.contains(xh), qPrintable(xh));
    }
};

QTEST_MAIN(TestFitnessFlow)
#include "tst_fitness_flow.moc"
