#include "core/config.h"
#include "core/current_operator.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "documents/document_windows.h"
#include "documents/rich_text_panel.h"
#include "engine/document_body.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "support/format_runs.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// One installation with the real main window and the document windows registered, a
// scripted facade answering, and the operator logged in as given.
struct Fixture
{
    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed{ui};
    TestDatabase db;
    std::unique_ptr<TFmain> main;

    explicit Fixture(Dialect::Kind engine) : db(engine)
    {
        mutableAppSettings().InstitutionName = QStringLiteral("北方示范学院");
        prepareWorkingFolders();
        ui.previewFolder = env.root();
        login(QStringLiteral("102003"), QStringLiteral("主任"));
    }
    static void login(const QString& id, const QString& role)
    {
        CurrentOperator& op = currentOperator();
        op.CurOperId = id;
        op.CurOperNo = id;
        op.CurOperRole = role;
        op.CurOperName = id == QLatin1String("-1") ? QStringLiteral("SuperOper") : id;
    }
    bool start()
    {
        if (!db.createSchema())
            return false;
        registerDocumentWindows();
        main = std::make_unique<TFmain>(db.dm());
        main->resize(1300, 800);
        main->show();
        return QTest::qWaitForWindowActive(main.get());
    }
    template <typename W = DocumentWindow>
    W* open(const char* name)
    {
        return qobject_cast<W*>(main->OpenChildWindow(QString::fromLatin1(name)));
    }
    bool exec(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db.dm().DBConn());
        q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        if (q.exec())
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    QStringList rows(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        QStringList out;
        if (!q.exec(sql))
            return {q.lastError().text()};
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            out << cells.join(u'|');
        }
        return out;
    }
    QString value(const QString& sql) { return rows(sql).value(0); }
    ~Fixture()
    {
        if (main) {
            ui.answerYes();
            for (int i = 0; i < 4; ++i) {
                ui.answerNo();
                ui.answerYes();
            }
            main->close();
        }
        login(QStringLiteral("-1"), QString());
    }
};

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks a dataset row's cell as the mouse does.
void clickCell(DataGrid* grid, int datasetRow, const char* field)
{
    const QModelIndex cell = gridCell(grid, datasetRow, field);
    QVERIFY(cell.isValid());
    QTreeView* view = grid->view();
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

// Clicks into the editor (which takes the focus) at its end.
void clickIntoEditor(DocumentEdit* memo)
{
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
}

// Chooses an item of a combo box from its drop-down list, as the mouse does.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex item = list->model()->index(index, combo->modelColumn());
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    QTRY_VERIFY(!list->isVisible());
}

// Types a size into the size box and confirms it with Enter.
void typeSize(QComboBox* size, const QString& text)
{
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), text);
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
}

void selectLine(DocumentEdit* memo)
{
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);
}

// A formatted Chinese document typed through the editor with every format of the toolbar:
// a centred bold 18-point heading ending in a character outside the BMP, a red italic run, an
// underlined run in another font typed after its formats were chosen, a right-aligned line.
void typeFormattedDocument(DocumentWindow& w)
{
    RichTextPanel* p = w.Panel;
    DocumentEdit* memo = p->Fmemo;
    clickIntoEditor(memo);
    typeText(memo, QStringLiteral("田径竞赛规则𠀀"));
    selectLine(memo);
    click(p->TB);
    typeSize(p->SSize, QStringLiteral("18"));
    click(p->RC);
    QTest::keyClick(memo, Qt::Key_End);
    QTest::keyClick(memo, Qt::Key_Return);
    click(p->TB); // the new paragraph starts bold and centred: back to plain, left
    click(p->RL);
    typeSize(p->SSize, QStringLiteral("10.5"));
    typeText(memo, QStringLiteral("红色斜体"));
    selectLine(memo);
    choose(p->CColor, QStringLiteral("红色"));
    click(p->TI);
    QTest::keyClick(memo, Qt::Key_End);
    choose(p->CColor, QStringLiteral("黑色"));
    click(p->TI);
    click(p->TU);
    choose(p->CFont, QStringLiteral("DejaVu Sans Mono"));
    typeText(memo, QStringLiteral("下划线 text"));
    QTest::keyClick(memo, Qt::Key_Return);
    click(p->TU);
    choose(p->CFont, QStringLiteral("WenQuanYi Zen Hei"));
    typeText(memo, QStringLiteral("右对齐的落款"));
    click(p->RR);
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList runsOf(const QString& stored)
{
    QTextDocument d;
    LoadStoredBody(d, stored);
    return formatRuns(d);
}
} // namespace

class TestDocumentWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A formatted Chinese document typed through the editor is stored, shown again after the
    // window is reopened, exported, deleted, imported and stored again: the same bytes, the
    // same text and formats.
    void roundTrip_data() { TestDatabase::addEngineRows(); }
    void roundTrip()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("法规文件管理"));
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020030001LL);
        QVERIFY(typeIntoGridCell(w->DBG, 0, "BT", QStringLiteral("田径规则")));
        typeFormattedDocument(*w);
        const QStringList typed = formatRuns(*w->Panel->Fmemo->document());
        QVERIFY2(typed.size() == 4, qPrintable(typed.join(u'\n')));
        QVERIFY2(typed[0].endsWith(QLatin1String("|18|#000000|1|0|0")) ||
                     typed[0].endsWith(QLatin1String("|18||1|0|0")),
                 qPrintable(typed.join(u'\n')));
        QVERIFY(typed[0].startsWith(QStringLiteral("0 4|田径竞赛规则𠀀|")));
        QVERIFY(typed[1].contains(QStringLiteral("|红色斜体|")) &&
                typed[1].endsWith(QLatin1String("|#ff0000|0|1|0")));
        QVERIFY(typed[2].contains(QStringLiteral("|下划线 text|DejaVu Sans Mono|")) &&
                typed[2].endsWith(QLatin1String("|0|0|1")));
        QVERIFY(typed[3].startsWith(QStringLiteral("2 2|右对齐的落款|WenQuanYi Zen Hei|")));
        // The toolbar shows the format where the cursor is.
        QVERIFY(w->Panel->RR->isChecked() && !w->Panel->RC->isChecked());
        click(w->BOK);
        QVERIFY(!w->isEditing());
        QVERIFY(w->Panel->Fmemo->isReadOnly());
        const QString stored = f.value("SELECT NR FROM FLWJB WHERE ID = 1020030001");
        QVERIFY(IsStoredRichText(stored));
        QCOMPARE(runsOf(stored), typed);
        QCOMPARE(f.value("SELECT JSID, BT FROM FLWJB"), QStringLiteral("102003|田径规则"));

        // Reopened: the same text and formats; the toolbar follows the cursor.
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);
        QVERIFY(f.ui.messages.isEmpty());
        w = f.open("TFfgwj");
        QVERIFY(w);
        QCOMPARE(formatRuns(*w->Panel->Fmemo->document()), typed);
        QTextCursor at = w->Panel->Fmemo->textCursor();
        at.movePosition(QTextCursor::Start);
        at.movePosition(QTextCursor::NextCharacter);
        w->Panel->Fmemo->setTextCursor(at);
        QVERIFY(w->Panel->TB->isChecked() && w->Panel->RC->isChecked());
        QCOMPARE(w->Panel->SSize->currentText(), QString("18"));
        QCOMPARE(w->Panel->CColor->currentText(), QString("黑色"));

        // Exported, deleted (written at once), imported, confirmed: byte for byte.
        const QString file = f.env.path("法规文件_北方示范学院.XA1");
        f.ui.chooseNextFile(file);
        click(w->RzToolButton2);
        QVERIFY(QFile::exists(file));
        clickCell(w->DBG, 0, "BT");
        f.ui.answerYes();
        click(w->SpeedButton1);
        QCOMPARE(f.ui.messages.last().text, QString("删除所选数据吗?"));
        QCOMPARE(f.value("SELECT COUNT(*) FROM FLWJB"), QString("0"));
        QVERIFY(w->Panel->Fmemo->toPlainText().isEmpty());
        f.ui.chooseNextFile(file);
        click(w->RzToolButton1);
        QCOMPARE(w->QP->rowCount(), 1);
        QCOMPARE(formatRuns(*w->Panel->Fmemo->document()), typed);
        click(w->BOK);
        QCOMPARE(f.value("SELECT NR FROM FLWJB WHERE ID = 1020030001"), stored);
        QCOMPARE(f.value("SELECT COUNT(*) FROM FLWJB WHERE JSID = 102003"), QString("1"));
    }

    // Values another program wrote (plain text, RTF) show as their text; browsing ten rows by
    // mouse and keyboard leaves nothing pending and every value byte for byte as it was.
    void browsingChangesNothing_data() { TestDatabase::addEngineRows(); }
    void browsingChangesNothing()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        const QString rtf = QStringLiteral(
            "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil 宋体;}}\\f0\\fs20 篮球规则\\par }");
        const QString plain = QStringLiteral("第一条  总则 \r\n第二条\t<b>不是标记</b>  ");
        QStringList bodies = {rtf, plain};
        QTextDocument formatted;
        formatted.setHtml(QStringLiteral("<p align=center><b>排球</b></p>"));
        for (int i = 2; i < 10; ++i)
            bodies << (i == 2 ? StoredBody(formatted) : QStringLiteral("规则 %1").arg(i));
        for (int i = 0; i < 10; ++i)
            QVERIFY(f.exec("INSERT INTO CPGZ (ID, XM, GZ) VALUES (?, ?, ?)",
                           {302001 + i, QStringLiteral("项目%1").arg(i), bodies[i]}));
        QPointer<DocumentWindow> w = f.open("TFcpgz");
        QVERIFY(w);
        QCOMPARE(w->DBG->footerText("ID"), QString("共10个"));
        QCOMPARE(w->Panel->Fmemo->toPlainText(), rtf); // shown as text, not as markup
        QVERIFY(w->DBG->view()->header()->isSectionHidden(w->QP->fieldIndex(u"GZ")));
        clickCell(w->DBG, 1, "XM");
        QCOMPARE(w->Panel->Fmemo->toPlainText(), QString(plain).remove(u'\r'));
        // Typing while browsing changes nothing.
        clickIntoEditor(w->Panel->Fmemo);
        typeText(w->Panel->Fmemo, QStringLiteral("x改"));
        click(w->Panel->TB);
        QCOMPARE(w->Panel->Fmemo->toPlainText(), QString(plain).remove(u'\r'));
        for (int r = 2; r < 6; ++r)
            clickCell(w->DBG, r, "XM");
        QCOMPARE(w->Panel->Fmemo->toPlainText(), QString("规则 5"));
        for (int r = 6; r < 10; ++r)
            QTest::keyClick(w->DBG->view(), Qt::Key_Down);
        QCOMPARE(w->QP->currentRow(), 9);
        QCOMPARE(w->Panel->Fmemo->toPlainText(), QString("规则 9"));
        clickCell(w->DBG, 2, "XM");
        QVERIFY(w->Panel->RC->isChecked() && w->Panel->TB->isChecked());
        QVERIFY(!w->QP->hasPendingChanges());
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);
        QVERIFY(f.ui.messages.isEmpty()); // no save question
        QSqlQuery q(f.db.dm().DBConn());
        QVERIFY(q.exec("SELECT GZ FROM CPGZ ORDER BY ID"));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), bodies[i]);
        }
    }

    // Bodies are read when their row is shown. After browsing only some rows: 确认 of another
    // column keeps every body, another user's newer one too; an edited body survives moving
    // away and back; 导出 writes every row's real body and 导入 compares against the real
    // ones; the body column, once shown, is filled; 删除 of rows never shown is no conflict.
    void bodiesReadWhenShown_data() { TestDatabase::addEngineRows(); }
    void bodiesReadWhenShown()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        QTextDocument formatted;
        formatted.setHtml(QStringLiteral("<p align=center><b>总则</b></p><p>第二条 𠀀</p>"));
        const QVariantList bodies = {StoredBody(formatted), QStringLiteral("第一条 总则\r\n第二条"),
                                     QStringLiteral("{\\rtf1\\ansi 篮球规则\\par }"), QVariant()};
        for (int i = 0; i < 4; ++i)
            QVERIFY(f.exec("INSERT INTO FLWJB (ID, BT, NR, JSID) VALUES (?, ?, ?, 102003)",
                           {1020030001LL + i, QStringLiteral("文件%1").arg(i), bodies[i]}));
        const auto stored = [&f] { return f.rows("SELECT BT, NR FROM FLWJB ORDER BY ID"); };
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        QVERIFY(w);
        DocumentEdit* memo = w->Panel->Fmemo;
        QCOMPARE(memo->toPlainText(), QString("总则\n第二条 𠀀"));
        // Opening, 修改 and 取消 read no other body.
        click(w->BTMod0);
        click(w->BCan);
        QVERIFY(w->QP->isFetched(0));
        for (int r = 1; r < 4; ++r)
            QVERIFY(!w->QP->isFetched(r));
        // Changed by another user after the window opened: shown as it is now.
        QVERIFY(f.exec("UPDATE FLWJB SET NR = '他人改过' WHERE ID = 1020030003"));
        clickCell(w->DBG, 2, "BT");
        QCOMPARE(memo->toPlainText(), QString("他人改过"));

        // A body typed into row 1, a title into row 0, then back to row 1 by the keyboard.
        clickCell(w->DBG, 1, "BT");
        click(w->BTMod0);
        clickIntoEditor(memo);
        typeText(memo, QStringLiteral("补充"));
        QVERIFY(typeIntoGridCell(w->DBG, 0, "BT", QStringLiteral("新标题")));
        QCOMPARE(memo->toPlainText(), QString("总则\n第二条 𠀀"));
        QTest::keyClick(w->DBG->view(), Qt::Key_Down);
        QCOMPARE(w->QP->currentRow(), 1);
        QCOMPARE(memo->toPlainText(), QString("第一条 总则\n第二条补充"));
        QCOMPARE(w->QP->pendingCount(), 2);
        // Another user's body of row 0, read here before they changed it, is not ours to write.
        QVERIFY(f.exec("UPDATE FLWJB SET NR = '他人改0' WHERE ID = 1020030001"));
        f.ui.clear();
        click(w->BOK);
        QVERIFY2(f.ui.messages.isEmpty(), qPrintable(f.ui.messageTexts().join(u'\n')));
        QVERIFY(!w->isEditing());
        QStringList now = stored();
        QCOMPARE(now[0], QString("新标题|他人改0"));
        QCOMPARE(StoredBodyText(f.value("SELECT NR FROM FLWJB WHERE ID = 1020030002")),
                 QString("第一条 总则\n第二条补充"));
        QCOMPARE(now.mid(2), (QStringList{"文件2|他人改过", "文件3|NULL"}));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // Reopened, one row shown, exported; then other users change the two rows never shown
        // (one body was NULL). 导入 in a window that has read none of them puts back exactly
        // those two, and 确认 leaves the table as exported, byte for byte.
        const QStringList exported = stored();
        w = f.open("TFfgwj");
        clickCell(w->DBG, 1, "BT");
        const QString file = f.env.path("法规文件_北方示范学院.XA1");
        f.ui.chooseNextFile(file);
        click(w->RzToolButton2);
        QCOMPARE(f.ui.messageTexts().last(), QString("成功完成导出..."));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);
        QVERIFY(f.exec("UPDATE FLWJB SET NR = '再改' WHERE ID = 1020030003"));
        QVERIFY(f.exec("UPDATE FLWJB SET NR = '后来写的' WHERE ID = 1020030004"));
        w = f.open("TFfgwj");
        f.ui.chooseNextFile(file);
        click(w->RzToolButton1);
        QCOMPARE(w->QP->pendingCount(), 2);
        QCOMPARE(w->QP->rowStatus(0), Dataset::RowStatus::Unchanged);
        QCOMPARE(w->QP->rowStatus(3), Dataset::RowStatus::Modified);
        click(w->BOK);
        QCOMPARE(stored(), exported);
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // The body column shown from the column chooser shows every body.
        w = f.open("TFfgwj");
        w->DBG->setColumnVisible(QStringLiteral("NR"), true);
        QStringList shown = shownColumn(w->DBG, QStringLiteral("内容"));
        QStringList bodiesNow = f.rows("SELECT NR FROM FLWJB ORDER BY ID");
        bodiesNow.replaceInStrings(QRegularExpression("^NULL$"), QString());
        QCOMPARE(shown, bodiesNow);
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // All rows selected, only the first ever shown, one changed meanwhile: all deleted.
        w = f.open("TFfgwj");
        QVERIFY(f.exec("UPDATE FLWJB SET NR = '删除前改' WHERE ID = 1020030004"));
        w->DBG->view()->setFocus();
        QTest::keyClick(w->DBG->view(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->QP->currentRow(), 0);
        f.ui.clear();
        f.ui.answerYes();
        click(w->SpeedButton1);
        QCOMPARE(f.ui.messageTexts(), QStringList{"删除所选数据吗?"});
        QCOMPARE(f.value("SELECT COUNT(*) FROM FLWJB"), QString("0"));
    }

    // 取消 after typing restores the row; typing then leaving the row keeps the text pending;
    // closing with typed text asks, and yes writes it; a failed 确认 keeps the typed text.
    void editorChanges_data() { TestDatabase::addEngineRows(); }
    void editorChanges()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec("INSERT INTO CPGZ (ID, XM, GZ) VALUES (302001, '跳高', '旧规则'), "
                       "(302002, '跳远', NULL)"));
        QPointer<DocumentWindow> w = f.open("TFcpgz");
        QVERIFY(w);
        RichTextPanel* p = w->Panel;
        click(w->BTMod0);
        QVERIFY(!p->Fmemo->isReadOnly());
        QCOMPARE(p->Fmemo->palette().color(QPalette::Base), QColor(Qt::white));
        clickIntoEditor(p->Fmemo);
        typeText(p->Fmemo, QStringLiteral("新增"));
        click(w->BCan);
        QCOMPARE(p->Fmemo->toPlainText(), QString("旧规则"));
        QVERIFY(p->Fmemo->isReadOnly());
        QVERIFY(p->Fmemo->palette().color(QPalette::Base) != QColor(Qt::white));
        QVERIFY(!w->QP->hasPendingChanges());

        // Typed into the first row, then the second row clicked: the first holds the text.
        click(w->BTMod0);
        clickIntoEditor(p->Fmemo);
        typeText(p->Fmemo, QStringLiteral("补充"));
        clickCell(w->DBG, 1, "XM");
        QVERIFY(p->Fmemo->toPlainText().isEmpty());
        QCOMPARE(w->QP->pendingCount(), 1);
        QCOMPARE(StoredBodyText(w->QP->value(0, w->QP->fieldIndex(u"GZ"))), QString("旧规则补充"));
        // Typed into the second, then the window closed: the question, yes writes both.
        clickIntoEditor(p->Fmemo);
        typeText(p->Fmemo, QStringLiteral("起跳"));
        f.ui.answerYes();
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);
        QCOMPARE(f.ui.messages.last().text, QString("数据已修改, 是否保存?"));
        QCOMPARE(StoredBodyText(f.value("SELECT GZ FROM CPGZ WHERE ID = 302001")),
                 QString("旧规则补充"));
        // Stored exactly as orvane-admin stores a text body: the same font, the same bytes.
        QTemporaryDir dir;
        QFile txt(dir.filePath("body.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("起跳");
        txt.close();
        QString error;
        QCOMPARE(f.value("SELECT GZ FROM CPGZ WHERE ID = 302002"),
                 BodyFromFile(txt.fileName(), &error).value_or(error));

        // A new rule whose key another user takes before 确认: the write fails, the typed
        // text stays in the editor and in the row.
        w = f.open("TFcpgz");
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 302003);
        clickIntoEditor(w->Panel->Fmemo);
        typeText(w->Panel->Fmemo, QStringLiteral("不能丢失"));
        QVERIFY(f.exec("INSERT INTO CPGZ (ID, XM) VALUES (302003, '别人')"));
        f.ui.clear();
        click(w->BOK);
        QVERIFY(f.ui.messageTexts().value(0).startsWith(QStringLiteral("更新数据失败")));
        QVERIFY(w->isEditing());
        QCOMPARE(w->Panel->Fmemo->toPlainText(), QString("不能丢失"));
        QCOMPARE(StoredBodyText(w->QP->fieldValue(u"GZ")), QString("不能丢失"));
        QVERIFY(!w->Panel->Fmemo->isReadOnly());
    }

    // A 教师 sees only his documents (bound); keys skip what other operators took in his
    // range; 64-bit keys; the super operator; an empty rule table starts at 302001.
    void keysAndScope_data() { TestDatabase::addEngineRows(); }
    void keysAndScope()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        // Teacher 102001 on an empty table: 1020010001, then 1020010002.
        Fixture::login("102001", "教师");
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020010001LL);
        QCOMPARE(w->QP->fieldValue(u"JSID").toInt(), 102001);
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020010002LL);
        click(w->BOK);
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // A 主任 sees all and takes the next key after the teacher's last one.
        QVERIFY(f.exec("INSERT INTO FLWJB (ID, BT, JSID) VALUES (1020020001, '他人', 102002)"));
        Fixture::login("102003", "主任");
        w = f.open("TFfgwj");
        QCOMPARE(w->QP->rowCount(), 3);
        click(w->BTAdd0); // largest 1020020001 + 1
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020020002LL);
        QCOMPARE(w->QP->fieldValue(u"JSID").toInt(), 102003);
        click(w->BCan);
        QVERIFY(f.exec("INSERT INTO FLWJB (ID, BT, JSID) VALUES (1020010003, '主任的', 102003)"));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // The teacher again: sees his two; 1020010003 is taken, so 1020010004, then 0005.
        Fixture::login("102001", "教师");
        w = f.open("TFfgwj");
        QCOMPARE(w->QP->rowCount(), 2);
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020010004LL);
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), 1020010005LL);
        click(w->BOK);
        QVERIFY(!w->isEditing());
        QCOMPARE(f.value("SELECT COUNT(*) FROM FLWJB WHERE JSID = 102001"), QString("4"));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // The number is bound: a malformed operator number selects nothing and breaks nothing.
        Fixture::login("0 or 1=1", "教师");
        w = f.open("TFfgwj");
        QCOMPARE(w->QP->rowCount(), 0);
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // Teacher 302001: 3020010001 needs 64 bits.
        Fixture::login("302001", "教师");
        w = f.open("TFfgwj");
        click(w->BTAdd0);
        click(w->BOK);
        QCOMPARE(f.value("SELECT ID FROM FLWJB WHERE JSID = 302001"), QString("3020010001"));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // The super operator on an empty table: -9999 with JSID -1; then -9998.
        QVERIFY(f.exec("DELETE FROM FLWJB"));
        Fixture::login("-1", QString());
        w = f.open("TFfgwj");
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), -9999LL);
        QCOMPARE(w->QP->fieldValue(u"JSID").toInt(), -1);
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toLongLong(), -9998LL);
        click(w->BOK);
        QCOMPARE(f.rows("SELECT ID, JSID FROM FLWJB ORDER BY ID"),
                 (QStringList{"-9999|-1", "-9998|-1"}));
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // Rules: 302001 on an empty table, then the last + 1.
        w = f.open("TFcpgz");
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 302001);
        click(w->BTAdd0);
        QCOMPARE(w->QP->fieldValue(u"ID").toInt(), 302002);
    }

    // Bold while browsing changes nothing; after 修改 it makes the selection bold and 确认
    // stores it. The 文件位置 button stores the chosen path without reading the file.
    void boldAndFilePlace_data() { TestDatabase::addEngineRows(); }
    void boldAndFilePlace()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        QVERIFY(f.exec("INSERT INTO FLWJB (ID, BT, NR, JSID) VALUES (1020030001, '通知', "
                       "'全文加粗', 102003)"));
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        RichTextPanel* p = w->Panel;
        click(p->RAll); // select all works while browsing
        QVERIFY(p->Fmemo->textCursor().hasSelection());
        click(p->TB);
        QVERIFY(!p->TB->isChecked());
        QVERIFY(!p->Fmemo->document()->isModified());
        click(w->BTMod0);
        click(p->RAll);
        click(p->TB);
        QVERIFY(p->TB->isChecked());
        click(w->BOK);
        const QString stored = f.value("SELECT NR FROM FLWJB");
        QVERIFY(IsStoredRichText(stored));
        QVERIFY(runsOf(stored).first().endsWith(QLatin1String("|1|0|0")));
        QCOMPARE(StoredBodyText(stored), QString("全文加粗"));

        click(w->BTMod0);
        f.ui.chooseNextFile(QStringLiteral("/nowhere/规程 2026.doc"));
        const QModelIndex cell = gridCell(w->DBG, 0, "WZ");
        QTreeView* view = w->DBG->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QWidget* editor = gridEditor(w->DBG);
        if (!editor) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(cell).center());
            editor = gridEditor(w->DBG);
        }
        QVERIFY(editor);
        const QList<QToolButton*> buttons = editor->findChildren<QToolButton*>();
        QVERIFY(!buttons.isEmpty());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QCOMPARE(f.ui.fileRequests.last().title, QString("选择文件"));
        QCOMPARE(f.ui.fileRequests.last().defaultExtension, QString("doc"));
        QVERIFY(!f.ui.fileRequests.last().save);
        click(w->BOK);
        QCOMPARE(f.value("SELECT WZ FROM FLWJB"), QString("/nowhere/规程 2026.doc"));
        QCOMPARE(f.value("SELECT NR FROM FLWJB"), stored);
    }

    // 打印法规文件 / 打印裁判规则: the print dialog, then the editor's text (unsaved changes
    // too), the job named after the title, or the kind when the title is empty; 取消 in the
    // dialog prints nothing. A long text runs over several pages.
    void print_data() { TestDatabase::addEngineRows(); }
    void print()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.start());
        QStringList lines;
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("第%1条 比赛规则的条文").arg(i);
        QVERIFY(f.exec("INSERT INTO FLWJB (ID, BT, NR, JSID) VALUES (1020030001, '田径运动会', "
                       "?, 102003)",
                       {lines.join(u'\n')}));
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        click(w->BTMod0);
        clickIntoEditor(w->Panel->Fmemo);
        typeText(w->Panel->Fmemo, QStringLiteral("第十条 径赛项目的起跑犯规"));
        click(w->Panel->RPrint);
        QCOMPARE(f.ui.printed.size(), 1);
        QCOMPARE(f.ui.printed[0].kind, QString("dialog"));
        QCOMPARE(f.ui.printed[0].name, QString("田径运动会"));
        QVERIFY(f.ui.printed[0].pages > 1);
        const QString text = pdfText(f.ui.printed[0].path);
        QVERIFY2(text.contains(QStringLiteral("第十条 径赛项目的起跑犯规")), qPrintable(text));
        f.ui.printDialogAccepts = false;
        click(w->Panel->RPrint);
        QCOMPARE(f.ui.printed.size(), 1);
        // The grid's own print and Excel file carry the window's title text.
        click(w->BPrint);
        QCOMPARE(f.ui.printed.size(), 2);
        QCOMPARE(f.ui.printed[1].kind, QString("preview"));
        QVERIFY(pdfText(f.ui.printed[1].path).contains(QStringLiteral("法规文件表")));
        click(w->SpeedButton6);
        QVERIFY(QFile::exists(ExcelFolder() + QStringLiteral("法规文件表.xlsx")));
        click(w->BCan);
        click(w->SpeedButton8);
        QTRY_VERIFY(!w);

        // A rule without a name: 裁判规则.
        f.ui.printDialogAccepts = true;
        QVERIFY(f.exec("INSERT INTO CPGZ (ID, GZ) VALUES (302001, '跳高：三次试跳失败淘汰')"));
        w = f.open("TFcpgz");
        QCOMPARE(w->Panel->RPrint->text(), QString("打印裁判规则"));
        QCOMPARE(w->Panel->RPrint->toolTip(), QString("打印裁判规则..."));
        click(w->Panel->RPrint);
        QCOMPARE(f.ui.printed.size(), 3);
        QCOMPARE(f.ui.printed[2].name, QString("裁判规则"));
        QCOMPARE(f.ui.printed[2].pages, 1);
        QVERIFY(pdfText(f.ui.printed[2].path).contains(QStringLiteral("跳高：三次试跳失败淘汰")));
        click(w->BPrint);
        QVERIFY(pdfText(f.ui.printed.last().path).contains(QStringLiteral("裁判规则表")));
    }

    // The formatting toolbar: order, names and hints; commands only while writable (全选
    // always); wrapping; enabling by selection, clipboard and undo; the context menu; paste
    // keeps text and toolbar formats only.
    void toolbar()
    {
        Fixture f(Dialect::Kind::SQLite);
        QVERIFY(f.start());
        // The menu commands 体育法规文件管理 and 裁判规则管理 open the two windows.
        for (const char* item : {"N24", "N25"}) {
            auto* action = f.main->findChild<QAction*>(QLatin1String(item));
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(f.main->findChild<TFfgwj*>()->windowTitle(), QString("法规文件管理"));
        QCOMPARE(f.main->findChild<TFcpgz*>()->windowTitle(), QString("裁判规则管理"));
        QPointer<DocumentWindow> w = f.open("TFfgwj");
        RichTextPanel* p = w->Panel;
        QStringList order, hints;
        for (QWidget* c : p->findChild<QWidget*>("RichToolbar")
                              ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!c->objectName().isEmpty() && c->isVisibleTo(p)) {
                order << c->objectName();
                hints << c->toolTip();
            }
        }
        QCOMPARE(order,
                 (QStringList{"CFont", "SSize", "CColor", "TB", "TI", "TU", "RUndo", "RRedo", "RL",
                              "RC", "RR", "RWrap", "RCut", "RCopy", "RPaste", "RAll", "RPrint"}));
        QCOMPARE(hints, (QStringList{"字体", "大小", "颜色", "粗体", "斜体", "下划线", "撤销",
                                     "恢复", "左对齐", "居中对齐", "右对齐", "折行", "剪切", "拷贝",
                                     "粘贴", "全选", "打印法规文件..."}));
        QCOMPARE(p->RPrint->text(), QString("打印法规文件"));
        QCOMPARE(p->RUndo->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(p->RCut->shortcut(), QKeySequence("Ctrl+X"));
        QCOMPARE(p->RCopy->shortcut(), QKeySequence("Ctrl+C"));
        QCOMPARE(p->RPaste->shortcut(), QKeySequence("Ctrl+V"));
        QCOMPARE(p->CColor->count(), 16);
        QCOMPARE(p->CColor->itemText(9), QString("红色"));
        QVERIFY(p->CFont->count() > 1);
        QCOMPARE(p->Fmemo->PopupMenu->actions().size(), 3);
        QCOMPARE(p->Fmemo->cutAction->text(), QString("剪切(&X)"));
        QCOMPARE(p->Fmemo->copyAction->text(), QString("拷贝(&C)"));
        QCOMPARE(p->Fmemo->pasteAction->text(), QString("粘贴(&V)"));

        // Wrapping: on at start, button down, no horizontal bar; only while writable.
        QVERIFY(p->RWrap->isChecked());
        QCOMPARE(p->Fmemo->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(p->Fmemo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        click(p->RWrap);
        QVERIFY(p->RWrap->isChecked());
        QCOMPARE(p->Fmemo->lineWrapMode(), QTextEdit::WidgetWidth);

        click(w->BTAdd0);
        click(p->RWrap);
        QVERIFY(!p->RWrap->isChecked());
        QCOMPARE(p->Fmemo->lineWrapMode(), QTextEdit::NoWrap);
        QCOMPARE(p->Fmemo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        click(p->RWrap);
        QVERIFY(p->RWrap->isChecked());

        // Enabling: nothing selected, nothing to undo.
        clickIntoEditor(p->Fmemo);
        QVERIFY(!p->RCut->isEnabled() && !p->RCopy->isEnabled() && !p->RUndo->isEnabled());
        QVERIFY(!p->Fmemo->cutAction->isEnabled());
        typeText(p->Fmemo, QStringLiteral("剪切这段"));
        QVERIFY(p->RUndo->isEnabled());
        selectLine(p->Fmemo);
        QVERIFY(p->RCut->isEnabled() && p->RCopy->isEnabled());
        QVERIFY(p->Fmemo->cutAction->isEnabled() && p->Fmemo->copyAction->isEnabled());
        click(p->RCut);
        QVERIFY(p->Fmemo->toPlainText().isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), QString("剪切这段"));
        QVERIFY(p->RPaste->isEnabled() && p->Fmemo->pasteAction->isEnabled());
        QVERIFY(!p->RCut->isEnabled());
        p->Fmemo->pasteAction->trigger();
        QCOMPARE(p->Fmemo->toPlainText(), QString("剪切这段"));
        click(p->RUndo);
        QVERIFY(p->Fmemo->toPlainText().isEmpty());
        QVERIFY(p->RRedo->isEnabled());
        click(p->RRedo);
        QCOMPARE(p->Fmemo->toPlainText(), QString("剪切这段"));

        // Paste of formatted HTML with a picture and a table: text and toolbar formats only.
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<p><span style=\"color:#008000\"><u>绿色</u></span>"
                                     "<img src=\"data:image/png;base64,AAAA\"/></p>"
                                     "<table><tr><td>甲</td><td>乙</td></tr></table>"));
        mime->setText(QStringLiteral("绿色"));
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(p->Fmemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(p->Fmemo, Qt::Key_Return);
        click(p->RPaste);
        QCOMPARE(p->Fmemo->toPlainText(), QString("剪切这段\n绿色\n甲\n乙"));
        const QStringList runs = formatRuns(*p->Fmemo->document());
        QVERIFY2(runs[1].contains(QStringLiteral("|绿色|")) &&
                     runs[1].endsWith(QLatin1String("|#008000|0|0|1")),
                 qPrintable(runs.join(u'\n')));
        QVERIFY(!StoredBody(*p->Fmemo->document()).contains(QLatin1String("<img")));
        // The toolbar shows the pasted run's colour and underline.
        QTest::keyClick(p->Fmemo, Qt::Key_Up);
        QTest::keyClick(p->Fmemo, Qt::Key_Up);
        QTest::keyClick(p->Fmemo, Qt::Key_End);
        QCOMPARE(p->CColor->currentText(), QString("绿色"));
        QVERIFY(p->TU->isChecked());

        // Browsing: the commands do nothing, 全选 still selects.
        click(w->BCan);
        QVERIFY(p->Fmemo->isReadOnly());
        click(p->RAll);
        QVERIFY(p->Fmemo->textCursor().hasSelection() || p->Fmemo->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestDocumentWindows)
#include "tst_document_windows.moc"
