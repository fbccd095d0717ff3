// The course weights, the bonus dictionary and the courses: standard grid windows with their
// own parameters, colours and lookups.

#include "course_windows.h"

#include "course/pe_class_window.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_services.h"
#include "window_kit/import_xls_window.h"
#include "window_kit/std_grid_window.h"

#include <QPushButton>
#include <QToolTip>

namespace {
GridColumn withFooter(GridColumn c, const char* footer)
{
    c.footer = QString::fromUtf8(footer);
    return c;
}

GridColumn hidden(GridColumn c)
{
    c.visible = false;
    return c;
}

// Splits on single spaces and keeps empty parts, so each pick list below must have exactly one
// space between items: "1 2 3" gives three entries.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(u' ');
}

// A shared dataset shown in lookups, read again so that it holds what the table holds.
void reread(Dataset* shared)
{
    // Only a shared dataset without pending changes is reopened, so edits not yet written stay in
    // its cache. A null pointer does nothing.
    if (shared && !shared->hasPendingChanges())
        shared->open();
}
} // namespace

// Returns an invalid QColor for a missing or NULL kind. Otherwise the kind is compared after
// trimming, so '选修课 ' with a trailing space is still lime. Only these four kinds have fixed
// colours.
QColor WeightRowColor(const QVariant& kind)
{
    if (!kind.isValid() || kind.isNull())
        return {};
    const QString k = kind.toString().trimmed();
    if (k == u"选修课")
        return QColor(0, 255, 0); // lime
    if (k == u"重修课")
        return QColor(255, 0, 255); // fuchsia
    if (k == u"保健课")
        return QColor(255, 255, 0); // yellow
    if (k == u"学分选项课")
        return QColor(0, 255, 255); // aqua
    // Any other kind, such as 基础课 or 体标测验课, gets the tooltip base colour rather than the grid's
    // own.
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

// Builds the TFbzgl window over BZB in ID order. New rows get 大一大二 and 12 before they are written.
// The KB, SSNJ, NJBZ and Mark columns take their choices from the space-separated lists.
TFStdGrid* makeWeightsWindow(TFDM& dm)
{
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFbzgl");
    p.caption = QStringLiteral("体育成绩比重库");
    p.sql = QStringLiteral("Select * from BZB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 203001;
    p.title = QStringLiteral("体育成绩比重表");
    p.exchangeTitle = QStringLiteral("体育成绩比重");
    // The table's defaults, shown at once so that the cache holds what the database will.
    p.newRowValues = {{QStringLiteral("SSNJ"), QStringLiteral("大一大二")},
                      {QStringLiteral("NJBZ"), QStringLiteral("12")}};
    p.columns = {
        withFooter(MakeGridColumn("ID", "索引号", 80), "共0个"),
        MakeGridColumn("KB", "课别", 90, GridEditor::PickList,
                       words("基础课 学分选项课 体标测验课 重修课 保健课 选修课")),
        MakeGridColumn("NR", "课程内容", 160),
        MakeGridColumn("BZ", "比重", 70, GridEditor::Number),
        MakeGridColumn("SSNJ", "适合年级", 100, GridEditor::ListOnly,
                       words("一年级上期 一年级下期 二年级上期 二年级下期 三、四年级 1-4年级")),
        MakeGridColumn("NJBZ", "年级标志", 70, GridEditor::ListOnly, words("1A 1B 2A 2B 34 C B X")),
        MakeGridColumn("Mark", "标志", 60, GridEditor::ListOnly, words("1 2 3"))};
    auto* w = new TFStdGrid(dm, p);
    w->DBG->setGroupSummary(QStringLiteral("小计0个"));
    Dataset* rows = w->QP;
    // The KB index is looked up once, when the window is built. If the field is absent (index
    // below zero), every row gets an invalid colour.
    const int kind = rows->fieldIndex(u"KB");
    w->DBG->setRowColorHook([rows, kind](int row) {
        return kind < 0 ? QColor() : WeightRowColor(rows->value(row, kind));
    });
    // The window is the connection's context, so the connection ends with the window. The lambda
    // holds dm by reference, so dm must outlive the window. After 确认, dm.BZB is read again so that
    // lookups elsewhere show the new weights.
    QObject::connect(w, &TFStdGrid::confirmed, w, [&dm] { reread(dm.BZB); });
    return w;
}

TFStdGrid* makeBonusWindow(TFDM& dm)
{
    // QGL is refreshed before the columns are made, so the window starts from current rows unless
    // QGL holds pending changes.
    reread(dm.QGL);
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFjjfgl");
    p.caption = QStringLiteral("加减分字典库");
    p.sql = QStringLiteral("Select  *  from ZDK order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 204001;
    p.title = QStringLiteral("加减分字典表");
    p.exchangeTitle = QStringLiteral("加减分字典库");
    GridColumn text = MakeGridColumn("ZB", "指标内容", 320, GridEditor::Memo);
    p.columns = {withFooter(MakeGridColumn("ID", "索引号", 80), "共0个"),
                 text,
                 MakeGridColumn("ZY", "简述", 140),
                 MakeGridColumn("FS", "分值", 60, GridEditor::Number),
                 MakeGridColumn("BZ", "类别", 90, GridEditor::PickList, words("加减分 表现与出勤")),
                 MakeGridColumn("Mark", "标志", 60, GridEditor::ListOnly, words("9001 9002")),
                 LayoutLookupColumn(dm, u"DBGZB", "GL", "标准编码", 90, "ZBBM")};
    auto* w = new TFStdGrid(dm, p);
    w->DBG->setGroupSummary(QStringLiteral("小计0个"));
    // Shown by their text; 增加 still continues from the highest key.
    w->QP->setSort(QStringLiteral("ZB"));
    // Rows grow in height so the 320-wide 指标内容 memo text can show more than one line.
    w->DBG->setWrappedRows(true);
    return w;
}

TFStdGrid* makeCourseWindow(TFDM& dm)
{
    // BZB is read again first, so the LBID lookup below offers the current categories.
    reread(dm.BZB);
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFkcgl");
    p.caption = QStringLiteral("课程管理");
    p.sql = QStringLiteral("Select * from KCB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 101001;
    p.title = QStringLiteral("课程表");
    p.exchangeTitle = QStringLiteral("课程信息表");
    // LBID looks up BZB rows by ID. The six BZB fields pair up in order with the six captions that
    // words() splits.
    GridColumn category =
        MakeLookupColumn("LBID", "课程类别索引", 100, dm.BZB, "ID",
                         {QStringLiteral("ID"), QStringLiteral("KB"), QStringLiteral("NR"),
                          QStringLiteral("SSNJ"), QStringLiteral("NJBZ"), QStringLiteral("Mark")},
                         words("课程类别索引号 课别 课程内容 适合年级 年级标志 标志"), "ID");
    GridColumn kind = MakeGridColumn("KCLB", "课程类别", 90);
    // KCLB is read-only because the LBID hook below fills it.
    kind.readOnly = true;
    p.columns = {withFooter(MakeGridColumn("ID", "索引号", 80), "共0个"),
                 MakeGridColumn("KCBM", "课程代码", 90),
                 category,
                 kind,
                 MakeGridColumn("KCMC", "课程名称", 140),
                 MakeGridColumn("KCEMC", "英文名称", 140),
                 hidden(MakeGridColumn("JS", "教师", 70)),
                 hidden(MakeGridColumn("KCNR", "课程内容", 200, GridEditor::Memo)),
                 hidden(MakeGridColumn("XXDX", "选修对象", 120)),
                 hidden(MakeGridColumn("XXKC", "选修课程", 200, GridEditor::Memo)),
                 hidden(MakeGridColumn("CKCL", "参考材料", 200, GridEditor::Memo)),
                 hidden(MakeGridColumn("XN", "学年", 60, GridEditor::Number)),
                 hidden(MakeGridColumn("XQ", "学期", 70, GridEditor::Number))};
    auto* w = new TFStdGrid(dm, p);
    w->DBG->setGroupSummary(QStringLiteral("小计0个"));
    Dataset* shared = dm.BZB;
    // Choosing a category copies its kind; a failure to copy changes nothing.
    w->QP->setFieldHook(u"LBID", [shared](Dataset& ds, int field) {
        const QVariant key = ds.fieldValue(field);
        const QString kb =
            LookupFieldText(key, *shared, QStringLiteral("KB"), QStringLiteral("ID"));
        ds.setFieldValue(u"KCLB", kb.isEmpty() ? QVariant() : QVariant(kb));
    });
    QPushButton* excel = w->addToolButton("SpeedButton3", QStringLiteral("导入Excel表"));
    QObject::connect(excel, &QPushButton::clicked, w, [w] {
        // An open cell edit is committed first; if the commit is refused, the import does not
        // start.
        if (!w->DBG->commitEdit())
            return;
        w->BTMod0Click(); // the editing state, so the imported rows wait for 确认
        // ID is the key field here, and 101001 is the same start as p.firstKey.
        ImportExcel(QStringLiteral("ID"), *w->QP, QString(), false, 101001);
    });
    // After 确认, the shared KCB copy is read again, with the same context and lifetime rules as the
    // BZB connection above.
    QObject::connect(w, &TFStdGrid::confirmed, w, [&dm] { reread(dm.KCB); });
    return w;
}

// Each window name maps to a factory that receives the data module. TFxzbgl is built by its own
// class, and none of the four factories uses the TFmain argument.
void registerCourseWindows()
{
    TFmain::registerWindow(QStringLiteral("TFbzgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeWeightsWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFjjfgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeBonusWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFkcgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeCourseWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFxzbgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFxzbgl(dm); });
}
