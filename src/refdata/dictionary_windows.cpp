// The five small dictionaries: standard grid windows that differ only in their parameters.

#include "dictionary_windows.h"

#include "window_kit/grid_services.h"
#include "window_kit/std_grid_window.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "shell/main_window.h"

namespace {
// Works on a copy of the column; the footer text is read as UTF-8 so the Chinese literals keep
// their characters.
GridColumn withFooter(GridColumn c, const char* footer)
{
    c.footer = QString::fromUtf8(footer);
    return c;
}

// Every lookup made here is 120 wide; used for the 年级类别 column.
GridColumn lookup(const char* field, const char* caption, Dataset* from, const char* keyField,
                  const QStringList& shown, const QStringList& captions, const char* display)
{
    return MakeLookupColumn(field, caption, 120, from, keyField, shown, captions, display);
}

// The limits of the 800 m and 1000 m runs are minutes.seconds times (3.40 is 3'40").
GridColumn runTimes(GridColumn c)
{
    // The times format is tied to rows whose ZBBM is one of the two listed codes.
    c.rowFormat = TimesWhere(QStringLiteral("ZBBM"), {QStringLiteral("10"), QStringLiteral("11")});
    return c;
}

// 全部 is a third choice beside the two sexes in the 性别 columns of the indicator, diagnosis and
// prescription tables.
const QStringList kSexes = {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("全部")};

// 等级 is ListOnly, so only these nine words can be chosen; the spaced ones are offered exactly as
// written.
QStringList gradeWords()
{
    return {
        QStringLiteral("优秀"),     QStringLiteral("良好"),         QStringLiteral("及格"),
        QStringLiteral("不及格"),   QStringLiteral("营养不良"),     QStringLiteral("较低体重"),
        QStringLiteral("正常体重"), QStringLiteral("超        重"), QStringLiteral("肥        胖")};
}

// The ethnicity codes are text: the next one follows the largest code as a number (in text
// order "9" sorts after "56"), zero-padded like the codes already there.
class TFMz : public TFStdGrid
{
public:
    TFMz(TFDM& dm, const Params& params) : TFStdGrid(dm, params)
    {
        // Codes that are all numbers show in the order of their numbers, not as text.
        QP->setSort(QStringLiteral("DM"));
    }

protected:
    QVariant nextKey() override
    {
        // firstKey is passed as text because DM holds text codes.
        return NextCodeValue(*QP, QStringLiteral("DM"), params().firstKey.toString());
    }
};

// Opens a shared data-module query only if it exists and is closed; an open one keeps the rows it
// already has.
void refresh(Dataset* shared)
{
    if (shared && !shared->isOpen())
        shared->open();
}
} // namespace

TFStdGrid* makeNationWindow(TFDM& dm)
{
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFMz");
    p.caption = QStringLiteral("民族字典库");
    p.sql = QStringLiteral("Select * from tNation order by DM");
    p.keyField = QStringLiteral("DM");
    // Text, not a number, since DM codes are text; TFMz adds the numeric sort and the code
    // numbering.
    p.firstKey = QStringLiteral("1");
    p.title = QStringLiteral("民族字典表");
    p.columns = {withFooter(MakeGridColumn("DM", "编码", 80), "共0条"),
                 MakeGridColumn("MC", "民族", 160)};
    return new TFMz(dm, p);
}

