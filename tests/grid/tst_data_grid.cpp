/*
 * Qt Test suite for DataGrid, TreeGrid and the proxy models beneath them, run against a SQLite
 * test database. Each test builds its own Fixture, which inserts 12 students and 10 linked XYZYB
 * rows and opens three datasets on them. The tests change data through the dataset or through
 * simulated keys and clicks. They then compare what the grid shows — its display rows, footers,
 * cell texts and tree dumps — with what the dataset holds. The helpers flatten a tree into
 * indented text, type non-Latin text, find the open editor widget, and locate a dataset row's cell
 * through any group rows.
 */
#include "data/dataset.h"
#include "data/dataset_model.h"
#include "grid/column_filter_proxy_model.h"
#include "grid/column_settings_proxy_model.h"
#include "grid/data_grid.h"
#include "grid/grid_header.h"
#include "grid/grouping_proxy_model.h"
#include "grid/id_tree_proxy_model.h"
#include "grid/tree_grid.h"
#include "support/test_database.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
// Twelve students in three colleges; one name in Latin letters for the case-blind filter.
const char* const kStudents[][6] = {
    {"2006001", "张伟", "男", "体育学院", "2006", "1"},
    {"2006002", "王芳", "女", "体育学院", "2006", "1"},
    {"2006003", "李强", "男", "体育学院", "2005", "1"},
    {"2006004", "Anna", "女", "体育学院", "2005", "1"},
    {"2006005", "刘洋", "男", "体育学院", "2006", "1"},
    {"2006006", "陈静", "女", "文学院", "2006", "2"},
    {"2006007", "杨帆", "男", "文学院", "2005", "2"},
    {"2006008", "赵敏", "女", "文学院", "2006", "2"},
    {"2006009", "黄磊", "男", "文学院", "2006", "2"},
    {"2006010", "周杰", "男", "理学院", "2005", "3"},
    {"2006011", "吴昊", "男", "理学院", "2006", "3"},
    {"2006012", "孙悦", "男", "理学院", "2006", "3"},
};

// Colleges and majors linked by PID: two roots, a PID with no row, a cycle, a self link.
const char* const kColleges[][4] = {
    {"1", "0", "体育学院", ""},
    {"2", nullptr, "文学院", ""},
    {"3", "0", "理学院", ""},
    {"11", "1", "体育学院", "运动训练"},
    {"12", "1", "体育学院", "社会体育"},
    {"21", "2", "文学院", "汉语言"},
    {"50", "99", "外校", "孤儿"},
    {"60", "61", "甲", "甲"},
    {"61", "60", "乙", "乙"},
    {"70", "70", "自己", "自己"},
};

// A null pointer in the tables above becomes a null QVariant, so the bound value is written as SQL
// NULL; college 2 gets no PID this way.
QVariant orNull(const char* text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

// Owns a fresh database and three datasets per test, so no test sees another's edits. ok stays
// false if any insert or count check fails, and every test verifies it first.
struct Fixture
{
    TestDatabase db{Dialect::Kind::SQLite};
    std::unique_ptr<Dataset> students;
    std::unique_ptr<Dataset> colleges; // ID, PID, XY, ZY: all rows
    std::unique_ptr<Dataset> lookup;   // ID, XY: the colleges only
    bool ok = false;

    Fixture()
    {
        // Each early return leaves ok false and the datasets unopened.
        if (!db.createSchema())
            return;
        QSqlQuery q(db.dm().DBConn());
        q.prepare("INSERT INTO XSB (ID, XM, XB, XY, NJ, XYID) VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& s : kStudents) {
            // The six values bind positionally in the INSERT's column order.
            for (const char* v : s)
                q.addBindValue(orNull(v));
            if (!q.exec())
                return;
        }
        q.prepare("INSERT INTO XYZYB (ID, PID, XY, ZY) VALUES (?, ?, ?, ?)");
        for (const auto& c : kColleges) {
            for (const char* v : c)
                q.addBindValue(orNull(v));
            if (!q.exec())
                return;
        }
        students = open("SELECT ID, XM, XB, XY, NJ, XYID FROM XSB ORDER BY ID");
        colleges = open("SELECT ID, PID, XY, ZY FROM XYZYB ORDER BY ID");
        // College 2 has a NULL PID, so PID IS NULL is needed to get all three colleges (IDs 1, 2,
        // 3) and no majors.
        lookup = open("SELECT ID, XY FROM XYZYB WHERE PID = 0 OR PID IS NULL ORDER BY ID");
        // Checks that each table holds exactly the rows inserted: 12 students, 10 XYZYB rows, and
        // 3 colleges for the lookup.
        ok = students->rowCount() == 12 && colleges->rowCount() == 10 && lookup->rowCount() == 3;
    }

    // Opens a dataset on the fixture's own connection, so it reads the rows inserted above.
    std::unique_ptr<Dataset> open(const QString& sql)
    {
        auto ds = std::make_unique<Dataset>();
        ds->setConnection(db.dm().DBConn(), &db.dm().dialect());
        ds->setSql(sql);
        ds->open();
        return ds;
    }

    int field(const char* name) const { return students->fieldIndex(QString::fromLatin1(name)); }
    QString value(int row, const char* name) const
    {
        return students->value(row, field(name)).toString();
    }
    // Scans the dataset in its current order, which tests change by sorting, and returns -1 when
    // no row has that ID.
    int rowOf(const QString& id) const
    {
        for (int r = 0; r < students->rowCount(); ++r) {
            if (value(r, "ID") == id)
                return r;
        }
        return -1;
    }
    // Appends and posts a student.
    void add(const QString& id, const QString& xm, const QString& xb, const QString& xy)
    {
        // Fields not set here, such as NJ and XYID, keep whatever append gives them; groupAverages
        // relies on NJ having no value.
        students->append();
        students->setFieldValue(u"ID", id);
        students->setFieldValue(u"XM", xm);
        students->setFieldValue(u"XB", xb);
        students->setFieldValue(u"XY", xy);
        students->post();
    }
    // Moves the dataset's current row to the student before editing, so a grid that follows the
    // current row moves there too.
    void set(const QString& id, const char* name, const QVariant& v)
    {
        students->setCurrentRow(rowOf(id));
        students->edit();
        students->setFieldValue(QString::fromLatin1(name), v);
        students->post();
    }
};

// Builds six columns in the dataset's field order, so tests can index them: columns[1] is XM,
// columns[2] XB and columns[4] NJ. ID and XM form the band "学生"; ID, XM and NJ carry footers; XB
// is list-only on two items; XYID is a lookup into the given dataset.
QList<DataGrid::Column> studentColumns(Dataset* lookup)
{
    DataGrid::Column id{.field = "ID", .caption = "学号", .width = 90, .footer = "共0条"};
    id.band = "学生";
    DataGrid::Column xm{.field = "XM", .caption = "姓名", .footer = "共,0个", .band = "学生"};
    DataGrid::Column xb{.field = "XB", .caption = "性别", .width = 50};
    xb.editor = DataGrid::Editor::ListOnly;
    xb.items = QStringList{"男", "女"};
    DataGrid::Column xy{.field = "XY", .caption = "学院", .width = 100};
    DataGrid::Column nj{.field = "NJ", .caption = "入学年度", .footer = "平均0.00分"};
    nj.editor = DataGrid::Editor::Number;
    DataGrid::Column xyid{.field = "XYID", .caption = "学院(查)", .width = 100};
    xyid.editor = DataGrid::Editor::Lookup;
    // The lookup stores the lookup row's ID, lists ID and XY under the two captions, and shows XY
    // in the cell.
    xyid.lookup = {lookup, "ID", {"ID", "XY"}, {"编号", "学院"}, "XY"};
    return {id, xm, xb, xy, nj, xyid};
}

// The tree as lines: two blanks per level, column 0's text.
QStringList dump(const QAbstractItemModel& model, const QModelIndex& parent = {}, int depth = 0)
{
    // Walks the tree depth-first so each child line follows its parent; the colleges tree starts
    // "1", "  11", "  12".
    QStringList lines;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        lines << QString(depth * 2, u' ') + i.data().toString();
        lines += dump(model, i, depth + 1);
    }
    return lines;
}

