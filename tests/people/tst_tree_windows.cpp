#include "people_fixture.h"

#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/grid_view.h"
#include "grid/tree_grid.h"
#include "people/college_window.h"
#include "people/region_window.h"
#include "support/grid_driver.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>

namespace {
// The view index of a tree grid's dataset row, in its first visible column.
QModelIndex nodeOf(TreeGrid* tree, int datasetRow)
{
    auto* view = static_cast<GridView*>(tree->view());
    QAbstractItemModel* model = view->model();
    view->expandAll();
    const int shown = view->header()->logicalIndex(0);
    QModelIndex result;
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent) && !result.isValid(); ++r) {
            const QModelIndex node = model->index(r, 0, parent);
            if (view->datasetRowOf(node) == datasetRow)
                result = node.siblingAtColumn(shown);
            else
                walk(node);
        }
    };
    walk(QModelIndex());
    return result;
}

int rowWithId(const Dataset& rows, qint64 id)
{
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.value(r, rows.fieldIndex(u"ID")).toLongLong() == id)
            return r;
    }
    return -1;
}

QModelIndex nodeWithId(TreeGrid* tree, qint64 id)
{
    return nodeOf(tree, rowWithId(*tree->dataset(), id));
}

// Drops the tree's selected rows on a point of its viewport, as a drag ending there does.
void dropSelection(TreeGrid* tree, const QPoint& at, bool ctrl)
{
    QMimeData mime;
    QStringList rows;
    for (int r : tree->selectedDatasetRows())
        rows << QString::number(r);
    mime.setData(TreeGrid::dragMimeType(), rows.join(u',').toLatin1());
    const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    const Qt::DropAction action = ctrl ? Qt::CopyAction : Qt::MoveAction;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(tree->view()->viewport(), &enter);
    QDropEvent drop(QPointF(at), action, &mime, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(tree->view()->viewport(), &drop);
}

void selectOnly(TreeGrid* tree, qint64 id)
{
    const QModelIndex node = nodeWithId(tree, id);
    QVERIFY(node.isValid());
    // Not the current row: a click there would open its editor.
    tree->view()->setCurrentIndex(QModelIndex());
    tree->view()->selectionModel()->clearSelection();
    clickRow(tree->view(), node);
}

QPoint centerOf(TreeGrid* tree, qint64 id)
{
    return tree->view()->visualRect(nodeWithId(tree, id)).center();
}
} // namespace

class TestTreeWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Colleges (PID -1 or 0) and majors; 增加专业 under the focused node; 展开/收缩; drag and drop
    // moving and, with Ctrl, copying a subtree with new keys; no drop onto itself or below
    // itself; a college deleted with its majors; a failed 确认 keeps everything.
    void colleges_data() { TestDatabase::addEngineRows(); }
    void colleges()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec("INSERT INTO XYZYB (ID, PID, XY, ZY) VALUES (1, -1, '文学院', NULL), "
                       "(2, 1, '文学院', '汉语言文学'), (3, 0, '理学院', NULL)"));
        QVERIFY(f.db.dm().XYZYB->open());
        QPointer<TFxyzy> w(qobject_cast<TFxyzy*>(f.main->OpenChildWindow("TFxyzy")));
        QVERIFY(w);
        QTreeView* view = w->DBT->view();
        QCOMPARE(view->model()->rowCount(), 2); // -1 and 0 both top level
        QCOMPARE(w->DBT->footerText("ID"), QString("共3个"));
        QVERIFY(!w->bok->isEnabled() && !w->bcan->isEnabled());

        view->setCurrentIndex(QModelIndex());
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().last(), QString("请先选择学院!"));

        clickRow(view, nodeWithId(w->DBT, 3));
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QVERIFY(w->bok->isEnabled() && w->DBT->isEditing());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && view->isAncestorOf(editor));
        typeText(editor, "数学");
        QTest::mouseClick(w->bok, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, PID, XY, ZY FROM XYZYB WHERE ID = 4"),
                 QStringList{"4|3|理学院|数学"});
        QCOMPARE(f.db.dm().XYZYB->rowCount(), 4); // the shared copy follows
        QCOMPARE(view->model()->rowCount(nodeWithId(w->DBT, 3)), 1);

        QTest::mouseClick(w->SpeedButton4, Qt::LeftButton); // 收缩
        QVERIFY(!view->isExpanded(view->model()->index(0, 0)));
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton); // 展开
        QVERIFY(view->isExpanded(view->model()->index(0, 0)) &&
                view->isExpanded(view->model()->index(1, 0)));

        // Dropping while browsing does nothing.
        selectOnly(w->DBT, 2);
        dropSelection(w->DBT, centerOf(w->DBT, 3), false);
        QVERIFY(!w->Q->hasPendingChanges());

        QTest::mouseClick(w->SpeedButton6, Qt::LeftButton); // 修改
        selectOnly(w->DBT, 2);
        dropSelection(w->DBT, centerOf(w->DBT, 3), false);
        QCOMPARE(w->Q->value(rowWithId(*w->Q, 2), w->Q->fieldIndex(u"PID")).toInt(), 3);
        // 理学院 onto its own major: refused, nothing moves.
        selectOnly(w->DBT, 3);
        f.ui.clear();
        dropSelection(w->DBT, centerOf(w->DBT, 2), false);
        QCOMPARE(f.ui.messageTexts(), QStringList{"不能把节点拖到它自己或它的下级上!"});
        QCOMPARE(w->Q->value(rowWithId(*w->Q, 3), w->Q->fieldIndex(u"PID")).toInt(), 0);
        // Ctrl: 理学院 and its two majors copied under 文学院, keyed from the largest + 1.
        selectOnly(w->DBT, 3);
        dropSelection(w->DBT, centerOf(w->DBT, 1), true);
        QTest::mouseClick(w->bok, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, PID, XY, ZY FROM XYZYB WHERE ID >= 5 ORDER BY ID"),
                 (QStringList{"5|1|理学院|NULL", "6|5|文学院|汉语言文学", "7|5|理学院|数学"}));
        QCOMPARE(f.rows("SELECT PID FROM XYZYB WHERE ID = 2"), QStringList{"3"});

        // A college goes with the majors below it (here 6 and 7 under 5).
        selectOnly(w->DBT, 5);
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 QStringList{"删除所选数据吗?\r\n其下的2条下级数据也将一并删除!"});
        QCOMPARE(f.rows("SELECT ID FROM XYZYB ORDER BY ID"), (QStringList{"1", "2", "3", "4"}));

        // 增加学院 whose key another user took meanwhile: 确认 fails, the row stays pending.
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        typeText(QApplication::focusWidget(), "工学院");
        QVERIFY(f.exec("INSERT INTO XYZYB (ID, PID, XY) VALUES (5, -1, '别人的')"));
        f.ui.clear();
        QTest::mouseClick(w->bok, Qt::LeftButton);
        QVERIFY(f.ui.messageTexts().value(0).startsWith("更新数据失败"));
        QVERIFY(w->isEditing() && w->bok->isEnabled());
        QCOMPARE(w->Q->pendingCount(), 1);
        QCOMPARE(w->Q->value(rowWithId(*w->Q, 5), w->Q->fieldIndex(u"XY")).toString(),
                 QString("工学院"));
    }

    // Provinces and regions: the keys of new rows, the toolbar's states, 取消, a region added
    // beside a focused region, a failed 确认 keeping the changes, 删除 of every row.
    void regions_data() { TestDatabase::addEngineRows(); }
    void regions()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QPointer<TFSetSY> w(qobject_cast<TFSetSY*>(f.main->OpenChildWindow("TFSetSY")));
        QVERIFY(w);
        QCOMPARE(w->BtnAdd->toolTip(), QString("增加省份..."));
        QCOMPARE(w->SpeedButton1->toolTip(), QString("增加地区..."));
        for (QPushButton* b : {w->BtnModify, w->BtnDelete, w->BtnExcel, w->BtnExport, w->BtnOK})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        QVERIFY(w->BtnAdd->isEnabled() && w->SpeedButton1->isEnabled());
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().last(), QString("请先选择省份!"));

        QTest::mouseClick(w->BtnAdd, Qt::LeftButton);
        QCOMPARE(w->Q->fieldValue(u"ID").toInt(), 110000);
        QCOMPARE(w->Q->fieldValue(u"PID").toInt(), -1);
        QTest::mouseClick(w->BtnAdd, Qt::LeftButton);
        QCOMPARE(w->Q->fieldValue(u"ID").toInt(), 120000);
        QVERIFY(w->BtnOK->isEnabled() && !w->BtnModify->isEnabled());
        QTest::mouseClick(w->BtnCan, Qt::LeftButton);
        QCOMPARE(w->Q->rowCount(), 0);
        QCOMPARE(f.rows("SELECT COUNT(*) FROM SYB"), QStringList{"0"});

        QVERIFY(f.exec("INSERT INTO SYB (ID, MC, PID) VALUES (110000, '北京市', -1), "
                       "(130000, '河北省', -1), (130100, '石家庄市', 130000)"));
        QTest::mouseClick(w->BtnExit, Qt::LeftButton);
        QTRY_VERIFY(!w);
        w = qobject_cast<TFSetSY*>(f.main->OpenChildWindow("TFSetSY"));
        QVERIFY(w);
        QCOMPARE(w->DBC->view()->model()->rowCount(), 2);
        QCOMPARE(w->DBG->footerText("ID"), QString("共3个"));
        // A region focused: the new one goes beside it, under its province.
        clickRow(w->DBC->view(), nodeWithId(w->DBC, 130100));
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(w->Q->fieldValue(u"ID").toInt(), 130200);
        QCOMPARE(w->Q->fieldValue(u"PID").toInt(), 130000);
        clickRow(w->DBC->view(), nodeWithId(w->DBC, 110000));
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        QCOMPARE(w->Q->fieldValue(u"ID").toInt(), 110100);
        QTest::mouseClick(w->BtnAdd, Qt::LeftButton);
        QCOMPARE(w->Q->fieldValue(u"ID").toInt(), 140000);
        QCOMPARE(w->DBC->view()->model()->rowCount(nodeWithId(w->DBC, 130000).siblingAtColumn(0)),
                 2);

        // Another user took 140000: 确认 fails and keeps the three rows and the editing state.
        QVERIFY(f.exec("INSERT INTO SYB (ID, MC, PID) VALUES (140000, '山西省', -1)"));
        f.ui.clear();
        QTest::mouseClick(w->BtnOK, Qt::LeftButton);
        QVERIFY(f.ui.messageTexts().value(0).startsWith("更新数据失败"));
        QCOMPARE(w->Q->pendingCount(), 3);
        QVERIFY(w->isEditing() && w->BtnOK->isEnabled());
        QVERIFY(f.exec("DELETE FROM SYB WHERE ID = 140000"));
        QTest::mouseClick(w->BtnOK, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT COUNT(*) FROM SYB"), QStringList{"6"});
        QVERIFY(!w->isEditing() && w->BtnModify->isEnabled() && w->BtnExport->isEnabled());

        // A province deleted leaves its regions (students' 地区 still name them).
        w->DBG->selectDatasetRows({rowWithId(*w->Q, 130000)});
        f.ui.answerYes();
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID FROM SYB WHERE PID = 130000 ORDER BY ID"),
                 (QStringList{"130100", "130200"}));
        QCOMPARE(f.rows("SELECT COUNT(*) FROM SYB WHERE ID = 130000"), QStringList{"0"});

        // Every row deleted at once: nothing left to change or export.
        w->DBG->view()->selectAll();
        f.ui.answerYes();
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT COUNT(*) FROM SYB"), QStringList{"0"});
        for (QPushButton* b : {w->BtnModify, w->BtnDelete, w->BtnExcel, w->BtnExport})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    }

    // 删除 of a province another user renamed meanwhile: the row is back as the database now
    // holds it, the message says why, nothing is left pending; deleting it again works.
    void regionDeleteChangedMeanwhile_data() { TestDatabase::addEngineRows(); }
    void regionDeleteChangedMeanwhile()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec("INSERT INTO SYB (ID, MC, PID) VALUES (110000, '北京市', -1), "
                       "(130000, '河北省', -1), (130100, '石家庄市', 130000)"));
        QPointer<TFSetSY> w(qobject_cast<TFSetSY*>(f.main->OpenChildWindow("TFSetSY")));
        QVERIFY(w);
        QSqlQuery other(f.db.secondConnection());
        QVERIFY(other.exec("UPDATE SYB SET MC = '河北' WHERE ID = 130000"));

        w->DBG->view()->selectionModel()->clearSelection();
        clickRow(w->DBG->view(), gridCell(w->DBG, rowWithId(*w->Q, 130000), "MC"));
        QCOMPARE(w->DBG->selectedDatasetRows().size(), 1);
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().size(), 2);
        QCOMPARE(f.ui.messageTexts().value(1),
                 QString("更新数据失败\r\n记录 130000 已被其他用户修改或删除"));
        const int row = rowWithId(*w->Q, 130000);
        QVERIFY(row >= 0);
        QCOMPARE(w->DBG->cellText(row, "MC"), QString("河北"));
        QVERIFY(nodeWithId(w->DBC, 130000).isValid());
        QCOMPARE(w->DBG->footerText("ID"), QString("共3个"));
        QCOMPARE(w->Q->pendingCount(), 0);
        QVERIFY(!w->isEditing() && !w->BtnOK->isEnabled() && w->BtnDelete->isEnabled());
        QCOMPARE(f.rows("SELECT COUNT(*) FROM SYB"), QStringList{"3"});

        w->DBG->view()->selectionModel()->clearSelection();
        clickRow(w->DBG->view(), gridCell(w->DBG, rowWithId(*w->Q, 130000), "MC"));
        f.ui.clear();
        f.ui.answerYes();
        QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList{"删除所选数据吗?"});
        QCOMPARE(f.rows("SELECT ID FROM SYB ORDER BY ID"), (QStringList{"110000", "130100"}));
        QCOMPARE(rowWithId(*w->Q, 130000), -1);
    }
};

QTEST_MAIN(TestTreeWindows)
#include "tst_tree_windows.moc"
