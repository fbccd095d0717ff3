// 增加 in a standard grid window as a user drives it: a header click has sorted the rows, the
// new row's key and copied fields must still follow the row with the largest key.

#include "data/data_module.h"
#include "data/dataset.h"
#include "fitness/standard_windows.h"
#include "platform/data_grid.h"
#include "refdata/std_grid_window.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
int columnCaptioned(QTreeView* view, const QString& caption)
{
    const QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

void clickHeader(DataGrid* grid, const QString& caption)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QVERIFY2(column >= 0, qPrintable(caption));
    QHeaderView* header = view->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The texts of one column, top to bottom, as the grid shows them.
QStringList shownColumn(DataGrid* grid, const QString& caption)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QStringList texts;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        texts << view->model()->index(r, column).data().toString();
    return texts;
}

// Types text as key presses (QTest::keyClicks takes Latin-1 only).
void type(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Clicks a cell of the grid's last row, types into the editor that opens and commits with Enter.
void typeIntoLastRow(DataGrid* grid, const QString& caption, const QString& text)
{
    QTreeView* view = grid->view();
    const int column = columnCaptioned(view, caption);
    QVERIFY2(column >= 0, qPrintable(caption));
    const QModelIndex cell = view->model()->index(view->model()->rowCount() - 1, column);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QWidget* editor = view->indexWidget(view->currentIndex());
    while (editor && editor->focusProxy())
        editor = editor->focusProxy();
    QVERIFY2(editor, "no cell editor opened");
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    type(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits an Enter through its event queue, as it runs between two user actions.
    QCoreApplication::processEvents();
}

QString rowOf(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.dm().DBConn());
    if (!q.exec(sql))
        return q.lastError().text();
    if (!q.next())
        return QStringLiteral("(no row)");
    QStringList cells;
    for (int c = 0; c < 4; ++c)
        cells << q.value(c).toString();
    return cells.join(u'|');
}
} // namespace

class TestGridKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addAfterAHeaderSort_data() { TestDatabase::addEngineRows(); }
    void addAfterAHeaderSort()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        QVERIFY2(q.exec("INSERT INTO TZJKB (ID, NJBZ, XB, XM, GL, FZ) VALUES "
                        "(202010, '34', '女', '800米跑', '10', 100), "
                        "(202003, '12', '男', '立定跳远', '08', 100), "
                        "(202004, '12', '男', '50米跑', '05', 100)"),
                 qPrintable(q.lastError().text()));

        std::unique_ptr<TFStdGrid> w(makeScoringStandardWindow(db.dm()));
        w->resize(1000, 500);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // By item name the row with the largest key is no longer last.
        clickHeader(w->DBG, "项目");
        QCOMPARE(shownColumn(w->DBG, "项目"), (QStringList{"50米跑", "800米跑", "立定跳远"}));

        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        typeIntoLastRow(w->DBG, "分值", "95");
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(ui.messageTexts(), QStringList());
        QCOMPARE(rowOf(db, "SELECT XB, XM, GL, FZ FROM TZJKB WHERE ID = 202011"),
                 QString("女|800米跑|10|95"));
        QCOMPARE(rowOf(db, "SELECT COUNT(*), 0, 0, 0 FROM TZJKB"), QString("4|0|0|0"));
        w->close();
    }

    // Ethnicity codes: the next code is padded like the others and the code column orders
    // by number.
    void ethnicityCodes_data() { TestDatabase::addEngineRows(); }
    void ethnicityCodes()
    {
        QFETCH(Dialect::Kind, engine);
        TestEnvironment env;
        ScriptedInteraction ui;
        ScopedInteraction installed(ui);
        TestDatabase db(engine);
        QVERIFY(db.createSchema());
        QSqlQuery q(db.dm().DBConn());
        for (int i = 1; i <= 8; ++i)
            QVERIFY(q.exec(QString("INSERT INTO tNation (DM, MC) VALUES ('%1', '族%2')")
                               .arg(i, 2, 10, QLatin1Char('0'))
                               .arg(i)));
        {
            std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
            w->resize(600, 400);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
            typeIntoLastRow(w->DBG, "民族", "柯尔克孜族");
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QCOMPARE(ui.messageTexts(), QStringList());
            w->close();
        }
        QCOMPARE(rowOf(db, "SELECT DM, MC, 0, 0 FROM tNation WHERE MC = '柯尔克孜族'"),
                 QString("09|柯尔克孜族|0|0"));

        // Codes written without zeros, as older installations have them.
        QVERIFY(q.exec("DELETE FROM tNation"));
        for (int i : {1, 2, 9, 10, 11})
            QVERIFY(q.exec(QString("INSERT INTO tNation (DM, MC) VALUES ('%1', 'x')").arg(i)));
        std::unique_ptr<TFStdGrid> w(makeNationWindow(db.dm()));
        w->resize(600, 400);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList ascending = {"1", "2", "9", "10", "11"};
        QCOMPARE(shownColumn(w->DBG, "编码"), ascending);
        clickHeader(w->DBG, "编码");
        QCOMPARE(shownColumn(w->DBG, "编码"), ascending);
        clickHeader(w->DBG, "编码");
        QCOMPARE(shownColumn(w->DBG, "编码"), (QStringList{"11", "10", "9", "2", "1"}));
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"DM").toString(), QString("12"));
        QTest::mouseClick(w->BCan, Qt::LeftButton);
        w->close();
    }
};

QTEST_MAIN(TestGridKeys)
#include "tst_grid_keys.moc"