// Types text as key presses (QTest::keyClicks takes Latin-1 only).
void type(QWidget* widget, const QString& text)
{
    // Sends each character as a key event with Key_unknown and the character as its text, which
    // editors accept as typed input.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Follows focus proxies from the current cell's index widget to the widget that receives keys.
// Returns null when no editor is open at the current cell.
QWidget* editorOf(QTreeView* view)
{
    QWidget* editor = view->indexWidget(view->currentIndex());
    while (editor && editor->focusProxy())
        editor = editor->focusProxy();
    return editor;
}

// The view index of a dataset row's cell in a grid.
QModelIndex cellOf(const DataGrid& grid, int datasetRow, const char* field)
{
    // Treats view columns as dataset field indexes.
    const QAbstractItemModel* model = grid.view()->model();
    const int column = grid.dataset()->fieldIndex(QString::fromLatin1(field));
    // Searches depth-first, descending into group rows through column 0. A data row is matched
    // when its column 0 text equals the dataset row's field 0 (the ID), so it depends on column 0
    // holding a unique ID. If no row matches, the result is an invalid index.
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, column, parent);
            if (i.data(GroupingProxyModel::IsGroupRole).toBool()) {
                if (QModelIndex found = find(model->index(r, 0, parent)); found.isValid())
                    return found;
            } else if (i.siblingAtColumn(0).data().toString() ==
                       grid.dataset()->value(datasetRow, 0).toString()) {
                return i;
            }
        }
        return QModelIndex();
    };
    return find(QModelIndex());
}

