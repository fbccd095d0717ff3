/*
 * Drives the score-entry window TFtbcjgl on each database engine. It covers querying by year,
 * class and operator role; which boxes take values; how bad values are refused and hold the row;
 * Enter walking the boxes and scoring; grid edits, 取消, a failed 确认 and closing prompts; and print,
 * Excel and exchange files. Fixture seeds a small standard table, BMI bands, entry limits and
 * classes, and makes score rows whose "-1" grade markers name the items a student takes. Tests
 * type through typeAndEnter into whatever box has the focus, so they follow the window's own focus
 * order.
 */
#include "core/config.h"
#include "core/current_operator.h"
#include "core/spreadsheet.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/scoring_engine.h"
#include "fitness/score_entry_window.h"
#include "grid/data_grid.h"
#include "grid/grid_header.h"
#include "shell/main_window.h"
#include "support/grid_driver.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// Year of the seeded rows, as the text typed into the year box.
const QString kYear = QStringLiteral("2026");

// Interval rows of the standard table for one item: more-is-better items take
// [bounds[i], bounds[i+1]), timed items (bounds[i], bounds[i+1]].
struct ItemRows
{
    // GL code of the item in TZJKB; the same codes key the entry limits below.
    const char* code;
    double weight;
    // Has one more entry than points; points[i] goes to the interval from bounds[i] to
    // bounds[i+1].
    QList<double> bounds;
    QList<int> points;
};

const QList<ItemRows>& standardRows()
{
    // Worked examples: "07" has [12, 18) at 85 points with weight 0.10, so a value of 15 adds 8.5.
    // "11" has (3.20, 3.50] at 85 points, so 3.45 scores 85. Items "14" and "12" go above 100
    // points.
    static const QList<ItemRows> rows = {
        {"04", 0.15, {0, 3000, 3500, 4200, 99999}, {50, 70, 85, 100}},
        {"06", 0.10, {0, 200, 220, 240, 999}, {50, 70, 85, 100}},
        {"07", 0.10, {-50, 5, 12, 18, 99}, {50, 70, 85, 100}},
        {"14", 0.10, {0, 10, 14, 19, 20, 23, 999}, {50, 70, 85, 100, 105, 110}},
        {"12", 0.10, {0, 26, 38, 50, 52, 56, 999}, {50, 70, 85, 100, 105, 110}},
        {"05", 0.20, {0, 7.0, 7.8, 8.6, 99}, {100, 85, 70, 50}},
        {"11", 0.20, {0, 3.05, 3.20, 3.50, 4.20, 99}, {110, 100, 85, 70, 50}},
        {"10", 0.20, {0, 3.00, 3.20, 3.45, 4.10, 99}, {110, 100, 85, 70, 50}},
    };
    return rows;
}

QString gradeOf(int points)
{
    // 60 is a threshold though no row of the table has 60 points, so 50 is 不及格 and 70 is 及格.
    return points >= 100  ? QStringLiteral("优秀")
           : points >= 85 ? QStringLiteral("良好")
           : points >= 60 ? QStringLiteral("及格")
                          : QStringLiteral("不及格");
}

struct Student
{
    // year is text, turned into XN and XQ by addStudent.
    QString id, xh, name, sex, teacher, className, year;
    // false leaves YTPJ NULL, so pull-ups are not an item of this man.
    bool pullUpsMarked = true;
    // NJBZ of the row; one test sets "B" to find no standard rows.
    QString gradeMark = QStringLiteral("1A");
};

// A small database: the standard rows, the limits, three classes of two teachers and a row
// of another year.
struct Fixture
{
    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed{ui};
    TestDatabase db;
    bool ok = false;
    // Counts the students made, so IDs and numbers never repeat within a fixture.
    int serial = 0;

    explicit Fixture(Dialect::Kind engine) : db(engine)
    {
        mutableAppSettings().InstitutionName = QStringLiteral("北方示范学院");
        prepareWorkingFolders();
        ui.previewFolder = env.root();
        CurrentOperator& op = currentOperator();
        op.CurOperId = QStringLiteral("102001");
        op.CurOperName = QStringLiteral("王老师");
        op.CurOperRole = QStringLiteral("教师");
        ok = db.isOpen() && db.createSchema() && standards();
    }

