// Shows a DataGrid and a TreeGrid over a temp SQLite database and saves screenshots of the
// screen, so a person can look at them (run under Xvfb:
// xvfb-run -a -s "-screen 0 1280x800x24" grid_screenshot OUTDIR).

#include "data/dataset.h"
#include "grid/data_grid.h"
#include "grid/tree_grid.h"
#include "support/test_database.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHeaderView>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace {
// Runs a local event loop for ms milliseconds, so pending show, layout and paint events are
// handled before the screen is grabbed; the single-shot timer is what ends the loop.
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Grabs a screen rectangle, not the widget, so the window frame and any popup outside it appear
// too. The frame gets a 10-pixel margin; a frame at (100, 100) sized 900x560 becomes (90, 90)
// sized 920x580.
void shoot(const QWidget& window, const QString& file, const QRect& extra = {})
{
    QRect area = window.frameGeometry().adjusted(-10, -10, 10, 10);
    // The default empty rect is invalid, so the area is widened only when a second window such as
    // the column chooser is passed.
    if (extra.isValid())
        area = area.united(extra.adjusted(-10, -10, 10, 10));
    // Window id 0 with explicit coordinates grabs that part of the whole screen, which is why the
    // rectangle is built from frame geometry.
    window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
}

// Fills XSB with 60 students and XYZYB with four colleges, each followed by three majors, in one
// transaction. A failed student insert returns false before commit; otherwise the result is
// whether the commit succeeded.
bool seed(QSqlDatabase db)
{
    const QStringList colleges = {"体育学院", "文学院", "理学院", "外国语学院"};
    const QStringList surnames = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    const QStringList given = {"伟", "芳", "强", "敏", "磊", "静", "洋", "杰", "悦", "昊", "婷"};
    QSqlQuery q(db);
    db.transaction();
    q.prepare("INSERT INTO XSB (ID, XM, XB, XY, NJ, XYID, BJ) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= 60; ++i) {
        // Spreads students over the four colleges by (i*7) mod 4: i = 1 gives 3 and i = 2 gives 2.
        const int college = (i * 7) % colleges.size();
        // Pads i to three digits, so i = 7 gives the ID "2006007" and IDs sort in insertion order.
        q.addBindValue(QStringLiteral("2006%1").arg(i, 3, 10, QLatin1Char('0')));
        q.addBindValue(surnames[i % surnames.size()] + given[(i * 3) % given.size()]);
        // i mod 3 is zero for every third student, so those are 女 and the rest 男.
        q.addBindValue(i % 3 ? QStringLiteral("男") : QStringLiteral("女"));
        q.addBindValue(colleges[college]);
        // NJ cycles through 2004, 2005 and 2006; i = 3 gives 2004, the year the row colour hook in
        // main highlights.
        q.addBindValue(2004 + i % 3);
        // Each college uses one ID and its majors use the next three, so college c has ID 1 + 4c.
        // College 2 is ID 9, and its majors are 10 to 12.
        q.addBindValue(1 + college * 4); // the college's row in XYZYB, majors between
        q.addBindValue(QStringLiteral("体育%1班").arg(1 + i % 4));
        if (!q.exec())
            return false;
    }
    // The second loop numbers rows with id and does not use the student loop's values.
    q.prepare("INSERT INTO XYZYB (ID, PID, XY, ZY) VALUES (?, ?, ?, ?)");
    int id = 1;
    for (int c = 0; c < colleges.size(); ++c) {
        // PID 0 marks a college as a root, which the colleges query in main selects by.
        const int college = id++;
        q.addBindValue(college);
        q.addBindValue(0);
        q.addBindValue(colleges[c]);
        q.addBindValue(QString());
        q.exec();
        for (const char* major : {"一专业", "二专业", "三专业"}) {
            q.addBindValue(id++);
            q.addBindValue(college);
            q.addBindValue(colleges[c]);
            // The major's name starts with the college's first two characters, e.g. "体育" followed
            // by the major suffix.
            q.addBindValue(colleges[c].left(2) + QString::fromUtf8(major));
            q.exec();
        }
    }
    return db.commit();
}
} // namespace