void makeCurrent(const DataGrid& grid, const QModelIndex& index)
{
    // Sets the current index through the selection model, as a click does, so the grid's handling
    // of the current row runs. The whole row is selected and earlier selections are cleared.
    grid.view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
}
} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The proxies under the model tester, through every kind of source change; after each
    // change the live tree equals one grouped afresh from the same rows.
    void proxiesFollowEveryChange_data()
    {
        // An empty list runs the same changes on an ungrouped proxy.
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("flat") << QStringList{};
        QTest::newRow("by college") << QStringList{"XY"};
        QTest::newRow("by college and sex") << QStringList{"XY", "XB"};
    }
    void proxiesFollowEveryChange()
    {
        QFETCH(QStringList, groups);
        Fixture f;
        QVERIFY(f.ok);
        using Mode = QAbstractItemModelTester::FailureReportingMode;
        // Stacks the chain DatasetModel → ColumnSettingsProxyModel → ColumnFilterProxyModel →
        // GroupingProxyModel, and puts a model tester on each proxy, so every signal they emit is
        // checked for consistency.
        DatasetModel base(f.students.get());
        ColumnSettingsProxyModel settings;
        settings.setSourceModel(&base);
        ColumnFilterProxyModel filter;
        filter.setSourceModel(&settings);
        GroupingProxyModel grouping;
        grouping.setSourceModel(&filter);
        QList<int> columns;
        for (const QString& g : groups)
            columns << f.students->fieldIndex(g);
        grouping.setGroupColumns(columns);
        // Group rows also carry an average, which must follow every change too.
        grouping.setGroupAverage(f.field("NJ"), "平均0.00");
        QAbstractItemModelTester t1(&settings, Mode::QtTest), t2(&filter, Mode::QtTest),
            t3(&grouping, Mode::QtTest);

        // The same rows grouped from scratch.
        const auto fresh = [&] {
            GroupingProxyModel g;
            g.setSourceModel(&filter);
            g.setGroupColumns(columns);
            g.setGroupAverage(f.field("NJ"), "平均0.00");
            return dump(g);
        };
        QStringList log;
        // Records structural signals by name, so the tests can tell a move (remove plus insert), a
        // layout change and a reset apart.
        for (auto [signal, name] : {std::pair{&QAbstractItemModel::rowsRemoved, "removed"},
                                    {&QAbstractItemModel::rowsInserted, "inserted"}})
            connect(&grouping, signal, &grouping, [&log, name] { log << name; });
        connect(&grouping, &QAbstractItemModel::modelReset, &grouping, [&log] { log << "reset"; });
        connect(&grouping, &QAbstractItemModel::layoutAboutToBeChanged, &grouping,
                [&log] { log << "layout?"; });
        connect(&grouping, &QAbstractItemModel::layoutChanged, &grouping,
                [&log] { log << "layout"; });
        QSignalSpy changed(&grouping, &QAbstractItemModel::dataChanged);

        // All 理学院 students are 男, so the first add forces a new sex subgroup; the second forces a
        // new college group.
        f.add("2006013", "新甲", "女", "理学院");   // a new sex under a college
        f.add("2006014", "新乙", "男", "外语学院"); // a new college
        QCOMPARE(dump(grouping), fresh());

        // An edit of a group column moves the row; of another column, it only changes.
        log.clear();
        f.set("2006001", "XY", "理学院");
        // Grouped, moving 2006001 between colleges must show as a removal then an insertion, not a
        // reset. Flat, XY is just another column, so no structural signal is expected.
        QCOMPARE(log, groups.isEmpty() ? QStringList() : QStringList({"removed", "inserted"}));
        QCOMPARE(dump(grouping), fresh());
        log.clear();
        changed.clear();
        f.set("2006002", "XM", "改名");
        QCOMPARE(log, QStringList());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(dump(grouping), fresh());
        // An edit of the averaged column changes the group rows' text, nothing else.
        const QStringList before = dump(grouping);
        changed.clear();
        // 2006003 is in 体育学院, so the average in its group rows changes too. More than one
        // dataChanged is expected when grouped: one for the row, at least one for its group rows.
        f.set("2006003", "NJ", 2010);
        QCOMPARE(log, QStringList());
        QCOMPARE(dump(grouping), fresh());
        if (!groups.isEmpty()) {
            QVERIFY(dump(grouping) != before);
            QVERIFY(changed.size() > 1); // the row and its groups
        }

        // The last row of a group takes the group with it.
        f.students->setCurrentRow(f.rowOf("2006014"));
        f.students->deleteRow();
        QCOMPARE(dump(grouping), fresh());
        QVERIFY(!dump(grouping).join("").contains("外语学院"));

        // A sort is a layout change; a persistent index stays on its student.
        const QPersistentModelIndex tracked = [&] {
            QModelIndex i;
            for (int r = 0; r < grouping.rowCount(i) && grouping.isGroup(grouping.index(r, 0, i));)
                i = grouping.index(r, 0, i);
            return grouping.index(0, 0, i);
        }();
        const QString trackedId = tracked.data().toString();
        log.clear();
        // Sorting the dataset must surface as layoutAboutToBeChanged then layoutChanged, with no
        // reset, so persistent indexes are kept.
        QVERIFY(f.students->setSort("XM DESC"));
        QCOMPARE(log, QStringList({"layout?", "layout"}));
        QCOMPARE(tracked.data().toString(), trackedId);
        QCOMPARE(dump(grouping), fresh());

        filter.setColumnFilter(f.field("XB"), "女");
        QCOMPARE(dump(grouping), fresh());
        // Clears the filter again before the append, so the later checks see every row.
        filter.setColumnFilter(f.field("XB"), QString());
        f.students->append();
        // A row appended and cancelled must leave no trace in the grouped tree.
        f.students->cancel();
        QCOMPARE(dump(grouping), fresh());

        // Drops the edits posted in this test, and refresh re-reads the table. That restores the
        // fixture's rows: 12 flat, or 3 colleges at top level when grouped.
        f.students->cancelBatch();
        QVERIFY(f.students->refresh());
        QCOMPARE(dump(grouping), fresh());
        QCOMPARE(grouping.rowCount(), groups.isEmpty() ? 12 : 3);
    }

    void groupsTwoLevelsWithSubtotals()
    {
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.setGroupFields({"XY", "XB"});

        QStringList groups;
        // Data rows must sit at level 2, below the college level 0 and the sex level 1.
        for (const DataGrid::DisplayRow& row : grid.displayRows()) {
            if (row.isGroup)
                groups << QString(row.level * 2, u' ') + row.groupText;
            else
                QCOMPARE(row.level, 2);
        }
        // Colleges in pinyin order (理 < 体 < 文), then 男 < 女.
        QCOMPARE(groups, QStringList({"学院: 理学院 (小计3个)", "  性别: 男 (小计3个)",
                                      "学院: 体育学院 (小计5个)", "  性别: 男 (小计3个)",
                                      "  性别: 女 (小计2个)", "学院: 文学院 (小计4个)",
                                      "  性别: 男 (小计2个)", "  性别: 女 (小计2个)"}));
        // Eight group rows plus the twelve students: 理学院 3 男; 体育学院 3 男 and 2 女; 文学院 2 男 and 2 女.
        QCOMPARE(grid.displayRows().size(), 8 + 12);

        // A collapsed group keeps its own row and hides everything under it.
        QAbstractItemModel* model = grid.view()->model();
        // Top-level row 1 is 体育学院 in the order 理, 体, 文; collapsing it hides its 2 sex groups and 5
        // students.
        grid.view()->collapse(model->index(1, 0));
        QList<DataGrid::DisplayRow> rows = grid.displayRows();
        QCOMPARE(rows.size(), 20 - 2 - 5);
        // Rows 0 to 4 are 理学院, its 男 group and its three students, so 体育学院 is row 5 and 文学院
        // follows at once.
        QCOMPARE(rows[5].groupText, QString("学院: 体育学院 (小计5个)"));
        QCOMPARE(rows[6].groupText, QString("学院: 文学院 (小计4个)"));

        // Selected group rows are left out; data rows come in display order.
        grid.view()->expandAll();
        rows = grid.displayRows();
        QModelIndexList shown; // the view's rows, as displayRows lists them
        // indexBelow visits only expanded rows in display order, which displayRows must match one
        // for one.
        for (QModelIndex i = model->index(0, 0); i.isValid(); i = grid.view()->indexBelow(i))
            shown << i;
        QCOMPARE(shown.size(), rows.size());
        QItemSelectionModel* selection = grid.view()->selectionModel();
        grid.clearSelection();
        // After expandAll, rows 0 and 5 are the 理学院 and 体育学院 group rows; rows 2 and 12 are
        // students.
        for (int i : {12, 2, 0, 5}) // out of order, group rows 0 and 5 among them
            selection->select(shown[i], QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(rows[0].isGroup && rows[5].isGroup && !rows[2].isGroup && !rows[12].isGroup);
        // Group rows are dropped from the result, and the data rows come back in display order
        // whatever the selection order.
        const QList<int> expected = {rows[2].datasetRow, rows[12].datasetRow};
        QCOMPARE(grid.selectedDatasetRows(), expected);
        grid.clearSelection();
        QVERIFY(grid.selectedDatasetRows().isEmpty());
    }

    // Group rows: the count, then the average of a column over the rows with a value; an
    // average may count only values above 0 (rows not yet tested), in the footer too.
    void groupAverages()
    {
        Fixture f;
        QVERIFY(f.ok);
        // 2006010's NJ becomes NULL and 2006007's becomes 0, so one group has a missing value and
        // another a zero.
        f.set("2006010", "NJ", QVariant()); // 理学院: 2006, 2006 and no value
        f.set("2006007", "NJ", 0);          // 文学院: 2006, 0, 2006, 2006
        QList<DataGrid::Column> columns = studentColumns(f.lookup.get());
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(columns);
        // The count pattern replaces the default "小计0个", and the average is appended after it.
        grid.setGroupSummary("小计0人");
        grid.setGroupAverage("NJ", "平均年级0.00");
        grid.setGroupFields({"XY"});
        const auto groupTexts = [&grid] {
            QStringList texts;
            for (const DataGrid::DisplayRow& row : grid.displayRows()) {
                if (row.isGroup)
                    texts << row.groupText;
            }
            return texts;
        };
        // 理学院: (2006 + 2006) / 2 over the two with a value. 体育学院: 10028 / 5 = 2005.60. 文学院: (2006
        // + 0 + 2006 + 2006) / 4 = 1504.50, since the zero counts.
        QCOMPARE(groupTexts(), QStringList({"学院: 理学院 (小计3人 平均年级2006.00)",
                                            "学院: 体育学院 (小计5人 平均年级2005.60)",
                                            "学院: 文学院 (小计4人 平均年级1504.50)"}));
        QCOMPARE(grid.footerText("NJ"), "平均1823.45分"); // 20058 over the 11 with a value
        // The third argument counts only values above 0, so 文学院 becomes 6018 / 3 = 2006.00.
        grid.setGroupAverage("NJ", "平均年级0.00", true);
        QCOMPARE(groupTexts()[2], "学院: 文学院 (小计4人 平均年级2006.00)");
        // The footer has its own positive-only flag on the column: 20058 over the 10 positive
        // values is 2005.80.
        columns[4].averagePositiveOnly = true;
        grid.setColumns(columns);
        QCOMPARE(grid.footerText("NJ"), "平均2005.80分");
        // A group whose rows have no value shows 0; no average column shows none.
        f.add("2006013", "新", "男", "外语学院");
        QCOMPARE(groupTexts()[2], "学院: 外语学院 (小计1人 平均年级0.00)"); // 理 体 外 文
        // An empty field name removes the average part of the group text.
        grid.setGroupAverage(QString(), QString());
        QCOMPARE(groupTexts()[2], "学院: 外语学院 (小计1人)");
    }

    void footerFormats_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count") << "共0条" << 12.0 << "共12条";
        // A comma in the pattern groups thousands in threes, as the million case shows; below a
        // thousand nothing is inserted.
        QTest::newRow("thousands") << "共,0个" << 1234.0 << "共1,234个";
        QTest::newRow("millions") << "共,0个" << 1234567.0 << "共1,234,567个";
        QTest::newRow("below a thousand") << "共,0个" << 999.0 << "共999个";
        QTest::newRow("average") << "平均0.00分" << 72.5 << "平均72.50分";
        QTest::newRow("rounded") << "平均0.00分" << 2005.666666 << "平均2005.67分";
        // Rounding is applied to the magnitude and the sign kept: -3.456 gives -3.46.
        QTest::newRow("negative") << "平均0.00分" << -3.456 << "平均-3.46分";
        // Halves go up, decided on the decimal a real stands for (74.67499999999999...).
        QTest::newRow("a stored half") << "平均0.00分" << 74.675 << "平均74.68分";
        // 0.125 is exact in binary, so this half also rounds up, to 0.13.
        QTest::newRow("an exact half") << "平均0.00分" << 0.125 << "平均0.13分";
        // A "#" decimal is shown only when non-zero: 1.5 under "0.0#" gives "1.5", not "1.50".
        QTest::newRow("optional decimals") << "0.0#" << 1.5 << "1.5";
        // A pattern without digits is returned as it stands.
        QTest::newRow("no number") << "合计" << 5.0 << "合计";
    }
    void footerFormats()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(DataGrid::formatFooter(pattern, value), expected);
    }

    // What a number column shows and what a spreadsheet cell of it gets.
    void numberFormats_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("code");
        // Decimals -1 means the value as stored. 78.8 + 0.1 is not exactly 78.9 in binary, yet the
        // text must be "78.9".
        QTest::newRow("as stored, binary noise") << -1 << false << 78.8 + 0.1 << "78.9"
                                                 << "General";
        QTest::newRow("as stored, whole") << -1 << false << 80.0 << "80"
                                          << "General";
        // Fixed formats keep trailing zeros (4.0 gives "4.00") and give the spreadsheet code
        // "0.00"; other formats give "General".
        QTest::newRow("time") << 2 << true << 3.4 << "3.40"
                              << "0.00";
        QTest::newRow("time, whole minutes") << 2 << true << 4.0 << "4.00"
                                             << "0.00";
        QTest::newRow("time, noise") << 2 << true << 3.0 + 0.4 << "3.40"
                                     << "0.00";
        QTest::newRow("up to two") << 2 << false << 21.333333 << "21.33"
                                   << "General";
        QTest::newRow("up to two, trailing zero") << 2 << false << 78.90 << "78.9"
                                                  << "General";
        // -0.001 rounded to two places must show as "0", with no minus sign.
        QTest::newRow("up to two, negative zero") << 2 << false << -0.001 << "0"
                                                  << "General";
    }
    void numberFormats()
    {
        QFETCH(int, decimals);
        QFETCH(bool, fixed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, code);
        const NumberFormat format{decimals, fixed};
        QCOMPARE(format.text(value), shown);
        // rounded must equal the number the shown text parses to, so exported values match the
        // display.
        QCOMPARE(format.rounded(value), shown.toDouble()); // the very double of the text
        QCOMPARE(format.spreadsheetCode(), code);
        QCOMPARE(format.text(QVariant()), QString());
        // A null value of double type, as a NULL column gives, shows as empty, like an invalid
        // QVariant.
        QCOMPARE(format.text(QVariant(QMetaType::fromType<double>())), QString()); // NULL column
        // A value that is not a number passes through as its text.
        QCOMPARE(format.text(QString("甲")), QString("甲"));
    }

    // Filters narrow the rows (lookup columns by the text they show) and the footers count
    // what passes.
    void filtersAndFooters_data()
    {
        QTest::addColumn<QStringList>("filters"); // field, text, field, text...
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("average");
        // NJ holds 2006 eight times and 2005 four times: 24068 / 12 = 2005.67.
        QTest::newRow("none") << QStringList{} << "共12条"
                              << "平均2005.67分";
        // Filters match part of the text: "文" keeps the 4 文学院 students, averaging (2006 + 2005 +
        // 2006 + 2006) / 4 = 2005.75.
        QTest::newRow("college") << QStringList{"XY", "文"} << "共4条"
                                 << "平均2005.75分";
        QTest::newRow("ignoring case") << QStringList{"XM", "aN"} << "共1条"
                                       << "平均2005.00分";
        // Filters on two columns must both match. No row passes, and an empty average shows 0.00.
        QTest::newRow("both, none left") << QStringList{"XY", "文", "XM", "an"} << "共0条"
                                         << "平均0.00分";
        // XYID holds keys, yet "理" matches the shown 理学院, so the three students with key 3 pass.
        QTest::newRow("lookup text") << QStringList{"XYID", "理"} << "共3条"
                                     << "平均2005.67分";
    }
    void filtersAndFooters()
    {
        QFETCH(QStringList, filters);
        QFETCH(QString, count);
        QFETCH(QString, average);
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.setGroupFields({"XY"});
        // The list holds field and text pairs; i + 1 < size skips a trailing odd entry.
        for (int i = 0; i + 1 < filters.size(); i += 2)
            grid.setColumnFilter(filters[i], filters[i + 1]);
        QCOMPARE(grid.footerText("ID"), count);
        QCOMPARE(grid.footerText("NJ"), average);
        QCOMPARE(grid.footerText("XB"), QString()); // no footer
        int dataRows = 0;
        for (const DataGrid::DisplayRow& row : grid.displayRows())
            dataRows += row.isGroup ? 0 : 1;
        // The count footer must equal the data rows actually displayed, group rows left out.
        QCOMPARE(QString("共%1条").arg(dataRows), count);

        // The filter row's edits drive the same filters; clearing them shows every row.
        grid.setFilterVisible(true);
        // Each column's filter-row edit must show the filter set through the API. Clearing an edit
        // removes that filter.
        auto* header = static_cast<GridHeader*>(grid.view()->header());
        for (int i = 0; i + 1 < filters.size(); i += 2) {
            QLineEdit* edit = header->filterEdit(f.field(qPrintable(filters[i])));
            QVERIFY(edit);
            QCOMPARE(edit->text(), filters[i + 1]);
            edit->clear();
        }
        QCOMPARE(grid.footerText("ID"), QString("共12条"));
        // Footers update when a row is posted; XM's pattern counts the same rows with thousands
        // grouping.
        f.add("2006013", "新", "女", "文学院");
        QCOMPARE(grid.footerText("ID"), QString("共13条"));
        QCOMPARE(grid.footerText("XM"), QString("共13个"));
    }

    // Browsing is read-only on the information colour; editing is white. Row colours come
    // from the hook.
    void editingStateAndRowColours()
    {
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTreeView* view = grid.view();
        const QModelIndex cell = cellOf(grid, 0, "XM");

        QVERIFY(!grid.isEditing());
        // In browse mode the view takes the tooltip base colour and cells are not editable, so
        // Return opens no editor.
        QCOMPARE(view->palette().color(QPalette::Base),
                 QToolTip::palette().color(QPalette::ToolTipBase));
        QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
        makeCurrent(grid, cell);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(!editorOf(view));

        grid.setEditing(true);
        QCOMPARE(view->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(cell.flags() & Qt::ItemIsEditable);
        // Back to browsing keeps what an open editor holds.
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(editorOf(view));
        // The editor opens with its text selected, so the typed character replaces it.
        type(editorOf(view), "丙");
        // Leaving edit mode must commit the open editor, not drop its text.
        grid.setEditing(false);
        QVERIFY(!editorOf(view));
        QCOMPARE(f.value(0, "XM"), QString("丙")); // the old text was selected, so replaced
        grid.setEditing(true);
        QList<DataGrid::Column> columns = studentColumns(f.lookup.get());
        // readOnly on one column must make its cells non-editable even while the grid is editing.
        columns[1].readOnly = true;
        grid.setColumns(columns);
        // The columns rebuild the grid's rows: an index taken before is gone.
        QVERIFY(!(cellOf(grid, 0, "XM").flags() & Qt::ItemIsEditable));

        // The hook receives dataset rows. The current row moves to row 5 and the selection is
        // cleared, so neither sampled row is painted as selected.
        grid.setRowColorHook([](int row) { return row == 1 ? QColor(255, 0, 0) : QColor(); });
        makeCurrent(grid, cellOf(grid, 5, "XM"));
        grid.clearSelection();
        QApplication::processEvents();
        const QImage shot = view->viewport()->grab().toImage();
        const QRect red = view->visualRect(cellOf(grid, 1, "XM"));
        const QRect plain = view->visualRect(cellOf(grid, 2, "XM"));
        // Samples 2 pixels left of the cell's right edge at mid-height, clear of the text.
        QCOMPARE(shot.pixelColor(red.right() - 2, red.center().y()), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(plain.right() - 2, plain.center().y()), QColor(Qt::white));
    }

    // Each editor kind, typed into like a user would, then left with Tab.
    void editorsWriteWhatTheyAccept_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before"); // the cell's value first, when not empty
        QTest::addColumn<int>("editor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused"); // the dataset said no, and the grid passed it on
        // The editor kind travels through the test data as an int and is cast back in the test.
        const auto kind = [](DataGrid::Editor e) { return int(e); };
        using E = DataGrid::Editor;
        QTest::newRow("text") << "XM"
                              << "" << kind(E::Text) << "新名字"
                              << "新名字"
                              << "新名字" << false;
        QTest::newRow("number drops letters") << "NJ"
                                              << "" << kind(E::Number) << "20x07"
                                              << "2007"
                                              << "2007" << false;
        QTest::newRow("number keeps decimals") << "NJ"
                                               << "" << kind(E::Number) << "72.5"
                                               << "72.5"
                                               << "72.5" << false;
        // "其他" is not one of the items, so the cell keeps 2006001's existing 男.
        QTest::newRow("list-only refuses others") << "XB"
                                                  << "" << kind(E::ListOnly) << "其他"
                                                  << "男"
                                                  << "男" << false;
        // A value set outside the item list survives opening the editor and tabbing out unchanged.
        QTest::newRow("list-only keeps an unlisted value") << "XB"
                                                           << "未" << kind(E::ListOnly) << ""
                                                           << "未"
                                                           << "未" << false;
        QTest::newRow("list-only takes its items") << "XB"
                                                   << "" << kind(E::ListOnly) << "女"
                                                   << "女"
                                                   << "女" << false;
        QTest::newRow("pick list takes any text") << "XB"
                                                  << "" << kind(E::PickList) << "未"
                                                  << "未"
                                                  << "未" << false;
        // Typing "文" picks the 文学院 lookup row, whose ID 2 is stored while its name is shown.
        QTest::newRow("lookup stores the key") << "XYID"
                                               << "" << kind(E::Lookup) << "文"
                                               << "2"
                                               << "文学院" << false;
        QTest::newRow("memo") << "XM"
                              << "" << kind(E::Memo) << "多行"
                              << "多行"
                              << "多行" << false;
        // The dataset refuses the value and the grid does not shorten it to fit: the cell keeps 男
        // and editFailed fires once.
        QTest::newRow("too long, not cut") << "XB"
                                           << "" << kind(E::PickList) << "未知"
                                           << "男"
                                           << "男" << true;
        QTest::newRow("button cell") << "XM"
                                     << "" << kind(E::Button) << "乙"
                                     << "乙"
                                     << "乙" << false;
    }
    void editorsWriteWhatTheyAccept()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(int, editor);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        QList<DataGrid::Column> columns = studentColumns(f.lookup.get());
        for (DataGrid::Column& c : columns) {
            if (c.field == field)
                c.editor = DataGrid::Editor(editor);
        }
        grid.setColumns(columns);
        grid.setEditing(true);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The preset value is posted before the editor opens, so the editor starts from it.
        if (!before.isEmpty())
            f.set("2006001", qPrintable(field), before);

        QTreeView* view = grid.view();
        makeCurrent(grid, cellOf(grid, 0, qPrintable(field)));
        QTest::keyClick(view, Qt::Key_Return);
        QWidget* input = editorOf(view);
        QVERIFY(input);
        // Select-all goes only to editors that take text; a non-editable combo gets only the typed
        // keys.
        if (!qobject_cast<QComboBox*>(input) || qobject_cast<QComboBox*>(input)->isEditable())
            QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier); // select all, then replace
        type(input, typed);
        QSignalSpy failed(&grid, &DataGrid::editFailed);
        // Tab commits the editor, after which the dataset value and the cell text are compared.
        QTest::keyClick(input, Qt::Key_Tab);
        QCOMPARE(f.students->value(0, f.field(qPrintable(field))).toString(), stored);
        QCOMPARE(grid.cellText(0, field), shown);
        QCoreApplication::processEvents(); // failures are reported once the edit has unwound
        QCOMPARE(failed.count(), refused ? 1 : 0);
        if (refused)
            QVERIFY2(failed[0][0].toString().contains("XB"), qPrintable(failed[0][0].toString()));
    }

    void lookupShowsTheMatchingRow_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("shown");
        // Key 3 matches the lookup row of 理学院.
        QTest::newRow("number") << QVariant(3) << "理学院";
        // " 2 " must still find row 2, so the key is matched without its surrounding blanks.
        QTest::newRow("text with blanks") << QVariant(" 2 ") << "文学院";
        // A key with no lookup row, and a NULL key, both show as empty text.
        QTest::newRow("no such row") << QVariant(99) << "";
        QTest::newRow("null") << QVariant() << "";
    }
    void lookupShowsTheMatchingRow()
    {
        QFETCH(QVariant, key);
        QFETCH(QString, shown);
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        f.set("2006001", "XYID", key);
        QCOMPARE(grid.cellText(0, "XYID"), shown);
        // A change in the lookup dataset shows at once.
        f.lookup->setCurrentRow(2);
        f.lookup->edit();
        f.lookup->setFieldValue(u"XY", QString("理工学院"));
        f.lookup->post();
        QCOMPARE(grid.cellText(9, "XYID"), QString("理工学院"));
    }

    void buttonCellsReportTheirClick()
    {
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        QList<DataGrid::Column> columns = studentColumns(f.lookup.get());
        // Turns XM into a button editor, whose tool button appears once the cell's editor opens.
        columns[1].editor = DataGrid::Editor::Button;
        grid.setColumns(columns);
        grid.setEditing(true);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy clicked(&grid, &DataGrid::cellButtonClicked);
        makeCurrent(grid, cellOf(grid, 3, "XM"));
        QTest::keyClick(grid.view(), Qt::Key_Return);
        auto* button =
            grid.view()->indexWidget(grid.view()->currentIndex())->findChild<QToolButton*>();
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The signal carries the dataset row and the field name of the cell whose button was
        // clicked.
        QCOMPARE(clicked[0][0].toInt(), 3);
        QCOMPARE(clicked[0][1].toString(), QString("XM"));
        // The editor must still be open after the click.
        QVERIFY(editorOf(grid.view())); // the click did not end the edit
    }

    // Enter opens the editor, Tab walks the row's cells and into the next data row (over a
    // group row when grouped), Down commits and moves.
    void keyboardWalksTheCells_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("flat") << false;
        QTest::newRow("grouped") << true;
    }
    void keyboardWalksTheCells()
    {
        QFETCH(bool, grouped);
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        QList<DataGrid::Column> columns = studentColumns(f.lookup.get());
        // Only XM, XB and NJ are visible, and XB is made a text editor, so Tab passes through
        // three text editors.
        for (DataGrid::Column& c : columns)
            c.visible = c.field == "XM" || c.field == "XB" || c.field == "NJ";
        columns[2].editor = DataGrid::Editor::Text;
        grid.setColumns(columns);
        grid.setGroupFields(grouped ? QStringList{"XY"} : QStringList{});
        grid.setEditing(true);
        grid.resize(600, 500);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTreeView* view = grid.view();

        // The last data row of the first group (flat: row 3), and the data row after it.
        const QList<DataGrid::DisplayRow> rows = grid.displayRows();
        // Flat, row 3 and row 4 are adjacent data rows. Grouped, row 0 is the first group row, so
        // the scan stops at that group's last data row, just before the next group row.
        int at = grouped ? 0 : 3;
        if (grouped) {
            while (!rows[at + 1].isGroup)
                ++at;
            QVERIFY(rows[at + 1].isGroup);
        }
        const int start = rows[at].datasetRow;
        int following = at + 1;
        // Skips group rows, so next is the first data row after start; grouped, it lies in the
        // next college.
        while (rows[following].isGroup)
            ++following;
        const int next = rows[following].datasetRow;

        makeCurrent(grid, cellOf(grid, start, "XM"));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(editorOf(view));
        QTest::keyClick(editorOf(view), Qt::Key_A, Qt::ControlModifier);
        type(editorOf(view), "甲");
        const char* walk[] = {"XB", "NJ"};
        for (const char* field : walk) {
            // Each Tab must move to the next visible cell of the same row with a new editor open.
            QTest::keyClick(editorOf(view), Qt::Key_Tab);
            QCOMPARE(view->currentIndex(), cellOf(grid, start, field));
            QVERIFY(editorOf(view));
        }
        // By now the first Tab has already posted the XM text.
        QCOMPARE(f.value(start, "XM"), QString("甲"));
        QTest::keyClick(editorOf(view), Qt::Key_Tab);
        // Tab from the last visible cell must jump to the next data row's first editable cell,
        // passing any group row, and move the dataset's current row there too.
        QCOMPARE(view->currentIndex(), cellOf(grid, next, "XM"));
        QCOMPARE(grid.currentDatasetRow(), next);
        QCOMPARE(f.students->currentRow(), next);
        QVERIFY(editorOf(view));

        // Down leaves the open editor with its text kept, one row further.
        QTest::keyClick(editorOf(view), Qt::Key_A, Qt::ControlModifier);
        type(editorOf(view), "乙");
        // Down commits the editor, closes it and moves the current cell one row down in the same
        // column.
        QTest::keyClick(editorOf(view), Qt::Key_Down);
        QCOMPARE(f.value(next, "XM"), QString("乙"));
        QVERIFY(!editorOf(view));
        QCOMPARE(view->currentIndex(), view->indexBelow(cellOf(grid, next, "XM")));

        // A click edits at once in the current row, and only there.
        const QModelIndex other =
            view->indexBelow(view->currentIndex()).siblingAtColumn(f.field("XB"));
        // A click in another row only makes the cell current and opens no editor.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(other).center());
        QCOMPARE(view->currentIndex(), other);
        QVERIFY(!editorOf(view));
        const QModelIndex same = other.siblingAtColumn(f.field("NJ"));
        // A click on another cell of the current row opens its editor at once.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(same).center());
        QCOMPARE(view->currentIndex(), same);
        QVERIFY(editorOf(view));
    }

    void newRowLeftEmptyIsDropped_data()
    {
        QTest::addColumn<QString>("typed"); // into the new row's XM before leaving it
        QTest::addColumn<int>("rows");
        QTest::newRow("untouched") << QString() << 12;
        QTest::newRow("with a value") << QString("新生") << 13;
    }
    void newRowLeftEmptyIsDropped()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.setEditing(true);
        // The new row becomes row 12, after the twelve fixture rows, and the grid follows it as
        // current.
        QVERIFY(f.students->append());
        QCOMPARE(grid.currentDatasetRow(), 12);
        if (!typed.isEmpty())
            f.students->setFieldValue(u"XM", typed);
        // Leaving the new row drops it if untouched; otherwise it is posted as one pending change.
        // Either way the dataset is back in Browse on 2006005.
        makeCurrent(grid, cellOf(grid, 4, "XM"));
        QCOMPARE(f.students->rowCount(), rows);
        QCOMPARE(f.students->state(), Dataset::State::Browse);
        QCOMPARE(f.students->pendingCount(), rows - 12);
        QCOMPARE(f.value(f.students->currentRow(), "ID"), QString("2006005"));
        QCOMPARE(grid.currentDatasetRow(), f.students->currentRow());

        // Sorting does not post an untouched new row either.
        QVERIFY(f.students->append());
        QHeaderView* header = grid.view()->header();
        // Emits the header's signal directly, with no mouse click; sorting must not post an
        // untouched new row.
        Q_EMIT header->sectionClicked(f.field("XM"));
        QCOMPARE(f.students->rowCount(), rows);
        QCOMPARE(f.students->sort(), QString("XM"));

        // A dataset destroyed first leaves an empty grid behind.
        f.students.reset();
        QCOMPARE(grid.view()->model()->rowCount(), 0);
        QCOMPARE(grid.currentDatasetRow(), -1);
    }

    // The current row follows the dataset and drives it, through regrouping and header
    // sorts (which sort the dataset itself).
    void currentRowAndSorting()
    {
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy moved(&grid, &DataGrid::currentRowChanged);

        // The grid must follow a current-row change made on the dataset and report it through
        // currentRowChanged.
        QVERIFY(f.students->setCurrentRow(5));
        QCOMPARE(grid.currentDatasetRow(), 5);
        QCOMPARE(moved.last()[0].toInt(), 5);
        // In the other direction, making a view cell current moves the dataset.
        makeCurrent(grid, cellOf(grid, 7, "XM"));
        QCOMPARE(f.students->currentRow(), 7);
        // Regrouping rebuilds the rows but keeps the current dataset row.
        grid.setGroupFields({"XY"});
        QCOMPARE(grid.currentDatasetRow(), 7);

        QHeaderView* header = grid.view()->header();
        const int xm = f.field("XM");
        const QPoint section(header->sectionViewportPosition(xm) + 10,
                             header->viewport()->height() / 2);
        // The first click on a header section sorts the dataset ascending by that field, the
        // second descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
        QCOMPARE(f.students->sort(), QString("XM"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
        QCOMPARE(f.students->sort(), QString("XM DESC"));
        QCOMPARE(header->sortIndicatorSection(), xm);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Row 7 was 2006008 in ID order. After the sort it sits at another dataset row, but the
        // current row is still that student.
        QCOMPARE(f.value(f.students->currentRow(), "ID"), QString("2006008"));
        QCOMPARE(grid.currentDatasetRow(), f.students->currentRow());
        // Within each college the rows now come in the dataset's new order.
        int last = -1;
        // Within a group, data rows must come in ascending dataset row order; a group row resets
        // the comparison.
        for (const DataGrid::DisplayRow& row : grid.displayRows()) {
            if (!row.isGroup)
                QVERIFY(row.datasetRow > last);
            last = row.isGroup ? -1 : row.datasetRow;
        }
    }

    void columnChooserHidesAndShows()
    {
        Fixture f;
        QVERIFY(f.ok);
        DataGrid grid;
        grid.setDataset(f.students.get());
        grid.setColumns(studentColumns(f.lookup.get()));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.view()->header();
        auto captions = [&] {
            QStringList list;
            for (const DataGrid::Column& c : grid.visibleColumns())
                list << c.caption;
            return list;
        };
        QCOMPARE(captions(), QStringList({"学号", "姓名", "性别", "学院", "入学年度", "学院(查)"}));

        // Hidden columns drop out of visibleColumns and their header sections are hidden.
        grid.setColumnVisible("XB", false);
        grid.setColumnVisible("XYID", false);
        QVERIFY(header->isSectionHidden(f.field("XB")));
        QCOMPARE(captions(), QStringList({"学号", "姓名", "学院", "入学年度"}));
        grid.showColumnChooser();
        QWidget* chooser = grid.columnChooser();
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->windowTitle(), QString("不可显示字段"));
        auto* list = chooser->findChild<QListWidget*>();
        // The chooser lists only hidden columns, in column order, so XB's caption comes first.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("性别"));

        QListWidgetItem* item = list->item(0);
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // The click selects the item and the double-click shows its column again, removing it from
        // the list.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!header->isSectionHidden(f.field("XB")));
        QCOMPARE(list->count(), 1);
        QCOMPARE(captions(), QStringList({"学号", "姓名", "性别", "学院", "入学年度"}));

        // A field the grid was not given stays out of sight.
        QCOMPARE(f.students->fieldCount(), 6);
        // Keeps ID, XM, XB and XY only. NJ has no column, so its section stays hidden even when
        // asked to show.
        grid.setColumns(studentColumns(f.lookup.get()).mid(0, 4));
        QVERIFY(header->isSectionHidden(f.field("NJ")));
        grid.setColumnVisible("NJ", true);
        QVERIFY(header->isSectionHidden(f.field("NJ")));
    }

    // Rows under the row whose ID is their PID; roots, orphans and cycles all shown.
    void treeFollowsIdAndPid()
    {
        Fixture f;
        QVERIFY(f.ok);
        Dataset& ds = *f.colleges;
        DatasetModel base(&ds);
        ColumnSettingsProxyModel settings;
        settings.setSourceModel(&base);
        IdTreeProxyModel tree;
        tree.setSourceModel(&settings);
        tree.setLinkColumns(ds.fieldIndex(u"ID"), ds.fieldIndex(u"PID"));
        QAbstractItemModelTester tester(&tree,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Root rows are 1, 3 (PID 0) and 2 (PID NULL). 50 points to a missing 99 and is shown at
        // top level. Of the 60/61 cycle, 60 is shown at top with 61 under it. The self-linked 70
        // is also shown at top.
        const QStringList expected = {"1", "  11", "  12", "2",    "  21",
                                      "3", "50",   "60",   "  61", "70"};
        QCOMPARE(dump(tree), expected);

        QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&tree, &QAbstractItemModel::dataChanged);
        // Dataset row 4 is ID 12 in ID order.
        ds.setCurrentRow(4); // 12
        ds.edit();
        ds.setFieldValue(u"ZY", QString("体育教育"));
        ds.post();
        // A change to a non-link column must be an in-place dataChanged, not a reset.
        QCOMPARE(resets.count(), 0);
        QVERIFY(changes.count() > 0);
        ds.edit();
        // A new PID moves 12 from college 1 to college 2.
        ds.setFieldValue(u"PID", 2);
        ds.post();
        QCOMPARE(dump(tree),
                 QStringList({"1", "  11", "2", "  12", "  21", "3", "50", "60", "  61", "70"}));
        ds.append();
        ds.setFieldValue(u"ID", 31);
        ds.setFieldValue(u"PID", 3);
        ds.post();
        // The appended 31 with PID 3 must appear directly under 3.
        QVERIFY(dump(tree).join(',').contains("3,  31,"));
        // Sorting by ID descending reorders roots too, so 70 comes first.
        QVERIFY(ds.setSort("ID DESC"));
        QCOMPARE(dump(tree).first(), QString("70"));
        ds.setCurrentRow(0);
        ds.deleteRow();
        ds.cancelBatch();
        QVERIFY(ds.refresh());
        // Dropping the pending changes and refreshing brings back the fixture's ten rows.
        QCOMPARE(dump(tree).size(), expected.size());
        QVERIFY(ds.setSort("ID"));

        TreeGrid grid;
        grid.setDataset(&ds);
        grid.setColumns({{.field = "XY", .caption = "学院"}, {.field = "ZY", .caption = "专业"}});
        grid.setEditing(true);
        QVERIFY(grid.isEditing());
        QTreeView* view = grid.view();
        // ID is not among the tree grid's columns, so its section is hidden.
        QVERIFY(view->header()->isSectionHidden(ds.fieldIndex(u"ID")));
        QVERIFY(ds.setCurrentRow(ds.rowCount() - 1));
        QCOMPARE(grid.currentDatasetRow(), ds.rowCount() - 1);
        const QModelIndex college = view->model()->index(0, 0);
        // The first top-level row is college 1, expanded so its children are visible.
        QVERIFY(view->isExpanded(college));
        QVERIFY(view->visualRect(view->model()->index(1, ds.fieldIndex(u"XY"), college)).isValid());
        view->selectionModel()->setCurrentIndex(
            view->model()->index(1, ds.fieldIndex(u"XY"), college),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // After cancelBatch and refresh, 12 is back under college 1 as its second child; making it
        // current moves the dataset to 社会体育.
        QCOMPARE(ds.value(ds.currentRow(), ds.fieldIndex(u"ZY")).toString(), QString("社会体育"));
        QCOMPARE(grid.selectedDatasetRows(), QList<int>{ds.currentRow()});
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_data_grid.moc"