    // Binds the values in order to the ? placeholders; a failure logs the statement and the error.
    bool exec(const QString& sql, const QVariantList& binds)
    {
        QSqlQuery q(db.dm().DBConn());
        q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    bool standards()
    {
        // One id counter runs through all the seeded tables.
        int id = 1;
        for (const ItemRows& item : standardRows()) {
            for (const char* sex : {"男", "女"}) {
                for (qsizetype i = 0; i + 1 < item.bounds.size(); ++i) {
                    // Women run 50 m a second slower for the same points.
                    const double shift =
                        QByteArray(item.code) == "05" && QByteArray(sex) == "女" ? 1.0 : 0.0;
                    // Only bounds after the first are shifted for women's "05", so their rows are
                    // (0, 8.0], (8.0, 8.8], (8.8, 9.6] and (9.6, 100].
                    const double lo = item.bounds[i] + (i > 0 ? shift : 0);
                    const double hi = item.bounds[i + 1] + shift;
                    // Every standard row has NJBZ '12' and the grade text from gradeOf; BZ holds
                    // the item's weight.
                    if (!exec("INSERT INTO TZJKB (ID, NJBZ, XB, XM, GL, XXZ, SXZ, FZ, DJ, BZ) "
                              "VALUES (?, '12', ?, 'x', ?, ?, ?, ?, ?, ?)",
                              {id++, QString::fromUtf8(sex), QString::fromLatin1(item.code), lo, hi,
                               item.points[i], gradeOf(item.points[i]), item.weight}))
                        return false;
                }
            }
        }
        // BMI bands, the same for both sexes, each weighted 0.15. E.g. 70 kg at 1.75 m is 22.86,
        // inside 17.9 to 24: 100 points, 正常体重.
        const QList<std::tuple<double, double, int, QString>> bmi = {{14, 17.9, 80, "较低体重"},
                                                                     {17.9, 24, 100, "正常体重"},
                                                                     {24, 28, 80, "超    重"},
                                                                     {28, 40, 60, "肥    胖"}};
        for (const char* sex : {"男", "女"}) {
            for (const auto& [lo, hi, points, grade] : bmi) {
                if (!exec("INSERT INTO SGTZB (ID, XB, SGXXZ, SGSXZ, FZ, DJ, BZ) "
                          "VALUES (?, ?, ?, ?, ?, ?, 0.15)",
                          {id++, QString::fromUtf8(sex), lo, hi, points, grade}))
                    return false;
            }
        }
        // Entry limits per code for both sexes. They form the refusal text, e.g. 01 from 1.0 to
        // 2.5 shows as "身高: 1.00 – 2.50 米".
        const QList<std::tuple<QString, double, double>> limits = {
            {"01", 1.0, 2.5},  {"02", 30, 150},  {"04", 500, 9000}, {"07", -20, 40},
            {"14", 0, 50},     {"12", 0, 80},    {"06", 100, 350},  {"05", 5, 15},
            {"11", 2.3, 9.59}, {"10", 2.3, 9.59}};
        for (const auto& [code, lo, hi] : limits) {
            // IDs are 207001 plus the running counter.
            if (!exec("INSERT INTO ZBLBB (ID, ZBBM, ZBMC, XB, XXZ, SXZ) VALUES (?, ?, 'x', "
                      "'全部', ?, ?)",
                      {207001 + id++, code, lo, hi}))
                return false;
        }
        // Teacher 102001 has two classes in 2026, one with a quote in its name, and one in 2025;
        // teacher 102002 has one in 2026.
        for (const auto& [mc, teacher, year] : {std::tuple{"体育1班", 102001, 2026},
                                                {"体育'3班", 102001, 2026},
                                                {"体育2班", 102002, 2026},
                                                {"旧班", 102001, 2025}}) {
            if (!exec("INSERT INTO XZBB (ID, MC, JSID, XN) VALUES (?, ?, ?, ?)",
                      {id++, QString::fromUtf8(mc), teacher, year}))
                return false;
        }
        return true;
    }

    // A score row as the roster makes it: the items of the sex marked "-1".
    bool addStudent(const Student& s)
    {
        // Grade columns marked "-1" are the items the student takes. Both sexes take FHLPJ, QQPJ,
        // TYPJ and WSPJ; men also take QMPJ and, unless pullUpsMarked is false, YTPJ; women take
        // YWPJ and BBPJ. Unmarked ones bind a null QString.
        const bool female = s.sex == QStringLiteral("女");
        const QVariant marked = QStringLiteral("-1");
        const QVariant none = QVariant(QMetaType::fromType<QString>());
        // XQ is year * 100 + 3, e.g. 202603. Every row starts with BZ 0.5, TBDF 0 and DJ 不及格.
        return exec("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, XN, XQ, XZBMC, NJBZ, MS, BZ, TBDF, "
                    "DJ, FHLPJ, QQPJ, TYPJ, WSPJ, YTPJ, QMPJ, YWPJ, BBPJ) VALUES (?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, '否', 0.5, 0, '不及格', '-1', '-1', '-1', '-1', ?, ?, ?, ?)",
                    {s.id, s.xh, s.name, s.sex, s.teacher.toInt(), s.year.toInt(),
                     s.year.toInt() * 100 + 3, s.className, s.gradeMark,
                     !female && s.pullUpsMarked ? marked : none, female ? none : marked,
                     female ? marked : none, female ? marked : none});
    }

    Student student(const QString& sex, const QString& className, const QString& teacher,
                    const QString& year = kYear)
    {
        // The ID is teacher.year03.serial and XH is the year plus a six-digit serial. E.g. the
        // third student of 102001 in 2026 is 102001.202603.0003, with number 2026000003 and name
        // 学生3.
        ++serial;
        return {QStringLiteral("%1.%2.%3").arg(teacher, year + "03").arg(serial, 4, 10, QChar('0')),
                QStringLiteral("%1%2").arg(year).arg(serial, 6, 10, QChar('0')),
                QStringLiteral("学生%1").arg(serial),
                sex,
                teacher,
                className,
                year};
    }

    int count(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        // The first column of the first row as an int; -1 when the query fails or returns no row.
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }

    QVariant valueOf(const QString& id, const QString& field)
    {
        QSqlQuery q(db.dm().DBConn());
        // field is spliced into the SELECT text and only the ID is bound; no row gives an invalid
        // QVariant.
        q.prepare("SELECT " + field + " FROM CJB WHERE ID = ?");
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
};

// Types into whatever has the focus, then Enter; returns the name of the box typed into.
QString typeAndEnter(const QString& text)
{
    // Without a focus widget nothing is typed and an empty name is returned.
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return QString();
    // The name is taken before Enter, which may move the focus to the next box or row.
    const QString name = focused->objectName();
    // A null text types nothing but still presses Enter, to walk through empty or read-only boxes.
    if (!text.isNull())
        QTest::keyClicks(focused, text);
    QTest::keyClick(focused, Qt::Key_Return);
    return name;
}

std::unique_ptr<TFtbcjgl> openWindow(Fixture& f)
{
    auto w = std::make_unique<TFtbcjgl>(f.db.dm());
    w->resize(1200, 800);
    w->show();
    w->activateWindow();
    // Waits for activation, not only exposure, so focus checks such as the year box holding the
    // focus can pass.
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

void query(TFtbcjgl& w, const QString& year, const QString& className = QString())
{
    w.RXQ->setText(year);
    w.CBJ->setEditText(className);
    // Calls the slot directly instead of clicking 查询; an empty class text lists all of the
    // operator's classes for the year.
    w.BQueryClick();
}

bool sameCell(const QVariant& a, const QVariant& b)
{
    // Invalid and null count as the same empty cell, so a NULL column matches a field the engine
    // never set.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    bool aok = false, bok = false;
    const double ad = a.toDouble(&aok), bd = b.toDouble(&bok);
    // Two numbers match within 1e-9, so "8.5" and 8.5 are equal; anything else is compared as
    // text.
    if (aok && bok)
        return std::abs(ad - bd) < 1e-9;
    return a.toString() == b.toString();
}

// The item value, score, grade and total columns the whole-class test compares between database
// and engine.
const QStringList kScoredFields = {
    "SG",     "TZ",     "SGTZCJ", "SGTZDF", "SGTZPJ", "FHLCJ",  "FHLDF",  "FHLPJ", "QQCJ",
    "QQDF",   "QQPJ",   "YTCJ",   "YTDF",   "YTPJ",   "YTJFCJ", "YTJFDF", "YWCJ",  "YWDF",
    "YWPJ",   "YWJFCJ", "YWJFDF", "TYCJ",   "TYDF",   "TYPJ",   "WSCJ",   "WSDF",  "WSPJ",
    "QMCJ",   "QMDF",   "QMPJ",   "QMJFCJ", "QMJFDF", "BBCJ",   "BBDF",   "BBPJ",  "BBJFCJ",
    "BBJFDF", "TBZF",   "JF",     "ZF",     "TBDF",   "DJ"};
} // namespace

class TestScoreWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryByPosition_data() { TestDatabase::addEngineRows(); }
    void queryByPosition()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        // 学生1 to 学生5: two in 体育1班, one in 体育'3班, one of teacher 102002 and one of 2025.
        for (const Student& s :
             {f.student("男", "体育1班", "102001"), f.student("女", "体育1班", "102001"),
              f.student("男", "体育'3班", "102001"), f.student("女", "体育2班", "102002"),
              f.student("男", "旧班", "102001", "2025")})
            QVERIFY(f.addStudent(s));
        auto w = openWindow(f);
        QVERIFY(w);

        // At start: no 修改, 确认, 取消; the tester button is hidden; 导入 does nothing yet.
        QVERIFY(!w->BTMod0->isEnabled() && !w->BOK->isEnabled() && !w->BCan->isEnabled());
        QVERIFY(w->BGet->isHidden());
        // The year box holds the focus when the window opens.
        QCOMPARE(QApplication::focusWidget(), w->RXQ);
        w->BImportClick();
        QVERIFY(f.ui.fileRequests.isEmpty());
        QVERIFY(!w->DBG->isEditing() && !w->BOK->isEnabled());

        // A year of spaces is refused before any query, and 修改 stays off.
        query(*w, "  ");
        QCOMPARE(f.ui.messageTexts(), QStringList{"请输入学年"});
        QVERIFY(!w->BTMod0->isEnabled());

        // Leaving the year box lists the teacher's classes of that year.
        w->RXQ->setText("2026");
        w->ESG->setFocus();
        // Only teacher 102001's 2026 classes are listed, 体育'3班 first.
        QCOMPARE(w->CBJ->count(), 2);
        QCOMPARE(w->CBJ->itemText(0), QString("体育'3班"));
        // A dialog or another program taking the focus is no leaving: the chosen class stays.
        w->CBJ->setEditText("体育1班");
        w->RXQ->setFocus();
        // Losing the focus to another window or a popup leaves the class text as typed.
        for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
            QFocusEvent out(QEvent::FocusOut, reason);
            QApplication::sendEvent(w->RXQ, &out);
            QCOMPARE(w->CBJ->currentText(), QString("体育1班"));
        }
        // A real leave refills the list and clears the class text.
        w->ESG->setFocus();
        QCOMPARE(w->CBJ->currentText(), QString());