// Shows two windows in turn and saves one PNG per state into the output directory. Exits with 1 if
// the schema or the seed data cannot be written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The first argument names the output directory, otherwise the current one; mkpath creates it
    // if missing.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());

    TestDatabase db(Dialect::Kind::SQLite);
    if (!db.createSchema() || !seed(db.dm().DBConn()))
        return 1;
    // Opens a dataset on the test database's connection. The unique_ptrs in main keep each dataset
    // alive while the grids use the raw pointers from get().
    auto open = [&](const QString& sql) {
        auto ds = std::make_unique<Dataset>();
        ds->setConnection(db.dm().DBConn(), &db.dm().dialect());
        ds->setSql(sql);
        ds->open();
        return ds;
    };
    auto students = open("SELECT ID, XM, XB, XY, NJ, XYID, BJ FROM XSB ORDER BY ID");
    // Only root rows (PID = 0), i.e. the four colleges, feed the lookup column's drop-down.
    auto colleges = open("SELECT ID, XY FROM XYZYB WHERE PID = 0 ORDER BY ID");
    // All rows, colleges and majors, for the tree grid.
    auto majors = open("SELECT ID, PID, XY, ZY FROM XYZYB ORDER BY ID");

    // Declared after the datasets, so the window and its child grid are destroyed before the
    // datasets they point to.
    QWidget window;
    window.setWindowTitle("学生名单");
    window.resize(900, 560);
    auto* grid = new DataGrid(&window);
    grid->setGeometry(0, 0, 900, 560);
    QList<DataGrid::Column> columns;
    // Columns sharing a band name are placed under one band header, "学生" or "学籍". Footer patterns
    // format the column's summary.
    columns.append(
        {.field = "ID", .caption = "学号", .width = 90, .footer = "共0条", .band = "学生"});
    columns.append({.field = "XM", .caption = "姓名", .footer = "共,0个", .band = "学生"});
    columns.append({.field = "XB",
                    .caption = "性别",
                    .width = 50,
                    .editor = DataGrid::Editor::ListOnly,
                    .items = {"男", "女"},
                    .band = "学生"});
    columns.append({.field = "XY", .caption = "学院", .width = 110, .band = "学籍"});
    columns.append({.field = "NJ",
                    .caption = "入学年度",
                    .editor = DataGrid::Editor::Number,
                    .footer = "平均0.00分",
                    .band = "学籍"});
    // The lookup column stores the ID of a colleges row and shows its XY text. The drop-down lists
    // the ID and XY fields under the given captions.
    columns.append({.field = "XYID",
                    .caption = "学院(查)",
                    .width = 110,
                    .editor = DataGrid::Editor::Lookup,
                    .lookup = {colleges.get(), "ID", {"ID", "XY"}, {"编号", "学院"}, "XY"},
                    .band = "学籍"});
    columns.append({.field = "BJ", .caption = "班级", .width = 90, .band = "学籍"});
    grid->setDataset(students.get());
    grid->setColumns(columns);
    // Called per dataset row. NJ 2004 paints the row light red; an invalid QColor leaves the
    // default colour. It captures students by reference, which outlives the grid.
    grid->setRowColorHook([&](int row) {
        return students->value(row, students->fieldIndex(u"NJ")).toInt() == 2004
                   ? QColor(255, 220, 220)
                   : QColor();
    });
    grid->setGroupPanelVisible(true);
    window.show();
    settle();
    shoot(window, out.filePath("grid-browse.png"));

    // Second shot: edit mode, grouped by college then sex, filter row shown, class column
    // filtered, one group collapsed, one row selected.
    grid->setEditing(true);
    grid->setGroupFields({"XY", "XB"});
    grid->setFilterVisible(true);
    grid->setColumnFilter("BJ", "体育");
    // Top-level row 1 is the second college group; collapsing it shows a closed group beside open
    // ones.
    grid->view()->collapse(grid->view()->model()->index(1, 0));
    QTreeView* view = grid->view();
    // Selects the first child row of the first college group; with two group levels that child is
    // a sex group row.
    view->selectionModel()->select(view->model()->index(0, 0, view->model()->index(0, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle();
    shoot(window, out.filePath("grid-grouped.png"));

    // Hiding two columns gives the chooser something to list. Its frame is passed to shoot because
    // the chooser is a separate window.
    grid->setColumnVisible("BJ", false);
    grid->setColumnVisible("XYID", false);
    grid->showColumnChooser();
    settle();
    shoot(window, out.filePath("grid-chooser.png"), grid->columnChooser()->frameGeometry());
    grid->columnChooser()->hide();

    // An open lookup drop-down in the editing grid.
    grid->setGroupFields({});
    // The lookup column is visible again for the drop-down shot. The view column is taken as the
    // dataset field index.
    grid->setColumnVisible("XYID", true);
    const int xyid = students->fieldIndex(u"XYID");
    view->setCurrentIndex(view->model()->index(2, xyid));
    // edit opens the editor as an index widget. Only a QComboBox editor gets its popup opened, and
    // a second settle lets the popup paint.
    view->edit(view->currentIndex());
    settle();
    if (auto* combo = qobject_cast<QComboBox*>(view->indexWidget(view->currentIndex())))
        combo->showPopup();
    settle();
    shoot(window, out.filePath("grid-lookup.png"));
    window.hide();

    QWidget treeWindow;
    treeWindow.setWindowTitle("学院专业");
    treeWindow.resize(420, 400);
    auto* tree = new TreeGrid(&treeWindow);
    tree->setGeometry(0, 0, 420, 400);
    // The tree grid nests the XYZYB rows by their ID and PID links, so majors sit under their
    // colleges.
    tree->setDataset(majors.get());
    tree->setColumns({{.field = "XY", .caption = "学院", .width = 140},
                      {.field = "ZY", .caption = "专业", .width = 140},
                      {.field = "ID", .caption = "编号", .width = 60}});
    treeWindow.show();
    settle();
    shoot(treeWindow, out.filePath("tree-grid.png"));
    // Returns without app.exec(); all work ran in the settle loops, and the windows delete their
    // child grids as main ends.
    return 0;
}
