#include "people_fixture.h"

#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "grid/data_grid.h"
#include "people/student_batch_dialog.h"
#include "people/student_window.h"
#include "people/teacher_window.h"
#include "support/grid_driver.h"
#include "window_kit/import_xls_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

namespace {
void pick(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
}

// Pairs each field with the sheet column of the same name in the converter window.
std::function<int(QDialog&)> pairSameNames(const QStringList& fields)
{
    return [fields](QDialog& d) {
        auto* converter = qobject_cast<TFImportXls*>(&d);
        if (!converter)
            return 0;
        for (const QString& f : fields) {
            pick(converter->DStr, f);
            pick(converter->SStr, f);
            converter->BAddClick();
        }
        converter->BOk->click();
        return converter->result();
    };
}

// Clicks the cell of the grid's current row (a new row stays where 增加 left it) and types.
bool typeIntoCurrentRow(DataGrid* grid, const char* field, const QString& text)
{
    QTreeView* view = grid->view();
    const QModelIndex cell = view->currentIndex().siblingAtColumn(
        grid->dataset()->fieldIndex(QString::fromLatin1(field)));
    if (!cell.isValid())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QWidget* editor = gridEditor(grid);
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeText(editor, text);
    return true;
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList ids(const Dataset& rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, rows.fieldIndex(u"ID")).toString();
    return out;
}

const char* kStudents =
    "INSERT INTO XSB (ID, XM, XB, BZK, NJ, XY, BJ, ZX, TYWY, DQ) VALUES "
    "('2026003', '王五', '男', '本科', 2026, '文学院', '中文261班', '是', '是', '130100'), "
    "('2026001', '张三', '男', '本科', 2026, '文学院', '中文261班', '是', NULL, '130200'), "
    "('2026002', '李四', '女', '专科', 2026, '理学院', '数学261班', '是', NULL, NULL), "
    "('2025001', '赵六', '女', '本科', 2025, '理学院', '数学251班', '是', NULL, '999')";
const char* kRegions = "INSERT INTO SYB (ID, MC, PID) VALUES (130000, '河北省', -1), "
                       "(130100, '石家庄市', 130000), (130200, '唐山市', 130000)";
} // namespace

class TestPeopleWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 增加 proposes 102001 on an empty table, the largest + 1 after a header sort; 确认 with
    // the editor open writes the typed name and refreshes the shared teacher list; a workbook
    // row without a number gets the next one.
    void teachers_data() { TestDatabase::addEngineRows(); }
    void teachers()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.db.dm().JSB->open());
        QCOMPARE(f.db.dm().JSB->rowCount(), 0);
        QPointer<TFjsgl> w(qobject_cast<TFjsgl*>(f.main->OpenChildWindow("TFjsgl")));
        QVERIFY(w);
        QCOMPARE(w->SpeedButton3->text(), QString("导入Excel表"));

        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 102001);
        QVERIFY(typeIntoGridCell(w->DBG, 0, "XM", "赵六"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, XM FROM JSB"), QStringList{"102001|赵六"});
        QCOMPARE(f.db.dm().JSB->rowCount(), 1); // drop-downs opened later see him

        // Another user adds two; the window opened again and sorted by name.
        QVERIFY(f.exec("INSERT INTO JSB (ID, XM) VALUES (102007, '张强'), (102003, '阿明')"));
        QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
        QTRY_VERIFY(!w);
        w = qobject_cast<TFjsgl*>(f.main->OpenChildWindow("TFjsgl"));
        QVERIFY(w);
        clickHeader(w->DBG, "姓名");
        QVERIFY(ids(*w->QP).last() != QString("102007")); // the largest key is not last
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 102008);
        QTest::mouseClick(w->BCan, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 3);

        // 导入Excel表: one row keeps its number, the other gets the next one.
        const QString book = ExcelFolder() + "教师.xlsx";
        QString error;
        QVERIFY2(
            writeXlsx(book, "教师", {"ID", "XM"}, {{102020, "甲"}, {QVariant(), "乙"}}, &error),
            qPrintable(error));
        f.ui.chooseNextFile(book);
        f.ui.onDialog(pairSameNames({"ID", "XM"}));
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        QVERIFY(w->BOK->isEnabled());
        QCOMPARE(w->QP->pendingCount(), 2);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, XM FROM JSB WHERE ID > 102007 ORDER BY ID"),
                 (QStringList{"102020|甲", "102021|乙"}));
    }

    // The query panel's choices, their clearing rules, the number box, the bound student
    // number, the region names, and the print preview.
    void studentQueries()
    {
        PeopleFixture f(Dialect::Kind::SQLite);
        QVERIFY(f.start());
        QVERIFY(f.exec(kStudents) && f.exec(kRegions));
        QPointer<TFsetxs> w(qobject_cast<TFsetxs*>(f.main->OpenChildWindow("TFsetxs")));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("学生管理"));
        QCOMPARE(w->QP->rowCount(), 4);
        QCOMPARE(w->DBG->footerText("ID"), QString("共4个"));
        QCOMPARE(ids(*w->QP), (QStringList{"2025001", "2026001", "2026002", "2026003"}));
        QCOMPARE(w->DBG->cellText(1, "DQ"), QString("唐山市"));
        QCOMPARE(w->DBG->cellText(0, "DQ"), QString()); // no such region

        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().last(), QString("请选择下方单选项设置查询条件！"));

        // 全部 with 本科; then 入学年度 clears that sub-choice.
        QTest::mouseClick(w->RBK, Qt::LeftButton);
        QVERIFY(w->RA->isChecked());
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 3);
        QTest::mouseClick(w->RZK1, Qt::LeftButton);
        QVERIFY(w->RND->isChecked() && !w->RBK->isChecked() && !w->RZK->isChecked());
        // Letters cannot be typed into the grade.
        QTest::keyClicks(w->ND, "20x2b6");
        QCOMPARE(w->ND->text(), QString("2026"));
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(ids(*w->QP), QStringList{"2026002"});
        // An empty grade is grade 0: nobody.
        w->ND->clear();
        f.ui.clear();
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList{"没有查到相应记录!"});
        QCOMPARE(w->DBG->footerText("ID"), QString("共0个"));

        // 学号 clears both sub-choices; the text is bound, never part of the statement.
        QTest::mouseClick(w->RBK, Qt::LeftButton);
        QTest::mouseClick(w->RX, Qt::LeftButton);
        QVERIFY(!w->RBK->isChecked() && !w->RBK1->isChecked() && !w->RZK1->isChecked());
        QTest::keyClicks(w->XH, "x' or '1'='1");
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 0);
        w->XH->setText("2026003");
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(ids(*w->QP), QStringList{"2026003"});

        // The print preview: the institution and the title.
        QTest::mouseClick(w->RA, Qt::LeftButton);
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        // Grouped by class: each group's subtotal in the footers' pattern ("小计,0个").
        w->DBG->setGroupFields({"BJ"});
        QStringList groups;
        for (const DataGrid::DisplayRow& row : w->DBG->displayRows()) {
            if (row.isGroup)
                groups << row.groupText;
        }
        QCOMPARE(groups.size(), 3);
        QVERIFY2(groups.contains("班级: 中文261班 (小计2个)"), qPrintable(groups.join(" / ")));
        w->DBG->setGroupFields({});

        QTest::mouseClick(w->BPrint, Qt::LeftButton);
        QCOMPARE(f.ui.previews.size(), 1);
        const QString text = pdfText(f.ui.previews[0]);
        for (const char* s : {"北方示范学院", "学生表", "学号", "石家庄市", "共4个"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    }

    // 增加 twice, the second number taken already: 确认 fails, both rows stay pending and
    // editable, the number corrected, saved. 查询 with changes pending asks first.
    void studentDuplicateNumber_data() { TestDatabase::addEngineRows(); }
    void studentDuplicateNumber()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec(kStudents));
        QPointer<TFsetxs> w(qobject_cast<TFsetxs*>(f.main->OpenChildWindow("TFsetxs")));
        QVERIFY(w);
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 1); // only the rows being added show
        QVERIFY(typeIntoCurrentRow(w->DBG, "ID", "2026100"));
        QVERIFY(typeIntoCurrentRow(w->DBG, "XM", "新甲"));
        QTest::mouseClick(w->BTAdd0, Qt::LeftButton);
        QCOMPARE(w->QP->rowCount(), 2);
        QVERIFY(typeIntoCurrentRow(w->DBG, "ID", "2026001"));
        f.ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY2(f.ui.messageTexts().value(0).startsWith("增加记录出错,可能学号重复!"),
                 qPrintable(f.ui.messageTexts().value(0)));
        QCOMPARE(w->QP->pendingCount(), 2);
        QVERIFY(w->isEditing() && w->BOK->isEnabled());

        // 查询 now asks: neither saved nor dropped, the window stays as it is.
        QTest::mouseClick(w->RA, Qt::LeftButton);
        f.ui.clear();
        f.ui.answerNo();
        f.ui.answerNo();
        QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().value(0), QString("数据已修改, 是否保存?"));
        QCOMPARE(w->QP->pendingCount(), 2);

        const int second = ids(*w->QP).indexOf("2026001");
        QVERIFY(second >= 0);
        QVERIFY(typeIntoGridCell(w->DBG, second, "ID", "2026101"));
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, XM FROM XSB WHERE ID > '2026099' ORDER BY ID"),
                 (QStringList{"2026100|新甲", "2026101|NULL"}));
        QVERIFY(!w->isEditing());
    }

    // 批量修改 on three rows chosen with Ctrl after a header sort: every ticked field, in one
    // batch, pending until 确认; without a selection it says how to choose.
    void studentBatchModify_data() { TestDatabase::addEngineRows(); }
    void studentBatchModify()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec(kStudents) && f.exec(kRegions));
        QVERIFY(f.exec("INSERT INTO tNation (DM, MC) VALUES ('01', '汉族'), ('03', '回族')"));
        QPointer<TFsetxs> w(qobject_cast<TFsetxs*>(f.main->OpenChildWindow("TFsetxs")));
        QVERIFY(w);
        w->DBG->clearSelection();
        QTest::mouseClick(w->Bpl, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().last(), QString("请按住Ctrl或Shift选择多条记录..."));
        QVERIFY(w->isEditing()); // the window stays in the editing state
        QTest::mouseClick(w->BCan, Qt::LeftButton);

        clickHeader(w->DBG, "姓名");
        QTreeView* view = w->DBG->view();
        QList<QModelIndex> cells;
        for (const char* who : {"2026003", "2025001", "2026002"})
            cells << gridCell(w->DBG, int(ids(*w->QP).indexOf(who)), "XM");
        view->selectionModel()->clearSelection();
        for (const QModelIndex& cell : std::as_const(cells))
            clickRow(view, cell, Qt::ControlModifier);
        QCOMPARE(w->DBG->selectedDatasetRows().size(), 3);

        bool listsFilled = false;
        f.ui.onDialog([&](QDialog& d) {
            auto* e = qobject_cast<TFXSWEdit*>(&d);
            if (!e)
                return 0;
            listsFilled = e->ComMZ->findText("回族") >= 0 && e->ComBJ->findText("数学251班") >= 0 &&
                          !e->ComZX->isEnabled();
            for (QCheckBox* box : {e->CZX, e->CSJ, e->CSY, e->CBJ, e->CMZ})
                QTest::mouseClick(box, Qt::LeftButton);
            e->ComZX->setCurrentText("否");
            e->DSJ->setDate(QDate(2027, 7, 1));
            e->ComSY->setCurrentIndex(e->ComSY->findText("石家庄市"));
            e->ComBJ->setEditText("新班");
            e->ComMZ->setCurrentIndex(e->ComMZ->findText("回族"));
            QTest::mouseClick(e->BOK, Qt::LeftButton);
            return e->result();
        });
        QTest::mouseClick(w->Bpl, Qt::LeftButton);
        QVERIFY(listsFilled);
        QCOMPARE(w->QP->pendingCount(), 3);
        QCOMPARE(f.rows("SELECT COUNT(*) FROM XSB WHERE ZX = '否'"), QStringList{"0"});
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.rows("SELECT ID, ZX, BJ, DQ, MZ FROM XSB ORDER BY ID"),
                 (QStringList{"2025001|否|新班|130100|回族", "2026001|是|中文261班|130200|NULL",
                              "2026002|否|新班|130100|回族", "2026003|否|新班|130100|回族"}));
        QCOMPARE(f.rows("SELECT COUNT(*) FROM XSB WHERE SJ IS NOT NULL"), QStringList{"3"});
        QSqlQuery q(f.db.dm().DBConn());
        QVERIFY(q.exec("SELECT SJ FROM XSB WHERE ID = '2026002'") && q.next());
        QCOMPARE(q.value(0).toDateTime().date(), QDate(2027, 7, 1)); // a date, not locale text
    }

    // 批量修改 with a class name longer than its column (21 bytes, 18 allowed) and 在校 否 on
    // three rows: refused before any row changes, with the field and the reason; nothing is
    // left pending or half-edited, so a later 确认 goes through.
    void studentBatchModifyRefused_data() { TestDatabase::addEngineRows(); }
    void studentBatchModifyRefused()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec(kStudents));
        QPointer<TFsetxs> w(qobject_cast<TFsetxs*>(f.main->OpenChildWindow("TFsetxs")));
        QVERIFY(w);
        QTreeView* view = w->DBG->view();
        QList<QModelIndex> cells;
        for (const char* who : {"2026001", "2026002", "2026003"})
            cells << gridCell(w->DBG, int(ids(*w->QP).indexOf(who)), "XM");
        view->selectionModel()->clearSelection();
        for (const QModelIndex& cell : std::as_const(cells))
            clickRow(view, cell, Qt::ControlModifier);
        QCOMPARE(w->DBG->selectedDatasetRows().size(), 3);

        const QString tooLong = "中文系汉语言文学261班"; // 21 bytes in GBK
        QString typed;
        f.ui.onDialog([&](QDialog& d) {
            auto* e = qobject_cast<TFXSWEdit*>(&d);
            if (!e)
                return 0;
            QTest::mouseClick(e->CBJ, Qt::LeftButton);
            e->ComBJ->setFocus();
            typeText(e->ComBJ->lineEdit(), tooLong);
            QTest::mouseClick(e->CZX, Qt::LeftButton);
            e->ComZX->setFocus();
            QTest::keyClick(e->ComZX, Qt::Key_Down);
            QTest::keyClick(e->ComZX, Qt::Key_Down);
            typed = e->ComBJ->currentText() + "/" + e->ComZX->currentText();
            QTest::mouseClick(e->BOK, Qt::LeftButton);
            return e->result();
        });
        f.ui.clear();
        QTest::mouseClick(w->Bpl, Qt::LeftButton);
        QCOMPARE(typed, tooLong + "/否");
        QCOMPARE(f.ui.messageTexts(),
                 QStringList{"没有修改任何记录!\r\n“班级”的内容太长: 21 字节, 最多 18 字节"});
        QCOMPARE(w->QP->state(), Dataset::State::Browse);
        QCOMPARE(w->QP->pendingCount(), 0);
        for (int r = 0; r < w->QP->rowCount(); ++r)
            QCOMPARE(w->DBG->cellText(r, "ZX"), QString("是"));

        f.ui.clear();
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(), QStringList());
        QVERIFY(!w->isEditing() && !w->BOK->isEnabled());
        QCOMPARE(f.rows("SELECT COUNT(*) FROM XSB WHERE ZX = '否' OR BJ NOT LIKE '%261班' AND "
                        "BJ NOT LIKE '%251班'"),
                 QStringList{"0"});
    }

    // 导入Excel表: the grade asked (not a number refused), that grade's rows shown, the workbook
    // merged by 学号; rows without one are not imported and are counted; a missing 入学年度 is
    // the grade typed.
    void studentExcelImport_data() { TestDatabase::addEngineRows(); }
    void studentExcelImport()
    {
        QFETCH(Dialect::Kind, engine);
        PeopleFixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec(kStudents));
        QPointer<TFsetxs> w(qobject_cast<TFsetxs*>(f.main->OpenChildWindow("TFsetxs")));
        QVERIFY(w);
        f.ui.inputNext(QString("二六"));
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts(),
                 (QStringList{"注意:\r\n在导入学生信息表前请在Excel表中将学号列名改为ID...",
                              "年级必须是数字!"}));
        QCOMPARE(w->QP->rowCount(), 4);

        const QString book = ExcelFolder() + "学生.xlsx";
        QString error;
        QVERIFY2(writeXlsx(book, "学生", {"ID", "XM", "NJ"},
                           {{"2026001", "张三丰", 2026},
                            {"2026009", "新生", QVariant()},
                            {QVariant(), "无号", 2026},
                            {QVariant(), "无号二", QVariant()}},
                           &error),
                 qPrintable(error));
        f.ui.clear();
        f.ui.inputNext(QString("2026"));
        f.ui.chooseNextFile(book);
        f.ui.onDialog(pairSameNames({"ID", "XM", "NJ"}));
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        QCOMPARE(f.ui.messageTexts().last(), QString("有2行没有学号,未导入!"));
        QCOMPARE(ids(*w->QP),
                 (QStringList{"2026001", "2026002", "2026003", "2026009"})); // grade 2026 only
        QCOMPARE(w->QP->pendingCount(), 2);
        QVERIFY(w->isEditing());
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QCOMPARE(
            f.rows("SELECT ID, XM, NJ FROM XSB WHERE ID IN ('2026001', '2026009') ORDER BY ID"),
            (QStringList{"2026001|张三丰|2026", "2026009|新生|2026"}));
        QCOMPARE(f.rows("SELECT COUNT(*) FROM XSB"), QStringList{"5"});
    }
};

QTEST_MAIN(TestPeopleWindows)
#include "tst_people_windows.moc"