        const auto shown = [&] {
            QStringList xs;
            for (int r = 0; r < w->QXZB->rowCount(); ++r)
                xs << w->QXZB->value(r, w->QXZB->fieldIndex(u"XSXM")).toString();
            return xs;
        };
        query(*w, "2026");
        QCOMPARE(shown(), (QStringList{"学生1", "学生2", "学生3"}));
        QVERIFY(w->BTMod0->isEnabled());
        // The footer under ID counts the rows, and the boxes show the current row.
        QCOMPARE(w->DBG->footerText("ID"), QString("共3个"));
        QCOMPARE(w->EXM->text(), QString("学生1"));
        query(*w, "2026", "体育'3班"); // a quote in the class name is only a character
        QCOMPARE(shown(), QStringList{"学生3"});

        // 主任 sees every teacher's rows of the year, but not the 2025 row.
        currentOperator().CurOperRole = "主任";
        query(*w, "2026");
        QCOMPARE(shown(), (QStringList{"学生1", "学生2", "学生3", "学生4"}));
        query(*w, "2026", "体育2班");
        QCOMPARE(shown(), QStringList{"学生4"});

        // The office and the super operator (no position) are told why they see nothing.
        for (const char* role : {"办公室", ""}) {
            // Messages are cleared each turn, so each role's text is checked alone.
            f.ui.clear();
            currentOperator().CurOperRole = role;
            QTest::mouseClick(w->BQuery, Qt::LeftButton);
            QCOMPARE(f.ui.messageTexts(),
                     QStringList{"没有相应记录！\r\n办公室和超级操作员不能录入体标测验成绩"});
        }
        currentOperator().CurOperRole = "教师";
        f.ui.clear();
        query(*w, "2024");
        QCOMPARE(f.ui.messageTexts(), QStringList{"没有相应记录！"});
        f.ui.clear();
        // A year text with quotes and an or-clause is matched only as text and finds nothing, like
        // an unused year.
        query(*w, "2026' or '1'='1");
        QCOMPARE(f.ui.messageTexts(), QStringList{"没有相应记录！"});

