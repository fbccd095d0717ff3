// The demo of 3,000 students through a term's marks: teacher 102001 types one class in each mark
// window with the keyboard, the office loads everyone else's marks from exported sheets with
// orvane-admin term marks, and the term results, computed here as a query of their own, find
// exactly one result per attendance row with the marks that were typed.

#include "core/config.h"
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "marks/attendance_marks_window.h"
#include "marks/daily_marks_window.h"
#include "support/admin_process.h"
#include "support/app_driver.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_environment.h"
#include "window_kit/item_pickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <map>

namespace {
const QString kTerm = QStringLiteral("202609");

// The basic-course condition of the term results: a missing grade mark counts as basic.
QString basic(const char* alias)
{
    return QStringLiteral("COALESCE(%1.NJBZ,'') NOT IN ('C','X','B')").arg(QLatin1String(alias));
}

// The term results of 202609 for the basic courses as a director sees them (every teacher),
// from their definitions: one row per attendance row whose student has a basic daily row of the
// term; the daily sum, the fitness score and the attendance score each cut to a whole number
// toward zero (the stored products carry binary noise, 90 x 0.7 = 62.99999999999999, so it is
// taken out before the cut). Students with a fitness row of the term, united with those without.
QString termResultsSql()
{
    const QString daily =
        QStringLiteral("(SELECT XH, SUM(DF) AS S FROM RCCJB R WHERE R.XQ = 202609 AND %1 "
                       "GROUP BY XH) D")
            .arg(basic("R"));
    const QString rcdf = QStringLiteral("trunc(round(COALESCE(D.S, 0), 6))");
    const QString cqdf = QStringLiteral("trunc(round(COALESCE(A.DF, 0), 6))");
    const QString common = QStringLiteral("A.XSXM, A.XB, A.JSID, A.XZBMC, %1 AS RCDF, ").arg(rcdf);
    const QString tail =
        QStringLiteral(", A.XQ, A.XN, B.XY, B.X, B.ZY, B.NJ, B.BJ, B.MZ FROM BXCQCJB A "
                       "JOIN XSB B ON B.ID = A.XH JOIN %1 ON D.XH = A.XH ")
            .arg(daily);
    const QString where = QStringLiteral("WHERE A.XQ = 202609 AND %1").arg(basic("A"));
    return QStringLiteral("SELECT A.XH, ") + common + QStringLiteral("C.TBDF AS TBDF, ") + cqdf +
           QStringLiteral(" AS CQDF, %1 + trunc(C.TBDF) + %2 AS ZF").arg(rcdf, cqdf) + tail +
           QStringLiteral("JOIN CJB C ON C.XH = A.XH AND C.XQ = 202609 ") + where +
           QStringLiteral(" UNION SELECT A.XH, ") + common + QStringLiteral("0 AS TBDF, ") + cqdf +
           QStringLiteral(" AS CQDF, %1 + %2 AS ZF").arg(rcdf, cqdf) + tail + where +
           QStringLiteral(
               " AND NOT EXISTS (SELECT 1 FROM CJB C WHERE C.XH = A.XH AND C.XQ = 202609)");
}

// The leading rows of the query that belong to the first row's PE class.
int firstClassRows(const Dataset& rows)
{
    const int name = rows.fieldIndex(u"XZBMC");
    int n = 0;
    while (n < rows.rowCount() && rows.value(n, name) == rows.value(0, name))
        ++n;
    return n;
}

struct TypedDaily
{
    double mark;
    int lbid;
    QString njbz;
};
} // namespace

class TestMarksFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedAndLoadedMarksMakeTheTermResults()
    {
        QElapsedTimer clock;
        clock.start();
        TestEnvironment env;
        const AdminRun demo =
            runAdmin({"demo", "--dir", env.programFolder(), "--students", "3000"});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        setProgramFolder(env.programFolder());
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TFDM dm;
        QVERIFY(dm.create());
        std::unique_ptr<TFmain> main = startAs(ui, dm, "102001|王建国", "wang2026");
        QVERIFY(main && main->isActiveWindow());
        QSqlQuery q(dm.DBConn());
        std::map<int, double> weight; // BZB
        QVERIFY(q.exec("SELECT ID, BZ FROM BZB"));
        while (q.next())
            weight[q.value(0).toInt()] = q.value(1).toDouble();

        // 日常成绩管理: his first class (two basic courses a student) typed down and confirmed.
        auto* daily = openFromMenu<TFrccjgl>(*main, "N11");
        QVERIFY(daily);
        QCOMPARE(QApplication::focusWidget(), daily->RXQ);
        QTest::keyClicks(daily->RXQ, kTerm);
        QTest::mouseClick(daily->BTAdd0, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        Dataset& rc = *daily->QP;
        QVERIFY(rc.rowCount() > 600);
        const int dailyTyped = firstClassRows(rc);
        QCOMPARE(dailyTyped, 60);
        const QString dailyClass = rc.value(0, rc.fieldIndex(u"XZBMC")).toString();
        QStringList marks;
        for (int i = 0; i < dailyTyped; ++i)
            marks << (i == 7 ? QString("77.5") : QString::number(41 + (i * 37) % 60));
        QTest::mouseClick(daily->BTMod0, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), daily->DBG->view());
        QVERIFY(typeDownTheColumn(daily->DBG, marks));
        QCOMPARE(daily->DBG->currentDatasetRow(), dailyTyped);
        QTest::mouseClick(daily->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!daily->isEditing());
        std::map<QString, TypedDaily> typedDaily;   // by key
        std::map<QString, QStringList> dailyKeysOf; // student -> his typed rows
        for (int r = 0; r < dailyTyped; ++r) {
            const QString id = rc.value(r, rc.fieldIndex(u"ID")).toString();
            typedDaily[id] = {marks[r].toDouble(), rc.value(r, rc.fieldIndex(u"LBID")).toInt(),
                              rc.value(r, rc.fieldIndex(u"NJBZ")).toString()};
            dailyKeysOf[rc.value(r, rc.fieldIndex(u"XH")).toString()] << id;
        }
        QCOMPARE(int(dailyKeysOf.size()), 30);
        QTest::mouseClick(daily->SpeedButton8, Qt::LeftButton);

        // 表现出勤成绩管理: the same class's marks typed down, one row's deductions picked.
        auto* attendance = openFromMenu<TFbxcqgl>(*main, "N51");
        QVERIFY(attendance);
        QTest::keyClicks(attendance->RXQ, kTerm);
        QTest::keyClick(attendance->RXQ, Qt::Key_Return);
        Dataset& cq = *attendance->QP;
        const int attendanceTyped = firstClassRows(cq);
        QCOMPARE(attendanceTyped, 30);
        QCOMPARE(cq.value(0, cq.fieldIndex(u"XZBMC")).toString(), dailyClass);
        QStringList attendanceMarks;
        for (int i = 0; i < attendanceTyped; ++i)
            attendanceMarks << QString::number(100 - (i * 7) % 31);
        QTest::mouseClick(attendance->BTMod0, Qt::LeftButton);
        QVERIFY(typeDownTheColumn(attendance->DBG, attendanceMarks));
        const int picked = 4;
        ui.onDialog([](QDialog& d) {
            auto* picker = qobject_cast<TFSeljf*>(&d);
            if (!picker)
                return 0;
            d.show();
            for (QCheckBox* c : picker->deductions()) {
                if (c->text().contains("迟到早退") || c->text().contains("不服从安排"))
                    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2));
            }
            QTest::mouseClick(picker->BOK, Qt::LeftButton);
            return d.result();
        });
        QTreeView* view = attendance->DBG->view();
        const QModelIndex jf = gridCell(attendance->DBG, picked, "JF");
        view->scrollTo(jf);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(jf).center());
        if (!gridEditor(attendance->DBG))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(jf).center());
        QWidget* jfEditor = gridEditor(attendance->DBG);
        QVERIFY(jfEditor);
        const QList<QToolButton*> buttons = jfEditor->findChildren<QToolButton*>();
        QVERIFY(!buttons.isEmpty());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QTest::keyClick(gridEditor(attendance->DBG), Qt::Key_Return);
        if (QWidget* next = gridEditor(attendance->DBG))
            QTest::keyClick(next, Qt::Key_Escape);
        QCOMPARE(cq.value(picked, cq.fieldIndex(u"JF")).toDouble(), 5.0);
        QTest::mouseClick(attendance->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QVERIFY(!attendance->isEditing());
        const QString pickedId = cq.value(picked, cq.fieldIndex(u"ID")).toString();
        const double attendanceWeight = cq.value(0, cq.fieldIndex(u"BZ")).toDouble();
        std::map<QString, double> typedAttendance;  // by key: CJ - JF
        std::map<QString, QString> attendanceKeyOf; // student -> his row
        for (int r = 0; r < attendanceTyped; ++r) {
            const QString id = cq.value(r, cq.fieldIndex(u"ID")).toString();
            typedAttendance[id] = attendanceMarks[r].toDouble() - (r == picked ? 5 : 0);
            attendanceKeyOf[cq.value(r, cq.fieldIndex(u"XH")).toString()] = id;
        }
        main->close();

        // What was typed is stored as the mark times its weight.
        for (const auto& [id, typed] : typedDaily) {
            QVERIFY(q.exec("SELECT CJ, DF FROM RCCJB WHERE ID = '" + id + "'") && q.next());
            QCOMPARE(q.value(0).toDouble(), typed.mark);
            QCOMPARE(q.value(1).toDouble(),
                     typed.njbz == "34" ? 0.0 : typed.mark * weight.at(typed.lbid));
        }
        for (const auto& [id, net] : typedAttendance) {
            QVERIFY(q.exec("SELECT CJ - COALESCE(JF, 0), DF, BZ, JJFNR FROM BXCQCJB WHERE ID = '" +
                           id + "'") &&
                    q.next());
            QCOMPARE(q.value(0).toDouble(), net);
            QCOMPARE(q.value(1).toDouble(), net * q.value(2).toDouble());
            // The two items ticked in the picker, kept with the row.
            QCOMPARE(q.value(3).toString().count(';'), id == pickedId ? 2 : 0);
        }

        // The office exports both tables, fills in everybody else's marks and loads the sheets.
        const auto fill = [&](const QString& table, const auto& typed, const auto& mark,
                              int* placeholders) -> QString {
            const QString exported = env.path(table + ".xlsx");
            q.finish(); // an open read would hold the other process's writes off
            const AdminRun e = runAdmin(
                {"export", "--dir", env.programFolder(), "--table", table, "--out", exported});
            if (e.exitCode != 0)
                return QString();
            QString error;
            std::optional<Sheet> sheet = readWorkbook(exported, QString(), &error);
            if (!sheet)
                return QString();
            const int id = int(sheet->header.indexOf("ID"));
            const int course = int(sheet->header.indexOf("KCMC"));
            QList<QVariantList> rows;
            for (QVariantList row : sheet->rows) {
                if (typed.count(row[id].toString()))
                    continue;
                mark(row, sheet->header, int(rows.size()));
                if (course >= 0 && (row[course] == "体标测验" || row[course] == "出勤与表现"))
                    ++*placeholders;
                rows << row;
            }
            const QString filled = env.path(table + "-filled.xlsx");
            return writeXlsx(filled, table, sheet->header, rows, &error) ? filled : QString();
        };
        int dailyPlaceholders = 0;
        const QString dailySheet = fill(
            "RCCJB", typedDaily,
            [](QVariantList& row, const QStringList& header, int n) {
                row[header.indexOf("CJ")] = double(50 + (n * 13) % 51);
            },
            &dailyPlaceholders);
        QVERIFY(!dailySheet.isEmpty());
        int noPlaceholders = 0;
        const QString attendanceSheet = fill(
            "BXCQCJB", typedAttendance,
            [](QVariantList& row, const QStringList& header, int n) {
                row[header.indexOf("CJ")] = double(60 + (n * 11) % 40);
                row[header.indexOf("JF")] = n % 5 ? QVariant() : QVariant(double(1 + n % 3));
            },
            &noPlaceholders);
        QVERIFY(!attendanceSheet.isEmpty());
        QVERIFY(dailyPlaceholders > 0);

        q.exec("SELECT COUNT(*) FROM RCCJB WHERE XQ = 202609");
        QVERIFY(q.next());
        const int dailyRows = q.value(0).toInt();
        q.exec("SELECT COUNT(*) FROM BXCQCJB WHERE XQ = 202609");
        QVERIFY(q.next());
        const int attendanceRows = q.value(0).toInt();
        q.finish();
        AdminRun load = runAdmin({"term", "marks", "--dir", env.programFolder(), "--term", kTerm,
                                  "--daily", dailySheet});
        QVERIFY2(load.exitCode == 0, qPrintable(load.err));
        QCOMPARE(load.err, QString());
        QCOMPARE(load.out.trimmed(),
                 QString("marks term=202609 table=RCCJB changed=%1 unchanged=0 placeholders=%2")
                     .arg(dailyRows - dailyTyped)
                     .arg(dailyPlaceholders));
        load = runAdmin({"term", "marks", "--dir", env.programFolder(), "--term", kTerm,
                         "--attendance", attendanceSheet});
        QVERIFY2(load.exitCode == 0, qPrintable(load.err));
        QCOMPARE(load.out.trimmed(),
                 QString("marks term=202609 table=BXCQCJB changed=%1 unchanged=0 placeholders=0")
                     .arg(attendanceRows - attendanceTyped));

        // Every row of the term marked, nothing twice, no attendance row without daily rows.
        q.finish();
        const AdminRun counts =
            runAdmin({"term", "counts", "--dir", env.programFolder(), "--term", kTerm});
        QVERIFY2(counts.exitCode == 0, qPrintable(counts.err));
        const QStringList lines = counts.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(q.exec("SELECT SUM(DF) FROM RCCJB WHERE XQ = 202609") && q.next());
        QCOMPARE(lines[3], QString("daily rows=%1 marked=%1 duplicates=0 df_sum=%2")
                               .arg(dailyRows)
                               .arg(q.value(0).toDouble(), 0, 'f', 2));
        QVERIFY2(
            lines[4].startsWith(
                QString("attendance rows=%1 duplicates=0 without_daily=0").arg(attendanceRows)),
            qPrintable(lines[4]));

        // The typed marks were left alone by the load.
        for (const auto& [id, typed] : typedDaily) {
            QVERIFY(q.exec("SELECT CJ FROM RCCJB WHERE ID = '" + id + "'") && q.next());
            QCOMPARE(q.value(0).toDouble(), typed.mark);
        }

        // The term results: one per basic attendance row, the typed class's as typed.
        QVERIFY2(q.exec(termResultsSql()), qPrintable(q.lastError().text()));
        QStringList results;
        std::map<QString, std::tuple<int, int, double, int>> ofTyped; // RCDF, CQDF, TBDF, ZF
        while (q.next()) {
            results << q.value(0).toString() + '|' + q.value(3).toString() + '|' +
                           q.value(4).toString();
            if (attendanceKeyOf.count(q.value(0).toString()))
                ofTyped[q.value(0).toString()] = {q.value(5).toInt(), q.value(7).toInt(),
                                                  q.value(6).toDouble(), q.value(8).toInt()};
        }
        QVERIFY(
            q.exec("SELECT XH, JSID, XZBMC FROM BXCQCJB A WHERE XQ = 202609 AND " + basic("A")));
        QStringList basicRows;
        while (q.next())
            basicRows << q.value(0).toString() + '|' + q.value(1).toString() + '|' +
                             q.value(2).toString();
        QVERIFY(basicRows.size() > 1000);
        results.sort();
        basicRows.sort();
        QCOMPARE(results.size(), basicRows.size());
        QCOMPARE(results, basicRows);

        // Whole points counted in thousandths (marks in tenths, weights in hundredths), apart
        // from the doubles the database adds up.
        QCOMPARE(int(ofTyped.size()), 30);
        for (const auto& [student, result] : ofTyped) {
            const auto& [rcdf, cqdf, tbdf, zf] = result;
            int thousandths = 0;
            for (const QString& id : dailyKeysOf.at(student)) {
                const TypedDaily& t = typedDaily.at(id);
                thousandths += qRound(t.mark * 10) * qRound(weight.at(t.lbid) * 100);
            }
            QCOMPARE(rcdf, thousandths / 1000);
            const int net = qRound(typedAttendance.at(attendanceKeyOf.at(student)));
            QCOMPARE(cqdf, net * qRound(attendanceWeight * 100) / 100);
            QCOMPARE(zf, rcdf + int(tbdf) + cqdf);
        }
        qInfo("%lld term results, %d placeholder rows loaded; took %lld ms", qint64(results.size()),
              dailyPlaceholders, qint64(clock.elapsed()));
    }
};

QTEST_MAIN(TestMarksFlow)
#include "tst_marks_flow.moc"