TFStdGrid* makeGradeWindow(TFDM& dm)
{
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFNJ");
    p.caption = QStringLiteral("年级类别管理");
    p.sql = QStringLiteral("Select * from NJB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 600101;
    p.title = QStringLiteral("年级类别表");
    p.columns = {
        withFooter(MakeGridColumn("ID", "索引号", 90), "共0条"),
        MakeGridColumn(
            "BM", "编码", 90, GridEditor::ListOnly,
            QStringLiteral("D D14 D1 D1A D1B D2 D2A D2B D3 D3A D3B D4 D4A D4B XC GD").split(u' ')),
        MakeGridColumn("DYNJ", "对应年级", 160)};
    // BM is ListOnly: only the codes in the list, split on single spaces, can be chosen.
    return new TFStdGrid(dm, p);
}

TFStdGrid* makeIndicatorWindow(TFDM& dm)
{
    // The shared QGL query is opened if closed before the window is built.
    refresh(dm.QGL);
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFSetZBLB");
    p.caption = QStringLiteral("指标类别管理");
    p.sql = QStringLiteral("Select * from ZBLBB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 207001;
    p.title = QStringLiteral("指标类别表");
    // Both limit columns are numbers that switch to minutes.seconds on the run rows; 指标编码 accepts
    // only the listed codes.
    p.columns = {withFooter(MakeGridColumn("ID", "索引号", 90), "共0个"),
                 MakeGridColumn(
                     "ZBBM", "指标编码", 80, GridEditor::ListOnly,
                     QStringLiteral(
                         "01 02 04 11 10 03 13 09 14 12 15 16 07 08 05 17 06 18 19 20 21 22 23 24 "
                         "25 26 27 61 62 63 64")
                         .split(u' ')),
                 MakeGridColumn("ZBMC", "指标名称", 140),
                 MakeGridColumn("ZBLBBM", "指标类别编码", 100, GridEditor::PickList,
                                QStringLiteral("1 2 3 4 5 6").split(u' ')),
                 MakeGridColumn("ZBLBMC", "指标类别名称", 140),
                 MakeGridColumn("XB", "性别", 60, GridEditor::ListOnly, kSexes),
                 runTimes(MakeGridColumn("XXZ", "正常下限值", 90, GridEditor::Number)),
                 runTimes(MakeGridColumn("SXZ", "正常上限值", 90, GridEditor::Number))};
    return new TFStdGrid(dm, p);
}

namespace {
// Shared by the diagnosis and prescription windows, which differ only in the column passed as
// itemColumn. LB is looked up in dm.QLB by BM and shows DYNJ; NJ is built by LayoutLookupColumn
// from the DBGNJ layout.
QList<GridColumn> diagnosisColumns(TFDM& dm, GridColumn itemColumn)
{
    const QStringList gradeShown = {QStringLiteral("BM"), QStringLiteral("DYNJ")};
    const QStringList gradeCaptions = {QStringLiteral("编码"), QStringLiteral("对应年级")};
    return {withFooter(MakeGridColumn("ID", "索引号", 90), "共0个"),
            itemColumn,
            MakeGridColumn("DJ", "等级", 90, GridEditor::ListOnly, gradeWords()),
            lookup("LB", "年级类别", dm.QLB, "BM", gradeShown, gradeCaptions, "DYNJ"),
            LayoutLookupColumn(dm, u"DBGNJ", "NJ", "年级", 120, "DYNJ"),
            MakeGridColumn("XB", "性别", 60, GridEditor::ListOnly, kSexes),
            MakeGridColumn("NR", "诊断内容", 260, GridEditor::Memo)};
}
} // namespace

TFStdGrid* makeDiagnosisWindow(TFDM& dm)
{
    // Both shared queries are opened if closed before the columns are made.
    refresh(dm.QGL);
    refresh(dm.NJB);
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFZD");
    p.caption = QStringLiteral("诊断信息管理");
    p.sql = QStringLiteral("Select * from ZDB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 205001;
    p.title = QStringLiteral("诊断信息表");
    p.columns =
        diagnosisColumns(dm, LayoutLookupColumn(dm, u"DBGZB", "GL", "项目标志", 120, "ZBMC"));
    return new TFStdGrid(dm, p);
}

TFStdGrid* makePrescriptionWindow(TFDM& dm)
{
    refresh(dm.QGL);
    refresh(dm.NJB);
    TFStdGrid::Params p;
    p.objectName = QStringLiteral("TFCF");
    p.caption = QStringLiteral("处方信息管理");
    p.sql = QStringLiteral("Select * from CFB order by ID");
    p.keyField = QStringLiteral("ID");
    p.firstKey = 206001;
    p.title = QStringLiteral("处方信息表");
    // The indicator list again, choosing a category by its code.
    GridColumn category = LayoutLookupColumn(dm, u"DBGZB", "ZBLB", "指标类别", 120, "ZBLBMC");
    // The category column matches on ZBLBBM rather than the key LayoutLookupColumn set, and shows
    // ZBLBMC.
    category.lookup.keyField = QStringLiteral("ZBLBBM");
    p.columns = diagnosisColumns(dm, category);
    return new TFStdGrid(dm, p);
}

void registerDictionaryWindows()
{
    // Each window is registered under the name that matches its objectName, and a new one is built
    // on each call.
    TFmain::registerWindow(QStringLiteral("TFMz"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeNationWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFNJ"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeGradeWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFSetZBLB"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeIndicatorWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFZD"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return makeDiagnosisWindow(dm); });
    TFmain::registerWindow(QStringLiteral("TFCF"), [](TFDM& dm, TFmain&) -> QWidget* {
        return makePrescriptionWindow(dm);
    });
}