        // The student-number search.
        query(*w, "2026");
        // Number 2026000003 is 学生3, row index 2; after the jump the focus goes to the height box.
        w->LXH->setText("2026000003");
        QTest::keyClick(w->LXH, Qt::Key_Return);
        QCOMPARE(w->QXZB->currentRow(), 2);
        QCOMPARE(QApplication::focusWidget(), w->ESG);
        f.ui.clear();
        w->LXH->setFocus();
        w->LXH->setText("999");
        QTest::keyClick(w->LXH, Qt::Key_Return);
        QCOMPARE(f.ui.messageTexts(), QStringList{"当前记录中没有找到此学号!"});
        // A failed search selects the typed number, so the next typing replaces it.
        QCOMPARE(w->LXH->selectedText(), QString("999"));
    }

    // The to-be-tested marker decides which boxes take values; refused values are not posted.
    void editabilityAndRefusals_data() { TestDatabase::addEngineRows(); }
    void editabilityAndRefusals()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        // The first row has no pull-ups; the second takes them.
        Student noPullUps = f.student("男", "体育1班", "102001");
        noPullUps.pullUpsMarked = false;
        QVERIFY(f.addStudent(noPullUps));
        QVERIFY(f.addStudent(f.student("男", "体育1班", "102001")));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);

        // Browsing: everything locked in the info colour.
        const QColor info = QToolTip::palette().color(QPalette::ToolTipBase);
        const QColor face = QApplication::palette().color(QPalette::Button);
        QVERIFY(w->ESG->isReadOnly() && w->EYT->isReadOnly());
        QCOMPARE(w->ESG->palette().color(QPalette::Base), info);
        QCOMPARE(w->EXH->palette().color(QPalette::Base), face);

        w->BTMod0Click();
        QVERIFY(w->DBG->isEditing() && w->BOK->isEnabled() && w->BCan->isEnabled());
        QVERIFY(!w->ESG->isReadOnly() && !w->EQM->isReadOnly());
        // In edit mode a box for an item not taken stays read-only in the button face, while a
        // taken one turns white. EYW stays read-only for this man.
        QVERIFY(w->EYT->isReadOnly()); // YTPJ NULL: no pull-ups for this student
        QVERIFY(w->EYW->isReadOnly());
        QCOMPARE(w->EYT->palette().color(QPalette::Base), face);
        QCOMPARE(w->ESG->palette().color(QPalette::Base), QColor(Qt::white));
        // Moving rows re-evaluates each box for the new row's markers.
        w->QXZB->next();
        QVERIFY(!w->EYT->isReadOnly()); // YTPJ "-1"
        QCOMPARE(w->EYT->palette().color(QPalette::Base), QColor(Qt::white));
        w->QXZB->first();
        QVERIFY(w->EYT->isReadOnly());

        struct Refusal
        {
            QLineEdit* box;
            const char* field;
            const char* typed;
            const char* message;
        };
        // Non-numeric text, including nan and inf, gets one message. A number outside the ZBLBB
        // limits gets the item and its range, e.g. height is in metres, so 175 falls outside 1.00
        // to 2.50.
        const Refusal refusals[] = {
            {w->ETZ, "TZ", "6a", "录入的成绩中有非法字符!"},
            {w->ETZ, "TZ", "nan", "录入的成绩中有非法字符!"},
            {w->ETZ, "TZ", "inf", "录入的成绩中有非法字符!"},
            {w->EQQ, "QQCJ", "-inf", "录入的成绩中有非法字符!"},
            {w->EQM, "QMCJ", "NaN", "录入的成绩中有非法字符!"},
            // The second line names the box and the range of the indicator table.
            {w->ESG, "SG", "175", "录入的成绩有误!\r\n身高: 1.00 – 2.50 米"},
            {w->ETZ, "TZ", "200", "录入的成绩有误!\r\n体重: 30 – 150 kg"},
            {w->EWS, "WSCJ", "4.99", "录入的成绩有误!\r\n50米跑: 5 – 15 秒"},
            // 65 seconds is no time
            {w->EQM, "QMCJ", "3.65", "录入的成绩有误!\r\n1000米跑(男): 2.30 – 9.59 分.秒"},
        };
        // Each refusal must keep the focus on its box with the text selected and leave the field
        // NULL, even after the focus moves on.
        for (const Refusal& r : refusals) {
            f.ui.clear();
            r.box->setFocus();
            r.box->clear();
            QTest::keyClicks(r.box, r.typed);
            QTest::keyClick(r.box, Qt::Key_Return);
            QCOMPARE(f.ui.messageTexts(), QStringList{r.message});
            QCOMPARE(QApplication::focusWidget(), r.box);
            QCOMPARE(r.box->selectedText(), QString(r.typed));
            QVERIFY(w->QXZB->fieldValue(QString::fromLatin1(r.field)).isNull());
            // Leaving the box does not sneak the value in either.
            w->ESG->setFocus();
            QVERIFY(w->QXZB->fieldValue(QString::fromLatin1(r.field)).isNull());
            // Cleared so the box no longer holds a refused value when the next case starts.
            r.box->clear(); // no longer pending
        }
        // After all refusals nothing is pending.
        QVERIFY(!w->QXZB->hasPendingChanges());

        // A time in range is taken; weight cleared after BMI was scored leaves BMI 0 and no grade.
        f.ui.clear();
        w->ESG->setFocus();
        w->ESG->clear();
        // typeAndEnter returns the box typed into, so this also checks that Enter moves from
        // height to weight.
        QCOMPARE(typeAndEnter("1.75"), QString("ESG"));
        QCOMPARE(typeAndEnter("70"), QString("ETZ"));
        // 70 / 1.75² = 22.857, kept as 22.86, inside the 17.9 to 24 band.
        QCOMPARE(w->QXZB->fieldValue(u"SGTZCJ").toDouble(), 22.86);
        QVERIFY(w->QXZB->fieldValue(u"SGTZDF").toDouble() > 0);
        QCOMPARE(w->QXZB->fieldValue(u"SGTZPJ").toString(), QString("正常体重"));
        w->ETZ->setFocus();
        w->ETZ->selectAll();
        QTest::keyClick(w->ETZ, Qt::Key_Delete);
        QTest::keyClick(w->ETZ, Qt::Key_Return);
        QVERIFY(f.ui.messageTexts().isEmpty());
        // Clearing the weight after BMI was scored leaves the score at 0 and empties the grade.
        QCOMPARE(w->QXZB->fieldValue(u"SGTZDF").toDouble(), 0.0);
        QCOMPARE(w->QXZB->fieldValue(u"SGTZPJ").toString(), QString());
        w->EQM->setFocus();
        w->EQM->clear();
        QTest::keyClicks(w->EQM, "3.59");
        QTest::keyClick(w->EQM, Qt::Key_Return);
        QVERIFY(f.ui.messageTexts().isEmpty());
        // 3.59 lies within 2.30 to 9.59 and is kept. Enter on a man's last box moves to the next
        // row and back to the height box.
        QCOMPARE(w->QXZB->value(0, w->QXZB->fieldIndex(u"QMCJ")).toDouble(), 3.59);
        QCOMPARE(w->QXZB->currentRow(), 1); // on to the next student
        QCOMPARE(QApplication::focusWidget(), w->ESG);

        // A refused value left without Enter stays in its box while other values are entered,
        // and 确认 refuses it instead of reporting success without it.
        f.ui.clear();
        w->EQM->setFocus();
        QTest::keyClicks(w->EQM, "3.65");
        w->ETY->setFocus();
        // 3.65 sits unposted in EQM while 250 typed in ETY is posted.
        QCOMPARE(typeAndEnter("250"), QString("ETY"));
        QCOMPARE(w->QXZB->fieldValue(u"TYCJ").toDouble(), 250.0);
        QCOMPARE(w->EQM->text(), QString("3.65"));
        // BOKClick returns false, reports the pending refused value, puts the focus on EQM and
        // leaves the window editing.
        QVERIFY(!w->BOKClick());
        QCOMPARE(f.ui.messageTexts(),
                 QStringList{"录入的成绩有误!\r\n1000米跑(男): 2.30 – 9.59 分.秒"});
        QCOMPARE(QApplication::focusWidget(), w->EQM);
        QVERIFY(w->QXZB->fieldValue(u"QMCJ").isNull());
        QVERIFY(w->isEditing());
    }

    // A value refused when its box was left holds the row: clicking another student in the grid
    // or searching one by number tells why and stays, with the value still in its box.
    void refusedValueHoldsTheRow_data() { TestDatabase::addEngineRows(); }
    void refusedValueHoldsTheRow()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        const Student first = f.student("男", "体育1班", "102001");
        const Student second = f.student("男", "体育1班", "102001");
        QVERIFY(f.addStudent(first) && f.addStudent(second));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);

        // Clicking another box refuses 3.65 without a message.
        QTest::mouseClick(w->EQM, Qt::LeftButton);
        QTest::keyClicks(w->EQM, "3.65");
        QTest::mouseClick(w->ETY, Qt::LeftButton); // leaving the box refuses it silently
        QCOMPARE(QApplication::focusWidget(), w->ETY);
        QVERIFY(f.ui.messages.isEmpty());

        const QString told = "录入的成绩有误!\r\n1000米跑(男): 2.30 – 9.59 分.秒";
        // Checks that the window still holds the first student, with 3.65 selected in its box.
        const auto heldOnFirst = [&] {
            QCOMPARE(w->QXZB->currentRow(), 0);
            QCOMPARE(w->EXH->text(), first.xh);
            QCOMPARE(w->EQM->text(), QString("3.65"));
            QCOMPARE(QApplication::focusWidget(), w->EQM);
            QCOMPARE(w->EQM->selectedText(), QString("3.65"));
        };
        QTreeView* view = w->DBG->view();
        // Column 1 of the second row, a visible cell to click on.
        const QRect secondRow = view->visualRect(view->model()->index(1, 1));
        QVERIFY(secondRow.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, secondRow.center());
        // QTRY waits because the refusal may come through the event loop.
        QTRY_COMPARE(f.ui.messageTexts(), QStringList{told});
        heldOnFirst();
        // The grid shows the row the entry area holds.
        QTRY_VERIFY(view->selectionModel()->isRowSelected(0, {}));
        QVERIFY(!view->selectionModel()->isRowSelected(1, {}));
        QCOMPARE(view->currentIndex().row(), 0);

        f.ui.clear();
        QTest::mouseClick(w->LXH, Qt::LeftButton);
        QTest::keyClicks(w->LXH, second.xh);
        QTest::keyClick(w->LXH, Qt::Key_Return);
        QCOMPARE(f.ui.messageTexts(), QStringList{told});
        heldOnFirst();

        // Corrected, the value is entered and the next student follows.
        f.ui.clear();
        // 3.65 is selected, so the typing replaces it. 3.45 is accepted, and Enter on the last box
        // moves to the second student.
        QTest::keyClicks(w->EQM, "3.45");
        QTest::keyClick(w->EQM, Qt::Key_Return);
        QVERIFY(f.ui.messages.isEmpty());
        QCOMPARE(w->QXZB->currentRow(), 1);
        QCOMPARE(w->QXZB->value(0, w->QXZB->fieldIndex(u"QMCJ")).toDouble(), 3.45);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // The corrected time reaches the database on 确认.
        QCOMPARE(f.valueOf(first.id, "QMCJ").toDouble(), 3.45);
    }

    // The focus walks into the read-only box of an item the student does not take; Enter there
    // moves on and recomputes the totals but must not turn the item into one to be tested.
    void enterInUntakenItemKeepsItUntaken_data() { TestDatabase::addEngineRows(); }
    void enterInUntakenItemKeepsItUntaken()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        Student noPullUps = f.student("男", "体育1班", "102001");
        noPullUps.pullUpsMarked = false;
        QVERIFY(f.addStudent(noPullUps));
        QVERIFY(f.addStudent(f.student("男", "体育1班", "102001")));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        w->BTMod0Click();

        w->EQQ->setFocus();
        // Enter after the reach moves into EYT even though it is read-only for this student.
        QCOMPARE(typeAndEnter("15"), QString("EQQ"));
        QCOMPARE(QApplication::focusWidget(), w->EYT);
        QVERIFY(w->EYT->isReadOnly());
        // Enter on the read-only box moves on to ETY without marking pull-ups, so YTPJ and YTDF
        // stay NULL.
        QCOMPARE(typeAndEnter(QString()), QString("EYT"));
        QCOMPARE(QApplication::focusWidget(), w->ETY);
        QVERIFY(w->QXZB->fieldValue(u"YTPJ").isNull());
        QVERIFY(w->QXZB->fieldValue(u"YTDF").isNull());
        QCOMPARE(w->QXZB->fieldValue(u"ZF").toDouble(), 8.5); // 85 points of the reach x 0.1

        // Moving away and back reloads the row's boxes from its markers.
        w->QXZB->next();
        w->QXZB->first();
        QVERIFY(w->EYT->isReadOnly());
        QVERIFY(w->BOKClick());

        // Browsing: Enter scores from the stored values, the untaken item stays untaken.
        w->EYT->setFocus();
        // While browsing, Enter in the read-only box still moves on without marking the item.
        typeAndEnter(QString());
        QCOMPARE(QApplication::focusWidget(), w->ETY);
        QVERIFY(w->QXZB->fieldValue(u"YTPJ").isNull());
        w->BTMod0Click();
        QVERIFY(w->BOKClick());
        // After 修改 and 确认, YTPJ is NULL in the database and QQPJ holds 良好, the grade of 85 points.
        QVERIFY(f.valueOf(noPullUps.id, "YTPJ").isNull());
        QCOMPARE(f.valueOf(noPullUps.id, "QQPJ").toString(), QString("良好"));
    }

    // Enter through empty boxes, grouped items on a row whose grade mark is a letter, and Enter
    // while browsing: every item the student takes keeps a grade that is not NULL in the
    // database, and its box is still editable after a new query.
    void emptyEntersKeepMarkers_data() { TestDatabase::addEngineRows(); }
    void emptyEntersKeepMarkers()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        // A man, a woman with grade mark B, and a man whose empty values are scored only while
        // browsing.
        const Student man = f.student("男", "体育1班", "102001");
        Student healthCourse = f.student("女", "体育1班", "102001");
        healthCourse.gradeMark = "B"; // no grade group: the grouped items find no row
        const Student browsed = f.student("男", "体育1班", "102001");
        for (const Student& s : {man, healthCourse, browsed})
            QVERIFY(f.addStudent(s));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QVERIFY(w->isEditing());

        w->ESG->setFocus();
        // The man's boxes in focus order; EYT is taken because pullUpsMarked is true. Enter on EQM
        // moves to row 1.
        for (const char* box : {"ESG", "ETZ", "EFHL", "EQQ", "EYT", "ETY", "EWS", "EQM"})
            QCOMPARE(typeAndEnter(QString()), QString(box));
        QCOMPARE(w->QXZB->currentRow(), 1);
        // The woman's order: EYW after the reach and EBB last.
        for (const auto& [box, text] : {std::pair{"ESG", "1.60"},
                                        {"ETZ", "50"},
                                        {"EFHL", "3000"},
                                        {"EQQ", "10"},
                                        {"EYW", "30"},
                                        {"ETY", "200"},
                                        {"EWS", "8.0"},
                                        {"EBB", "3.30"}})
            QCOMPARE(typeAndEnter(text), QString(box));
        QVERIFY(f.ui.messages.isEmpty());
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(!w->isEditing() && !w->QXZB->hasPendingChanges());

        // Browsing: Enter through the third student's boxes scores his stored empty values;
        // 修改 and 确认 write that.
        w->LXH->setFocus();
        QTest::keyClicks(w->LXH, browsed.xh);
        QTest::keyClick(w->LXH, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->ESG);
        // While browsing, Enter still walks the same boxes and scores the stored empty values,
        // leaving changes pending.
        for (const char* box : {"ESG", "ETZ", "EFHL", "EQQ", "EYT", "ETY", "EWS", "EQM"})
            QCOMPARE(typeAndEnter(QString()), QString(box));
        QVERIFY(w->QXZB->hasPendingChanges());
        // 修改 then 确认 writes the pending changes.
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(!w->QXZB->hasPendingChanges());
        QVERIFY(f.ui.messages.isEmpty());

        const QStringList both = {"FHLPJ", "QQPJ", "TYPJ", "WSPJ"};
        const QStringList men = both + QStringList{"YTPJ", "QMPJ"};
        const QStringList women = both + QStringList{"YWPJ", "BBPJ"};
        for (const Student& s : {man, healthCourse, browsed}) {
            const bool female = s.sex == "女";
            for (const QString& field : female ? women : men) {
                const QVariant grade = f.valueOf(s.id, field);
                // Every item a student takes must hold an empty grade, not NULL. This holds even
                // for the woman's typed values, whose mark B finds no standard row.
                QVERIFY2(!grade.isNull() && grade.toString().isEmpty(),
                         qPrintable(s.name + " " + field + ": " +
                                    (grade.isNull() ? "NULL" : grade.toString())));
            }
            // Items not taken stay NULL.
            for (const QString& field :
                 female ? QStringList{"YTPJ", "QMPJ"} : QStringList{"YWPJ", "BBPJ"})
                QVERIFY2(f.valueOf(s.id, field).isNull(), qPrintable(s.name + " " + field));
        }

        // A new query: every item each student takes can still be typed.
        w.reset();
        w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        for (const Student& s : {man, healthCourse, browsed}) {
            w->LXH->setFocus();
            w->LXH->clear();
            QTest::keyClicks(w->LXH, s.xh);
            QTest::keyClick(w->LXH, Qt::Key_Return);
            QCOMPARE(w->EXH->text(), s.xh);
            const bool female = s.sex == "女";
            // Empty grades still count as taken, so those boxes are editable and the other sex's
            // items read-only.
            for (QLineEdit* box :
                 {w->EQQ, w->ETY, w->EWS, female ? w->EYW : w->EYT, female ? w->EBB : w->EQM})
                QVERIFY2(!box->isReadOnly(), qPrintable(s.name + " " + box->objectName()));
            for (QLineEdit* box : {female ? w->EYT : w->EYW, female ? w->EQM : w->EBB})
                QVERIFY2(box->isReadOnly(), qPrintable(s.name + " " + box->objectName()));
        }
    }

    // Corrected values take their derived columns along: pull-ups corrected below the bonus
    // range lose the bonus typed for the old value (Enter again on the capped value keeps it),
    // and a cleared weight clears the BMI value beside its score and grade.
    void correctionsTakeDerivedColumnsAlong_data() { TestDatabase::addEngineRows(); }
    void correctionsTakeDerivedColumnsAlong()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        const Student man = f.student("男", "体育1班", "102001");
        QVERIFY(f.addStudent(man));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        // Clicks the box, selects all with Ctrl+A and types over it, or deletes for an empty text,
        // then presses Enter.
        const auto retype = [&](QLineEdit* box, const QString& text) {
            QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), box);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            if (text.isEmpty())
                QTest::keyClick(box, Qt::Key_Delete);
            else
                QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        };
        const auto value = [&](const char* field) {
            return w->QXZB->fieldValue(QString::fromLatin1(field));
        };

        retype(w->ESG, "1.75");
        retype(w->ETZ, "70");
        QCOMPARE(value("SGTZCJ").toDouble(), 22.86);
        retype(w->EYT, "22"); // 100 points at 19, 105 points (0.5 bonus) for 3 more
        // 22 lies in [20, 23) of item 14 at 105 points. YTCJ is capped at 19, YTJFCJ holds the 3
        // above it, and JF is (105 - 100) × 0.10 = 0.5.
        QCOMPARE(value("YTCJ").toDouble(), 19.0);
        QCOMPARE(value("YTJFCJ").toDouble(), 3.0);
        QCOMPARE(value("JF").toDouble(), 0.5);
        QTest::mouseClick(w->EYT, Qt::LeftButton);
        // Enter on the capped 19 keeps the bonus score of 0.5.
        QTest::keyClick(w->EYT, Qt::Key_Return);
        QCOMPARE(value("YTJFDF").toDouble(), 0.5);
        retype(w->EYT, "19"); // typed, not capped: 19 pull-ups earn no bonus
        QCOMPARE(value("YTJFDF").toDouble(), 0.0);
        retype(w->EYT, "22");
        QCOMPARE(value("YTJFDF").toDouble(), 0.5);
        // 15 lies in [14, 19) at 85 points, so YTDF is 8.5. Below the bonus range, every bonus
        // column drops to 0.
        retype(w->EYT, "15");
        QCOMPARE(value("YTDF").toDouble(), 8.5);
        QCOMPARE(value("YTJFCJ").toDouble(), 0.0);
        QCOMPARE(value("YTJFDF").toDouble(), 0.0);
        QCOMPARE(value("JF").toDouble(), 0.0);
        // Clearing the weight clears TZ and SGTZCJ as well.
        retype(w->ETZ, QString());
        QVERIFY(f.ui.messages.isEmpty());
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        QVERIFY(!w->QXZB->hasPendingChanges());

        QStringList stored;
        for (const char* field :
             {"YTCJ", "YTDF", "YTJFCJ", "YTJFDF", "JF", "TZ", "SGTZCJ", "SGTZDF", "SGTZPJ"}) {
            const QVariant v = f.valueOf(man.id, field);
            stored << (v.isNull() ? QString("NULL") : "'" + v.toString() + "'");
        }
        // Read back as text: 15, 8.5 and three zero bonuses; TZ and BMI NULL; SGTZDF 0 and an
        // empty grade.
        QCOMPARE(stored.join(' '), QString("'15' '8.5' '0' '0' '0' NULL NULL '0' ''"));
    }

    // A value changed in a grid cell is scored by its hook; the totals wait for the next Enter.
    // 取消 drops everything; a failed 确认 keeps everything; closing asks first.
    void gridEditsCancelAndFailedConfirm_data() { TestDatabase::addEngineRows(); }
    void gridEditsCancelAndFailedConfirm()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        const Student s1 = f.student("女", "体育1班", "102001");
        const Student s2 = f.student("女", "体育1班", "102001");
        QVERIFY(f.addStudent(s1) && f.addStudent(s2));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear);
        w->BTMod0Click();

        w->ESG->setFocus();
        // Height, weight, lung capacity and reach are typed for a woman.
        for (const char* v : {"1.60", "50", "3000", "10"})
            typeAndEnter(v);
        QCOMPARE(QApplication::focusWidget(), w->EYW); // a woman: sit-ups after the reach
        const double zf = w->QXZB->fieldValue(u"ZF").toDouble();
        QVERIFY(zf > 0);

        QAbstractItemModel* model = w->DBG->view()->model();
        const QModelIndex cell = model->index(0, w->QXZB->fieldIndex(u"WSCJ"));
        // Sets the value through the grid's model, as a cell edit does.
        QVERIFY(model->setData(cell, 7.5, Qt::EditRole));
        QCOMPARE(w->QXZB->fieldValue(u"WSDF").toDouble(), 20.0); // (0, 8.0] of a woman: 100 points
        QCOMPARE(w->QXZB->fieldValue(u"WSPJ").toString(), QString("优秀"));
        QCOMPARE(w->QXZB->fieldValue(u"ZF").toDouble(), zf);
        typeAndEnter("30"); // sit-ups: Enter recomputes the totals
        QCOMPARE(QApplication::focusWidget(), w->ETY);
        // Once the sit-ups are scored, ZF rises by more than the 20 of the run.
        QVERIFY(w->QXZB->fieldValue(u"ZF").toDouble() > zf + 20);

        // 取消: nothing typed stays, in the cache or the boxes.
        w->BCanClick();
        QVERIFY(!w->QXZB->hasPendingChanges());
        QVERIFY(!w->DBG->isEditing() && !w->BOK->isEnabled());
        // Boxes are read-only and empty again, and WSCJ is back to NULL.
        QVERIFY(w->ESG->isReadOnly() && w->ESG->text().isEmpty());
        QVERIFY(w->QXZB->fieldValue(u"WSCJ").isNull());

        // 确认 failing (another user deleted a row meanwhile) keeps the values and the state.
        w->BTMod0Click();
        w->ESG->setFocus();
        typeAndEnter("1.62");
        typeAndEnter("52");
        // Deleting the first row behind the window makes its update fail.
        QVERIFY(f.exec("DELETE FROM CJB WHERE ID = ?", {s1.id}));
        f.ui.clear();
        QVERIFY(!w->BOKClick());
        // The message starts with 更新数据失败; the editing state, the values and the open boxes are
        // kept.
        QVERIFY(f.ui.messageTexts().value(0).startsWith("更新数据失败"));
        QVERIFY(w->isEditing() && w->DBG->isEditing() && w->BOK->isEnabled());
        QVERIFY(!w->ESG->isReadOnly());
        QCOMPARE(w->QXZB->fieldValue(u"TZ").toDouble(), 52.0);

        // Closing with those values asks: stay, then drop them.
        f.ui.clear();
        // Queued answers are taken in the order close asks: first the save question, then the drop
        // question.
        f.ui.answerNo(); // not save
        f.ui.answerNo(); // not drop: stay
        QVERIFY(!w->close());
        QCOMPARE(f.ui.messageTexts(), (QStringList{"数据已修改, 是否保存?", "放弃所做的修改吗?"}));
        f.ui.answerNo();
        f.ui.answerYes();
        // No to saving and yes to dropping closes the window, and nothing typed reaches the
        // database.
        QVERIFY(w->close());
        QCOMPARE(f.count("SELECT COUNT(*) FROM CJB WHERE TZ IS NOT NULL"), 0);
    }

    // A value typed into a grid cell whose editor is still open when 确认, 查询 or 退出 is
    // clicked reaches the database, scored.
    void gridEditorCommittedFirst_data()
    {
        // Rows per engine and action; PostgreSQL rows only when a server is available.
        QTest::addColumn<Dialect::Kind>("engine");
        QTest::addColumn<QString>("action");
        QList<std::pair<QString, Dialect::Kind>> engines = {{"sqlite", Dialect::Kind::SQLite}};
        if (TestDatabase::postgresAvailable())
            engines.append({"postgresql", Dialect::Kind::PostgreSQL});
        for (const auto& [name, engine] : engines) {
            for (const char* action : {"确认", "查询", "退出"})
                QTest::addRow("%s %s", qPrintable(name), action) << engine << QString(action);
        }
    }
    void gridEditorCommittedFirst()
    {
        QFETCH(Dialect::Kind, engine);
        QFETCH(QString, action);
        Fixture f(engine);
        QVERIFY(f.ok);
        const Student s1 = f.student("女", "体育1班", "102001");
        const Student s2 = f.student("女", "体育1班", "102001");
        QVERIFY(f.addStudent(s1) && f.addStudent(s2));
        // Inside the main window, as the program shows it.
        registerScoreEntryWindow();
        TFmain main(f.db.dm());
        main.resize(1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // QPointer becomes null when the window is deleted, which the 退出 case waits for.
        QPointer<TFtbcjgl> w(qobject_cast<TFtbcjgl*>(main.OpenChildWindow("TFtbcjgl")));
        QVERIFY(w);
        query(*w, kYear);
        QTest::mouseClick(w->BTMod0, Qt::LeftButton);
        // Leaves the editor open with 7.5 in the WSCJ cell of row 0.
        QVERIFY(typeIntoGridCell(w->DBG, 0, "WSCJ", "7.5"));

        f.ui.clear();
        if (action == "确认") {
            QTest::mouseClick(w->BOK, Qt::LeftButton);
            QVERIFY(!w->isEditing() && !w->BOK->isEnabled());
        } else if (action == "查询") {
            // One yes answers the save question that 查询 asks.
            f.ui.answerYes(); // save
            QTest::mouseClick(w->BQuery, Qt::LeftButton);
            QCOMPARE(f.ui.messageTexts().value(0), QString("数据已修改, 是否保存?"));
        } else {
            f.ui.answerYes(); // save
            // SpeedButton8 closes the window; the yes answers its save question.
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
            QTRY_VERIFY(!w);
        }
        QCoreApplication::processEvents();
        // Every queued answer was used, so no expected question was skipped.
        QCOMPARE(f.ui.unansweredQuestions, 0);
        QVERIFY(!w || !w->QXZB->hasPendingChanges());
        // Whichever button is used, the cell value reaches the database with its score and grade,
        // and the second row stays NULL.
        QCOMPARE(f.valueOf(s1.id, "WSCJ").toDouble(), 7.5);
        QCOMPARE(f.valueOf(s1.id, "WSDF").toDouble(), 20.0); // (0, 8.0] of a woman: 100 points
        QCOMPARE(f.valueOf(s1.id, "WSPJ").toString(), QString("优秀"));
        QVERIFY(f.valueOf(s2.id, "WSCJ").isNull());
    }

    // The filter row on with text typed, then 查询 again, 退出, or the main window closed.
    void filterRowThenRequeryOrClose_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("查询") << "查询";
        QTest::newRow("退出") << "退出";
        QTest::newRow("main window closed") << "main";
    }
    void filterRowThenRequeryOrClose()
    {
        QFETCH(QString, then);
        Fixture f(Dialect::Kind::SQLite);
        QVERIFY(f.ok);
        for (int i = 0; i < 3; ++i)
            QVERIFY(f.addStudent(f.student("男", "体育1班", "102001")));
        registerScoreEntryWindow();
        auto main = std::make_unique<TFmain>(f.db.dm());
        main->resize(1200, 800);
        main->show();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QPointer<TFtbcjgl> w(qobject_cast<TFtbcjgl*>(main->OpenChildWindow("TFtbcjgl")));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        query(*w, kYear);
        QCOMPARE(w->QXZB->rowCount(), 3);

        // SpeedButton9 toggles the filter row of the grid header.
        QTest::mouseClick(w->SpeedButton9, Qt::LeftButton);
        auto* header = static_cast<GridHeader*>(w->DBG->view()->header());
        QLineEdit* filter = header->filterEdit(w->QXZB->fieldIndex(u"XSXM"));
        QVERIFY(filter && filter->isVisible());
        QTest::mouseClick(filter, Qt::LeftButton);
        // Names run 学生1 to 学生3, so "2" leaves one row shown.
        QTest::keyClicks(filter, "2");
        QCOMPARE(w->DBG->displayRows().size(), 1);

        if (then == "查询") {
            QTest::mouseClick(w->BQuery, Qt::LeftButton);
            QCOMPARE(w->QXZB->rowCount(), 3);
            QCOMPARE(w->DBG->displayRows().size(), 1); // the filter stays with its column
            QTest::mouseClick(w->SpeedButton9, Qt::LeftButton);
            // Filter row off, query again, then close with SpeedButton8.
            QTest::mouseClick(w->BQuery, Qt::LeftButton);
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
        } else if (then == "退出") {
            QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
        } else {
            // The yes answers the main window's quit question.
            f.ui.answerYes(); // 确定退出
            QVERIFY(main->close());
        }
        // The child window is deleted when closed, so the QPointer becomes null and the MDI area
        // is left empty.
        QTRY_VERIFY(!w); // freed on close
        QCOMPARE(main->mdiArea()->subWindowList().size(), 0);
        main.reset();
    }

    // A class of thirty typed with the keyboard alone, confirmed; the database then holds what
    // the engine gives for the same values.
    void wholeClassByKeyboard_data() { TestDatabase::addEngineRows(); }
    void wholeClassByKeyboard()
    {
        QFETCH(Dialect::Kind, engine);
        Fixture f(engine);
        QVERIFY(f.ok);
        QList<Student> students;
        for (int i = 0; i < 30; ++i) {
            // Every third student, from index 0, is a woman: 10 women and 20 men.
            students << f.student(i % 3 == 0 ? "女" : "男", "体育1班", "102001");
            QVERIFY(f.addStudent(students.last()));
        }
        // Rows of another year to score the expectations on.
        const Student man = f.student("男", "x", "102001", "1999");
        const Student woman = f.student("女", "x", "102001", "1999");
        QVERIFY(f.addStudent(man) && f.addStudent(woman));

        const QStringList runs = {"3.05", "3.18", "3.40", "3.59", "4.10", "4.45", "2.58"};
        const QStringList walks = {"3.10", "3.35", "3.55", "4.05", "2.59"};
        // Values are fixed by index. E.g. i = 1 is a man: height 1.58, weight 52, lung 2597, reach
        // 2.5, pull-ups 3, jump 169, 50 m 6.85, 1000 m 3.18.
        const auto valuesOf = [&](int i) {
            const bool female = i % 3 == 0;
            QList<std::pair<QString, QString>> v = {
                {"ESG", QString::number(1.55 + (i % 10) * 0.03, 'f', 2)},
                {"ETZ", QString::number(45 + (i * 7) % 40)},
                {"EFHL", QString::number(2500 + i * 97)},
                {"EQQ", QString::number(-3 + (i * 5) % 25) + (i % 2 ? ".5" : "")}};
            if (female)
                v << std::pair{QString("EYW"), QString::number(20 + (i * 4) % 40)};
            else
                v << std::pair{QString("EYT"), QString::number((i * 3) % 25)};
            v << std::pair{QString("ETY"), QString::number(160 + (i * 9) % 110)}
              << std::pair{QString("EWS"), QString::number(6.5 + (i % 9) * 0.35, 'f', 2)};
            if (female)
                v << std::pair{QString("EBB"), walks[i % walks.size()]};
            else
                v << std::pair{QString("EQM"), runs[i % runs.size()]};
            return v;
        };

        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear, "体育1班");
        QCOMPARE(w->QXZB->rowCount(), 30);
        w->BTMod0Click();
        w->ESG->setFocus();
        // Each student's values are typed in focus order. Enter on the last box moves to the next
        // student, so the loop never moves rows itself.
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(w->QXZB->currentRow(), i);
            QCOMPARE(w->EXH->text(), students[i].xh);
            for (const auto& [box, text] : valuesOf(i))
                QCOMPARE(typeAndEnter(text), box); // the focus walks the boxes by sex
            QVERIFY(f.ui.messages.isEmpty());
        }
        // After the thirtieth student the focus is back on the height box.
        QCOMPARE(QApplication::focusWidget(), w->ESG);
        QVERIFY(w->BOKClick());
        QVERIFY(!w->QXZB->hasPendingChanges() && !w->isEditing() && w->ESG->isReadOnly());

        // The engine on a fresh one-row dataset with the same values.
        const QHash<QString, QString> fieldOf = {
            {"ESG", "SG"},   {"ETZ", "TZ"},   {"EFHL", "FHLCJ"}, {"EQQ", "QQCJ"}, {"EYT", "YTCJ"},
            {"EYW", "YWCJ"}, {"ETY", "TYCJ"}, {"EWS", "WSCJ"},   {"EQM", "QMCJ"}, {"EBB", "BBCJ"}};
        // Height and weight both map to the BMI scorer; each other box maps to its item's scorer.
        const QHash<QString, double (*)(Dataset&)> opOf = {
            {"ESG", DBGSGTZDFGetValue}, {"ETZ", DBGSGTZDFGetValue}, {"EFHL", DBGFHLDFGetValue},
            {"EQQ", DBGQQDFGetValue},   {"EYT", DBGYTDFGetValue},   {"EYW", DBGYWDFGetValue},
            {"ETY", DBGTYDFGetValue},   {"EWS", DBGWSDFGetValue},   {"EQM", DBGQMDFGetValue},
            {"EBB", DBGBBDFGetValue}};
        int bonuses = 0;
        for (int i = 0; i < 30; ++i) {
            // Edited here but not posted.
            Dataset expected;
            expected.setConnection(f.db.dm().DBConn(), &f.db.dm().dialect());
            // Women's expectations use the 1999 woman row and men's the 1999 man row, so
            // sex-dependent standards match.
            expected.setSql("SELECT * FROM CJB WHERE ID = ?", {i % 3 == 0 ? woman.id : man.id});
            QVERIFY(expected.open() && expected.rowCount() == 1 && expected.edit());
            for (const auto& [box, text] : valuesOf(i))
                expected.setFieldValue(fieldOf[box], text.toDouble());
            // Only the items typed are scored, as in the window.
            for (const auto& [box, text] : valuesOf(i))
                opOf[box](expected);
            // The totals come after the item scores, as Enter does in the window.
            QVERIFY(Scoring::RecalcTotals(expected));
            for (const QString& field : kScoredFields) {
                const QVariant stored = f.valueOf(students[i].id, field);
                const QVariant engine = expected.fieldValue(field);
                QVERIFY2(sameCell(stored, engine),
                         qPrintable(QString("student %1 %2: stored %3, engine %4")
                                        .arg(i)
                                        .arg(field, stored.toString(), engine.toString())));
            }
            QVERIFY(f.valueOf(students[i].id, "ZF").toDouble() > 0);
            // At least one student must earn a bonus, e.g. a 1000 m time of 2.58, inside item 11's
            // 110-point interval.
            bonuses += f.valueOf(students[i].id, "JF").toDouble() > 0 ? 1 : 0;
        }
        QVERIFY(bonuses > 0); // the class includes bonus performances
    }

    // 打印, 导出Excel表 and the exchange files are named by year, class and operator.
    void printExcelAndExchange()
    {
        Fixture f(Dialect::Kind::SQLite);
        QVERIFY(f.ok);
        QVERIFY(f.addStudent(f.student("男", "体育1班", "102001")));
        auto w = openWindow(f);
        QVERIFY(w);
        query(*w, kYear, "体育1班");

        // The print title carries year and operator name, not the class, and the footer counts
        // 共1个.
        w->BPrintClick();
        QCOMPARE(f.ui.previews.size(), 1);
        QProcess p;
        p.start("pdftotext", {"-layout", f.ui.previews[0], "-"});
        p.waitForFinished(60000);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* s : {"北方示范学院", "学生体标测验成绩表_2026_王老师", "共1个", "学生1"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);

        w->exportToExcel();
        const QString file = ExcelFolder() + "学生体标测验成绩表_2026_102001_王老师.xlsx";
        QCOMPARE(f.ui.messageTexts().last(), "导出成功!\r\n" + file);
        QString error;
        const std::optional<Sheet> sheet = readWorkbook(file, QString(), &error);
        QVERIFY2(sheet, qPrintable(error));
        // The band row comes first, then the captions, then the one student.
        QCOMPARE(sheet->header.first(), QString("基本信息"));
        // readWorkbook takes the band row as the header, so rows[0] are the captions and rows[1]
        // is the student; 学号 is the second caption.
        QCOMPARE(sheet->rows.size(), 2);
        QCOMPARE(sheet->rows[0].value(1).toString(), QString("学号"));

        // The exchange title adds the class between the year and the operator id.
        QCOMPARE(w->exchangeTitle(), QString("体标测验成绩表_2026_体育1班_102001_王老师"));
        const QString exchange = f.env.path("体标测验成绩表_2026_体育1班_102001_王老师_x.XA1");
        f.ui.chooseNextFile(exchange);
        w->BExportClick();
        QVERIFY(QFileInfo::exists(exchange));
        QCOMPARE(f.ui.messageTexts().last(), QString("成功完成导出..."));

        // The file of a class is refused by a window set to all classes.
        w->CBJ->setEditText(QString());
        // With the class cleared, the window expects the title without a class and refuses the
        // file, naming the expected one.
        f.ui.chooseNextFile(exchange);
        w->BImportClick();
        QCOMPARE(f.ui.messageTexts().last(),
                 QString("请选择正确的文件...\r\n应该是“体标测验成绩表_2026_102001_王老师”文件"));
        // The refused import leaves the window editing, so 取消 ends it.
        QVERIFY(w->DBG->isEditing() && w->BOK->isEnabled());
        w->BCanClick();

        // Imported rows are pending: the message says how many, and that 确认 writes them.
        const Student other = f.student("女", "体育1班", "102001");
        QVERIFY(f.addStudent(other));
        // The first student's ID, current after the one-row query.
        const QString id = w->QXZB->fieldValue(u"ID").toString();
        // MEMO is set on every row after the export, so the file still holds a NULL MEMO.
        QVERIFY(f.exec("UPDATE CJB SET MEMO = ?", {QString("改过")}));
        query(*w, kYear, "体育1班");
        f.ui.clear();
        f.ui.chooseNextFile(exchange);
        QTest::mouseClick(w->BImport, Qt::LeftButton);
        // Only the row from the file is pending.
        QCOMPARE(f.ui.messageTexts(),
                 QStringList{"成功完成导入...\r\n现有 1 条记录待保存, 按 确认 写入数据库"});
        QTest::mouseClick(w->BOK, Qt::LeftButton);
        // 确认 writes the file's NULL MEMO back to the exported row, while the new student keeps 改过.
        QVERIFY(f.valueOf(id, "MEMO").isNull());
        QCOMPARE(f.valueOf(other.id, "MEMO").toString(), QString("改过"));
    }
};

QTEST_MAIN(TestScoreWindow)
#include "tst_score_window.moc"
