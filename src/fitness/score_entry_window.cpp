/*
 * Lets an operator enter a school year's fitness-test scores. The operator's CJB rows are queried
 * into QXZB and shown in a grid, with the current row also shown in info boxes and entry boxes.
 * Browsing keeps the entry area locked until 修改 or the bonus picker starts editing; 确认 writes the
 * batch and 取消 drops it. On Enter each box is checked against its indicator limits, handed to the
 * row and scored, the totals are recalculated, and the focus moves on in test order. A refused
 * typed value blocks leaving the row, through the before-scroll guard and mayLeaveRow.
 */
#include "score_entry_window.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "core/strict_number.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/exchange_files.h"
#include "data/services.h"
#include "engine/scoring_engine.h"
#include "grid/data_grid.h"
#include "shell/main_window.h"
#include "window_kit/grid_output.h"
#include "window_kit/grid_services.h"
#include "window_kit/item_pickers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Start of the print title and of the exported file name; the year and the operator follow it.
const QString kExcelStem = QStringLiteral("学生体标测验成绩表_");

// The tooltip repeats the trimmed caption followed by an ellipsis.
QPushButton* toolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(caption.trimmed() + QStringLiteral("..."));
    b->setAutoDefault(false);
    // The focus stays in the entry box a value was typed into.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// An entry box that may grow 40 pixels beyond its minimum width.
QLineEdit* lineEdit(QWidget* parent, const char* name, int width = 80)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(width);
    e->setMaximumWidth(width + 40);
    return e;
}

// The tooltip background, used for the boxes while the entry area is locked.
QColor infoColour()
{
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

// The button face, used for boxes that cannot be typed into while editing and for the displays.
QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

// Only the Base role changes, the colour behind a box's text.
void paint(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

// A combo box that can be read-only like the boxes beside it.
class ReadOnlyComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // While set, popup, keys and wheel are all ignored, so the operator cannot change the shown
    // value; setting the index from code still works.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    void showPopup() override
    {
        if (!m_readOnly)
            QComboBox::showPopup();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!m_readOnly)
            QComboBox::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (!m_readOnly)
            QComboBox::wheelEvent(e);
    }

private:
    bool m_readOnly = false;
};

// Only for a box created as ReadOnlyComboBox, as DBMS is; the cast is not checked.
void setComboReadOnly(QComboBox* box, bool on)
{
    static_cast<ReadOnlyComboBox*>(box)->setReadOnly(on);
}

bool comboReadOnly(QComboBox* box)
{
    return static_cast<ReadOnlyComboBox*>(box)->isReadOnly();
}

// Whether the item of a value column has bonus performance or points recorded.
bool holdsBonus(const Dataset& q, const char* valueField)
{
    // A value field that is no item, or an item without a bonus, never holds one.
    const Scoring::ItemSpec* item = Scoring::ItemByValueField(QString::fromLatin1(valueField));
    if (!item || item->bonus == Scoring::Bonus::None)
        return false;
    // A non-zero value in either the bonus performance or the bonus points field counts.
    for (const char* field : {item->bonusValueField, item->bonusPointsField}) {
        if (q.fieldValue(QString::fromLatin1(field)).toDouble() != 0)
            return true;
    }
    return false;
}

QString valueText(const QVariant& v, bool timed)
{
    // An invalid or NULL value shows as an empty box.
    if (!v.isValid() || v.isNull())
        return QString();
    // Other numbers use up to 15 significant digits, so 1.70 shows as 1.7 and a stored
    // 0.30000000000000004 as 0.3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // Times keep both digits of their seconds: 3.50 is 3 min 50 s.
        return timed ? QString::number(v.toDouble(), 'f', 2)
                     : QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

// A grid column under a band heading, with a numeric editor unless another is given.
GridColumn col(const char* field, const char* caption, const char* band, int width = 60,
               GridEditor editor = GridEditor::Number)
{
    GridColumn c = MakeGridColumn(field, caption, width, editor);
    c.band = QString::fromUtf8(band);
    return c;
}

GridColumn hidden(GridColumn c)
{
    c.visible = false;
    return c;
}

GridColumn readOnly(GridColumn c)
{
    c.readOnly = true;
    return c;
}

// The grid's columns in order: the student's info, then each item's result and score under its
// band; items the window does not show are kept but hidden.
QList<GridColumn> gridColumns()
{
    const char* info = "基本信息";
    GridColumn id = readOnly(col("ID", "索引号", info, 140, GridEditor::Text));
    id.footer = QStringLiteral("共0个");
    GridColumn ms = col("MS", "是否免测", info, 60, GridEditor::ListOnly);
    ms.items = {QStringLiteral("否"), QStringLiteral("是")};
    QList<GridColumn> c = {id,
                           col("XH", "学号", info, 100, GridEditor::Text),
                           col("XSXM", "姓名", info, 70, GridEditor::Text),
                           col("XB", "性别", info, 40, GridEditor::Text),
                           col("XN", "学年", info, 50),
                           col("XQ", "学期", info, 60),
                           col("JSID", "教师编号", info, 70),
                           readOnly(col("XZBMC", "体育部班级名称", info, 110, GridEditor::Text)),
                           readOnly(col("NJBZ", "年级标志", info, 60, GridEditor::Text)),
                           ms,
                           col("MEMO", "备注", info, 100, GridEditor::Text),
                           col("SG", "身高", "BMI"),
                           col("TZ", "体重", "BMI"),
                           col("SGTZCJ", "成绩", "BMI"),
                           col("SGTZDF", "得分", "BMI"),
                           col("FHLCJ", "成绩", "肺活量"),
                           hidden(col("FHLZS", "肺活量指数", "肺活量")),
                           col("FHLDF", "得分", "肺活量"),
                           hidden(col("ZYSL", "左眼", "视力")),
                           hidden(col("YYSL", "右眼", "视力")),
                           hidden(col("SLDF", "得分", "视力")),
                           col("TYCJ", "成绩", "立定跳远"),
                           col("TYDF", "得分", "立定跳远"),
                           col("QQCJ", "成绩", "坐位体前屈"),
                           col("QQDF", "得分", "坐位体前屈"),
                           col("WSCJ", "成绩", "50米跑"),
                           col("WSDF", "得分", "50米跑")};
    // Each bonus item gets four columns; the YT prefix gives YTCJ, YTDF, YTJFCJ and YTJFDF.
    for (const auto& [band, prefix] : {std::pair{"引体向上", "YT"},
                                       {"仰卧起坐(女)", "YW"},
                                       {"1000米跑(男)", "QM"},
                                       {"800米跑(女)", "BB"}}) {
        const QByteArray p(prefix);
        c << col(p + "CJ", "成绩", band) << col(p + "DF", "得分", band)
          << col(p + "JFCJ", "加分成绩", band, 70) << col(p + "JFDF", "加分得分", band, 70);
    }
    c << hidden(col("TJCJ", "成绩", "台阶试验")) << hidden(col("TJDF", "得分", "台阶试验"))
      << hidden(col("WLCJ", "成绩", "握力体重指数"))
      << hidden(col("WLZS", "握力指数", "握力体重指数"))
      << hidden(col("WLDF", "得分", "握力体重指数"));
    // These items have only a result and a score column, all hidden.
    for (const auto& [band, prefix] : {std::pair{"掷实心球", "SX"},
                                       {"跳绳", "TS"},
                                       {"篮球运球", "LQ"},
                                       {"足球运球", "ZQ"},
                                       {"排球垫球", "PQ"}}) {
        const QByteArray p(prefix);
        c << hidden(col(p + "CJ", "成绩", band)) << hidden(col(p + "DF", "得分", band));
    }
    c << col("TBZF", "成绩", "体标总分") << col("JF", "加分", "体标总分")
      << col("ZF", "总分", "体标总分") << col("DJ", "评价等级", "体标总分", 70, GridEditor::Text)
      << col("CQCJ", "成绩", "表现和出勤") << col("CQBZ", "比重", "表现和出勤")
      << col("CQDF", "得分", "表现和出勤") << col("BZ", "比重", "体标得分成绩")
      << col("TBDF", "得分", "体标得分成绩");
    for (GridColumn& column : c) {
        // Run times are minutes.seconds: 3.40 is 3'40", never "3.4".
        if (column.field.startsWith(u"QM") || column.field.startsWith(u"BB")) {
            if (column.field.endsWith(u"CJ"))
                column.numberFormat = NumberFormat::time();
        }
        // A split print names each row on every page.
        column.repeatOnPages = column.field == u"XH" || column.field == u"XSXM";
    }
    return c;
}
} // namespace

TFtbcjgl::TFtbcjgl(TFDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFtbcjgl"));
    setWindowTitle(QStringLiteral("体标测验成绩管理"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    // The rows of the last query, shared by the grid, the boxes and the scoring calls;
    // InstallScoreHooks is given it before any row is read.
    QXZB = new Dataset(this);
    QXZB->setObjectName(QStringLiteral("QXZB"));
    QXZB->setConnection(dm.DBConn(), &dm.dialect());
    Scoring::InstallScoreHooks(*QXZB);
    // A value refused in its box is never dropped by moving to another student: the row stays
    // until it is corrected or cleared.
    QXZB->setBeforeScroll([this] {
        // The guard returns the first pending refusal's text, or empty text when there is none.
        const Entry* refused = pendingRefusal();
        return refused ? refusalOf(*refused) : QString();
    });

    buildToolbar();
    layout->addWidget(RzToolbar2);
    buildQueryPanel();
    layout->addWidget(RzPanel1);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    auto* top = new QWidget(Splitter);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildInfoGroup());
    topLayout->addWidget(buildEntryArea(), 1);
    Splitter->addWidget(top);
    buildGrid();
    Splitter->addWidget(DBG);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    connect(QXZB, &Dataset::currentChanged, this, [this] { QXZBAfterScroll(); });
    // Only a change to the current row touches the boxes; changes to other rows show in the grid
    // alone.
    connect(QXZB, &Dataset::rowChanged, this, [this](int row) {
        if (row == QXZB->currentRow())
            refreshBoxes(false);
    });
    // After a reset the boxes reread their fields, or are emptied when no row is left.
    connect(QXZB, &Dataset::reset, this, [this] { refreshBoxes(false); });
    // Picking 否 or 是 writes MS to the current row, putting it into edit first; ignored while the
    // combo is locked or there are no rows.
    connect(DBMS, &QComboBox::activated, this, [this] {
        if (comboReadOnly(DBMS) || !QXZB->isOpen() || QXZB->isEmpty())
            return;
        if (QXZB->state() == Dataset::State::Browse)
            QXZB->edit();
        QXZB->setFieldValue(u"MS", DBMS->currentText());
    });

    // FormCreate: browsing, entry area locked.
    setEditingFlag(false);
    SetGridEditing(DBG, false);
    SetConfirmButtons(BOK, BCan, false);
    lockEntryArea();
}

TFtbcjgl::~TFtbcjgl()
{
    // The guard reads the entry boxes, which go before the dataset does.
    QXZB->setBeforeScroll({});
}

void TFtbcjgl::buildToolbar()
{
    RzToolbar2 = new QWidget(this);
    RzToolbar2->setObjectName(QStringLiteral("RzToolbar2"));
    auto* bar = new QHBoxLayout(RzToolbar2);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    BQuery = toolButton(RzToolbar2, "BQuery", QStringLiteral("查询"));
    BTMod0 = toolButton(RzToolbar2, "BTMod0", QStringLiteral("修改"));
    SpeedButton1 = toolButton(RzToolbar2, "SpeedButton1", QStringLiteral(" 删除"));
    BOK = toolButton(RzToolbar2, "BOK", QStringLiteral("确认"));
    BCan = toolButton(RzToolbar2, "BCan", QStringLiteral("取消"));
    SpeedButton5 = toolButton(RzToolbar2, "SpeedButton5", QStringLiteral("分组"));
    SpeedButton9 = toolButton(RzToolbar2, "SpeedButton9", QStringLiteral("过滤"));
    BPrint = toolButton(RzToolbar2, "BPrint", QStringLiteral("打印"));
    SpeedButton6 = toolButton(RzToolbar2, "SpeedButton6", QStringLiteral("导出Excel表"));
    SpeedButton7 = toolButton(RzToolbar2, "SpeedButton7", QStringLiteral("显示字段"));
    BImport = toolButton(RzToolbar2, "BImport", QStringLiteral("导入"));
    BExport = toolButton(RzToolbar2, "BExport", QStringLiteral("导出"));
    BGet = toolButton(RzToolbar2, "BGet", QStringLiteral("从测试仪获取成绩"));
    SpeedButton8 = toolButton(RzToolbar2, "SpeedButton8", QStringLiteral("退出"));
    for (QPushButton* b :
         {BQuery, BTMod0, SpeedButton1, BOK, BCan, SpeedButton5, SpeedButton9, BPrint, SpeedButton6,
          SpeedButton7, BImport, BExport, BGet, SpeedButton8})
        bar->addWidget(b);
    bar->addStretch(1);
    // 修改 stays off until a query has run.
    BTMod0->setEnabled(false);
    BGet->hide(); // no tester is attached

    connect(BQuery, &QPushButton::clicked, this, &TFtbcjgl::BQueryClick);
    connect(BTMod0, &QPushButton::clicked, this, &TFtbcjgl::BTMod0Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFtbcjgl::deleteSelected);
    connect(BOK, &QPushButton::clicked, this, &TFtbcjgl::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &TFtbcjgl::BCanClick);
    connect(SpeedButton5, &QPushButton::clicked, this, &TFtbcjgl::toggleGroupPanel);
    connect(SpeedButton9, &QPushButton::clicked, this, &TFtbcjgl::toggleFilterRow);
    connect(BPrint, &QPushButton::clicked, this, &TFtbcjgl::BPrintClick);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFtbcjgl::exportToExcel);
    connect(SpeedButton7, &QPushButton::clicked, this, &TFtbcjgl::chooseColumns);
    connect(BImport, &QPushButton::clicked, this, &TFtbcjgl::BImportClick);
    connect(BExport, &QPushButton::clicked, this, &TFtbcjgl::BExportClick);
    connect(SpeedButton8, &QPushButton::clicked, this, &TFtbcjgl::closeWindow);
}

void TFtbcjgl::buildQueryPanel()
{
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    auto* row = new QHBoxLayout(RzPanel1);
    row->setContentsMargins(4, 2, 4, 2);
    RXQ = lineEdit(RzPanel1, "RXQ", 60);
    CBJ = new QComboBox(RzPanel1);
    CBJ->setObjectName(QStringLiteral("CBJ"));
    // Editable so that a class name can be typed; typed names are not added to the list.
    CBJ->setEditable(true);
    CBJ->setInsertPolicy(QComboBox::NoInsert);
    CBJ->setMinimumWidth(160);
    LXH = lineEdit(RzPanel1, "LXH", 120);
    LXH->setToolTip(QStringLiteral("输入学号后按回车键查询.."));
    LXH->setPlaceholderText(QStringLiteral("输入学号后按回车键查询.."));
    row->addWidget(new QLabel(QStringLiteral("学年:"), RzPanel1));
    row->addWidget(RXQ);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("体育部班级名称:"), RzPanel1));
    row->addWidget(CBJ);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("查询学号:"), RzPanel1));
    row->addWidget(LXH);
    row->addStretch(1);
    // RXQ loads the class list when it loses the focus and LXH finds a student on Enter, both
    // through eventFilter.
    RXQ->installEventFilter(this);
    LXH->installEventFilter(this);
}

QWidget* TFtbcjgl::buildInfoGroup()
{
    RzDBRadioGroup1 = new QGroupBox(QStringLiteral("基本信息"), this);
    RzDBRadioGroup1->setObjectName(QStringLiteral("RzDBRadioGroup1"));
    auto* grid = new QGridLayout(RzDBRadioGroup1);
    EXH = lineEdit(RzDBRadioGroup1, "EXH", 110);
    EXM = lineEdit(RzDBRadioGroup1, "EXM", 110);
    EXB = lineEdit(RzDBRadioGroup1, "EXB", 110);
    DBMS = new ReadOnlyComboBox(RzDBRadioGroup1);
    DBMS->setObjectName(QStringLiteral("DBMS"));
    DBMS->addItems({QStringLiteral("否"), QStringLiteral("是")});
    // No selection until a row is shown, so an empty MS shows blank.
    DBMS->setCurrentIndex(-1);
    EZF = lineEdit(RzDBRadioGroup1, "EZF", 110);
    EPJ = lineEdit(RzDBRadioGroup1, "EPJ", 110);
    const std::pair<const char*, QWidget*> rows[] = {{"学号", EXH},  {"姓名", EXM}, {"性别", EXB},
                                                     {"免测", DBMS}, {"总分", EZF}, {"评价", EPJ}};
    int r = 0;
    for (const auto& [caption, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), RzDBRadioGroup1), r, 0);
        grid->addWidget(box, r, 1);
        ++r;
    }
    grid->setRowStretch(r, 1);
    // Displays only: they take the focus by click, for selecting text, never by Tab.
    for (QLineEdit* e : {EXH, EXM, EXB, EZF, EPJ}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        paint(e, buttonFace());
    }
    // Box and field pairs that refreshBoxes fills; nothing typed in them is written back.
    m_displays = {{EXH, "XH"}, {EXM, "XSXM"}, {EXB, "XB"}, {EZF, "ZF"}, {EPJ, "DJ"}};
    return RzDBRadioGroup1;
}

QWidget* TFtbcjgl::buildEntryArea()
{
    RR = new QGroupBox(QStringLiteral("测验数据录入区"), this);
    RR->setObjectName(QStringLiteral("RR"));
    auto* grid = new QGridLayout(RR);
    grid->setHorizontalSpacing(6);
    ESG = lineEdit(RR, "ESG");
    ETZ = lineEdit(RR, "ETZ");
    EFHL = lineEdit(RR, "EFHL");
    EQQ = lineEdit(RR, "EQQ");
    EYT = lineEdit(RR, "EYT");
    EYW = lineEdit(RR, "EYW");
    ETY = lineEdit(RR, "ETY");
    EWS = lineEdit(RR, "EWS");
    EQM = lineEdit(RR, "EQM");
    EBB = lineEdit(RR, "EBB");
    EWL = lineEdit(RR, "EWL");
    ETJ = lineEdit(RR, "ETJ");
    ETS = lineEdit(RR, "ETS");
    ELQ = lineEdit(RR, "ELQ");
    EZQ = lineEdit(RR, "EZQ");
    EPQ = lineEdit(RR, "EPQ");
    ESX = lineEdit(RR, "ESX");
    EZY = lineEdit(RR, "EZY");
    EYY = lineEdit(RR, "EYY");
    ETBZF = lineEdit(RR, "ETBZF");
    ETBBZ = lineEdit(RR, "ETBBZ");
    EJF = lineEdit(RR, "EJF");

    // Per box: the field it writes, the indicator code for its limits, the function that scores
    // it, the grade column marking the item as taken, and whether it is a min.sec time. The eye
    // boxes have no code and no scoring, so only their number form is checked.
    m_entries = {
        {ESG, "SG", "01", DBGSGTZDFGetValue, nullptr, false},
        {ETZ, "TZ", "02", DBGSGTZDFGetValue, nullptr, false},
        {EFHL, "FHLCJ", "04", DBGFHLDFGetValue, nullptr, false},
        {EQQ, "QQCJ", "07", DBGQQDFGetValue, "QQPJ", false},
        {EYT, "YTCJ", "14", DBGYTDFGetValue, "YTPJ", false},
        {EYW, "YWCJ", "12", DBGYWDFGetValue, "YWPJ", false},
        {ETY, "TYCJ", "06", DBGTYDFGetValue, "TYPJ", false},
        {EWS, "WSCJ", "05", DBGWSDFGetValue, "WSPJ", false},
        {EQM, "QMCJ", "11", DBGQMDFGetValue, "QMPJ", true},
        {EBB, "BBCJ", "10", DBGBBDFGetValue, "BBPJ", true},
        {EWL, "WLCJ", "08", DBGWLDFGetValue, "WLPJ", false},
        {ESX, "SXCJ", "15", DBGSXDFGetValue, "SXPJ", false},
        {ETJ, "TJCJ", "03", DBGTJDFGetValue, "TJPJ", false},
        {ETS, "TSCJ", "18", DBGTSDFGetValue, "TSPJ", false},
        {ELQ, "LQCJ", "19", DBGLQDFGetValue, "LQPJ", false},
        {EZQ, "ZQCJ", "20", DBGZQDFGetValue, "ZQPJ", false},
        {EPQ, "PQCJ", "21", DBGPQDFGetValue, "PQPJ", false},
        {EZY, "ZYSL", nullptr, nullptr, nullptr, false},
        {EYY, "YYSL", nullptr, nullptr, nullptr, false},
    };
    // Totals, the weighting and the bonus text are shown beside the entries but are not entries.
    m_displays.push_back({ETBZF, "TBZF"});
    m_displays.push_back({ETBBZ, "BZ"});
    m_displays.push_back({EJF, "JJFNR"});

    struct Place
    {
        QLineEdit* box;
        const char* label;
        const char* unit;
    };
    // Three columns in the order the values are typed; the hidden items below them.
    const Place visible[] = {
        {ESG, "身高", "米"},
        {ETZ, "体重", "kg"},
        {EFHL, "肺活量", "ml"},
        {EQQ, "*坐位体前屈", "cm"},
        {EYT, "*引体向上(男)", "次"},
        {EYW, "*仰卧起坐(女)", "次/分钟"},
        {ETY, "*立定跳远", "厘米"},
        {EWS, "*50米跑", "秒"},
        {EQM, "*1000米跑(男)", "分.秒"},
        {EBB, "*800米跑(女)", "分.秒"},
        {ETBZF, "体标成绩", ""},
        {ETBBZ, "体标比重", ""},
    };
    const Place hiddenPlaces[] = {
        {EWL, "*握力", "kg"},     {ETJ, "*台阶试验", ""},   {ETS, "*跳绳", "次/分钟"},
        {ELQ, "*篮球运球", "秒"}, {EZQ, "*足球运球", "秒"}, {EPQ, "*排球垫球", "次"},
        {ESX, "*掷实心球", "米"}, {EZY, "左眼视力", ""},    {EYY, "右眼视力", ""},
        {EJF, "加减分", ""},
    };
    // Captions and units for refusal messages; the asterisk on a test item is dropped, so 坐位体前屈 is
    // named plain.
    const auto label = [this](const Place& p) {
        for (Entry& e : m_entries) {
            if (e.box == p.box) {
                e.caption = QString::fromUtf8(p.label).remove(u'*');
                e.unit = QString::fromUtf8(p.unit);
            }
        }
    };
    for (const Place& p : visible)
        label(p);
    for (const Place& p : hiddenPlaces)
        label(p);
    // Each place takes four grid columns (label, box, unit and a narrow spacer), three places per
    // row, so the twelve visible places fill rows 0 to 3.
    int i = 0;
    for (const Place& p : visible) {
        const int row = i / 3;
        const int column = (i % 3) * 4;
        auto* label = new QLabel(QString::fromUtf8(p.label), RR);
        label->setBuddy(p.box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, column);
        grid->addWidget(p.box, row, column + 1);
        grid->addWidget(new QLabel(QString::fromUtf8(p.unit), RR), row, column + 2);
        ++i;
    }
    // The hidden places start on the first free row: (12 + 2) / 3 gives row 4.
    const int hiddenRow = (i + 2) / 3;
    i = 0;
    for (const Place& p : hiddenPlaces) {
        auto* label = new QLabel(QString::fromUtf8(p.label), RR);
        auto* unit = new QLabel(QString::fromUtf8(p.unit), RR);
        grid->addWidget(label, hiddenRow + i / 3, (i % 3) * 4);
        grid->addWidget(p.box, hiddenRow + i / 3, (i % 3) * 4 + 1);
        grid->addWidget(unit, hiddenRow + i / 3, (i % 3) * 4 + 2);
        // Hidden but still entries: they keep their fields and event filter, and nextBox still
        // leads into some of them.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(p.box),
                           static_cast<QWidget*>(unit)})
            w->hide();
        ++i;
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnMinimumWidth(c * 4 + 3, 16);
    grid->setColumnStretch(11, 1);

    Note = new QLabel(QStringLiteral("说明: 分'秒按 分.秒 录入 (10'10\" 录入为 10.10); "
                                     "每录入一项成绩后按回车键; 全部录入后按 确认 保存."),
                      RR);
    Note->setObjectName(QStringLiteral("Note"));
    Note->setWordWrap(true);
    // The note goes below the hidden rows; ten hidden places take rows 4 to 7, so it lands on row
    // 8.
    grid->addWidget(Note, hiddenRow + 4, 0, 1, 12);
    grid->setRowStretch(hiddenRow + 5, 1);

    for (auto& [box, field] : m_displays) {
        box->setReadOnly(true);
        paint(box, buttonFace());
    }
    // The bonus text is chosen only through the arrow action, never typed.
    EJF->setFocusPolicy(Qt::NoFocus);
    EJFButton =
        EJF->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    EJFButton->setObjectName(QStringLiteral("EJFButton"));
    connect(EJFButton, &QAction::triggered, this, &TFtbcjgl::EJFButtonClick);
    // Enter and focus-out of every entry box, and Enter on ETBBZ, go through eventFilter.
    for (const Entry& e : m_entries)
        e.box->installEventFilter(this);
    ETBBZ->installEventFilter(this);
    return RR;
}

void TFtbcjgl::buildGrid()
{
    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QXZB);
    DBG->setColumns(gridColumns());
    DBG->setGroupSummary(QStringLiteral("小计0个班"));
    // A refused grid edit is shown, and when an entry box also holds a refused value the focus
    // goes there.
    connect(DBG, &DataGrid::editFailed, this, [this](const QString& why) {
        ShowErrorMessage(why);
        if (const Entry* refused = pendingRefusal())
            focusBox(refused->box);
    });
}

// ---- entry boxes -------------------------------------------------------------------------

const TFtbcjgl::Entry* TFtbcjgl::entryOf(const QObject* box) const
{
    // A linear search that gives nullptr for any box that is no entry, the displays and ETBBZ
    // included.
    for (const Entry& e : m_entries) {
        if (e.box == box)
            return &e;
    }
    return nullptr;
}

QLineEdit* TFtbcjgl::nextBox(const Entry& entry) const
{
    // The order depends on sex: boys take 引体向上 and 1000米, girls 仰卧起坐 and 800米.
    const bool female = QXZB->fieldValue(u"XB").toString().trimmed() == QStringLiteral("女");
    const QLineEdit* b = entry.box;
    // Visible chain: SG, TZ, FHL, QQ, YT or YW, TY, WS, then QM or BB. Hidden chain: WL to SX and
    // then YT or WS; TS, LQ, ZQ, PQ, TJ and then QM or BB.
    if (b == ESG)
        return ETZ;
    if (b == ETZ)
        return EFHL;
    if (b == EFHL)
        return EQQ;
    if (b == EQQ)
        return female ? EYW : EYT;
    if (b == EYT || b == EYW)
        return ETY;
    if (b == ETY)
        return EWS;
    if (b == EWS || b == ETJ)
        return female ? EBB : EQM;
    if (b == EWL)
        return ESX;
    if (b == ESX)
        return female ? EWS : EYT;
    if (b == ETS)
        return ELQ;
    if (b == ELQ)
        return EZQ;
    if (b == EZQ)
        return EPQ;
    if (b == EPQ)
        return ETJ;
    // nullptr for the run boxes, which EntryKeyDown handles before asking, and for the eye boxes.
    return nullptr;
}

void TFtbcjgl::focusBox(QLineEdit* box)
{
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

QString TFtbcjgl::refusalOf(const Entry& entry) const
{
    const QString text = entry.box->text();
    // Boxes without an indicator code accept empty text or any finite number.
    if (!entry.code)
        return text.isEmpty() || ToFiniteNumber(text) ? QString()
                                                      : QStringLiteral("录入的成绩中有非法字符!");
    const QString code = QLatin1String(entry.code);
    const double lower = IndicatorLowerLimit(code);
    const double upper = IndicatorUpperLimit(code);
    // The second line names the box and the range the indicator table allows.
    const int decimals = lower == std::trunc(lower) && upper == std::trunc(upper) ? 0 : 2;
    QString detail = QStringLiteral("%1: %2 – %3")
                         .arg(entry.caption, QString::number(lower, 'f', decimals),
                              QString::number(upper, 'f', decimals));
    if (!entry.unit.isEmpty())
        detail += u' ' + entry.unit;
    // An empty result from ScoreEditRefusal lets the check go on to the time rule.
    const QString refusal = ScoreEditRefusal(text, lower, upper, detail);
    if (!refusal.isEmpty())
        return refusal;
    // A time's seconds have two digits below 60: 3.65 is no time.
    const std::optional<double> value = ToFiniteNumber(text);
    // Only positive values are tested as times; 0 and empty text pass here.
    if (entry.timed && value && *value > 0 && !Scoring::IsMinSecTime(*value))
        return QStringLiteral("录入的成绩有误!\r\n") + detail;
    return QString();
}

bool TFtbcjgl::commitEntry(const Entry& entry, bool tell, bool checked)
{
    QLineEdit* box = entry.box;
    // Nothing to hand over: a locked box, text not typed since the last commit or refresh, or no
    // row.
    if (box->isReadOnly() || !box->isModified() || !QXZB->isOpen() || QXZB->isEmpty())
        return true;
    // checked skips a test the caller has just made.
    const QString refusal = checked ? QString() : refusalOf(entry);
    if (!refusal.isEmpty()) {
        if (tell) {
            ShowErrorMessage(refusal);
            focusBox(box);
        }
        return false;
    }
    // Empty text is written as NULL.
    const std::optional<double> number = ToFiniteNumber(box->text());
    const QVariant value = number ? QVariant(*number) : QVariant();
    // Cleared before writing, so the same text is not committed again by a later focus-out or by
    // 确认.
    box->setModified(false);
    // An unchanged value is left alone, unless it stands for more than itself: a bonus item's
    // threshold typed anew (19 pull-ups over 22 capped at 19) is a measurement without bonus.
    if (Dataset::sameValue(value, QXZB->fieldValue(QString::fromLatin1(entry.field))) &&
        !holdsBonus(*QXZB, entry.field))
        return true;
    if (QXZB->state() == Dataset::State::Browse)
        QXZB->edit();
    // A refused write shows the dataset's error and returns false; the box keeps its text.
    if (!QXZB->setFieldValue(QString::fromLatin1(entry.field), value)) {
        ShowErrorMessage(QXZB->lastError());
        return false;
    }
    return true;
}

// The first editable box, in m_entries order, whose typed text would be refused; text left
// unchanged since the last refresh is not tested.
const TFtbcjgl::Entry* TFtbcjgl::pendingRefusal() const
{
    if (!QXZB->isOpen() || QXZB->isEmpty())
        return nullptr;
    for (const Entry& e : m_entries) {
        if (!e.box->isReadOnly() && e.box->isModified() && !refusalOf(e).isEmpty())
            return &e;
    }
    return nullptr;
}

// True when no typed value is refused; otherwise shows why, puts the focus in that box and returns
// false.
bool TFtbcjgl::mayLeaveRow()
{
    const Entry* refused = pendingRefusal();
    if (!refused)
        return true;
    ShowErrorMessage(refusalOf(*refused));
    focusBox(refused->box);
    return false;
}

// Stops at the first refused box after telling why, leaving the later boxes uncommitted.
bool TFtbcjgl::commitTypedEntries()
{
    for (const Entry& e : m_entries) {
        if (!commitEntry(e, true))
            return false;
    }
    return true;
}

void TFtbcjgl::refreshBoxes(bool force)
{
    // Without a current row every box is emptied.
    const bool hasRow = QXZB->isOpen() && !QXZB->isEmpty() && QXZB->currentRow() >= 0;
    const auto show = [&](QLineEdit* box, const char* field, bool timed) {
        // What the operator typed stays until it is entered or the row changes, also when
        // leaving the box refused it: 确认 still has to tell why.
        if (!force && box->isModified())
            return;
        const QString text =
            hasRow ? valueText(QXZB->fieldValue(QString::fromLatin1(field)), timed) : QString();
        // setText also clears the modified flag, so a forced refresh resets a typed box even when
        // its text already matches the field.
        if (box->text() != text || box->isModified())
            box->setText(text);
    };
    for (const Entry& e : m_entries)
        show(e.box, e.field, e.timed);
    for (auto& [box, field] : m_displays)
        show(box, field, false);
    const QString ms = hasRow ? QXZB->fieldValue(u"MS").toString().trimmed() : QString();
    // An MS other than 否 or 是, or none, leaves no selection.
    DBMS->setCurrentIndex(DBMS->findText(ms));
}

void TFtbcjgl::EntryKeyDown(QLineEdit* box)
{
    if (!QXZB->isOpen() || QXZB->isEmpty())
        return;
    // Enter on the weighting box ends the row: the totals are recalculated, then the focus goes to
    // the next student's height, unless a typed value is refused.
    if (box == ETBBZ) {
        ESG->selectAll();
        Scoring::RecalcTotals(*QXZB);
        if (!mayLeaveRow())
            return;
        QXZB->next();
        focusBox(ESG);
        return;
    }
    const Entry* entry = entryOf(box);
    // The eye boxes have no scoring, so Enter in them does nothing.
    if (!entry || !entry->op)
        return;
    // In a locked box nothing is written; Enter only scores and moves on.
    if (!box->isReadOnly()) {
        // Checked also when it was not typed: a stored value out of range is refused too.
        if (const QString refusal = refusalOf(*entry); !refusal.isEmpty()) {
            ShowErrorMessage(refusal);
            focusBox(box);
            return;
        }
        // The refusal was just tested, hence checked; a failed write stops here.
        if (!commitEntry(*entry, true, true))
            return;
    }

    if (box == ESG) {
        // The height reaches the row as the focus leaves for the weight; its hook scores BMI.
        entry->op(*QXZB);
        focusBox(ETZ);
        Scoring::RecalcTotals(*QXZB);
        return;
    }
    // Pending changes are posted before scoring; a refused post shows why and keeps the focus
    // where it is.
    if ((QXZB->state() == Dataset::State::Edit || QXZB->state() == Dataset::State::Insert) &&
        !QXZB->post()) {
        ShowErrorMessage(QXZB->lastError());
        return;
    }
    // Scoring writes the grade column, which would turn an item the student does not take
    // (grade NULL) into one he does; the focus still passes through its box.
    const QVariant marker =
        entry->gradeField ? QXZB->fieldValue(QString::fromLatin1(entry->gradeField)) : QVariant(0);
    // Items without a grade column read 0 here and are always scored.
    if (marker.isValid() && !marker.isNull())
        entry->op(*QXZB);
    if (box == EQM || box == EBB) {
        // On to the next student, so that a class is typed without the mouse.
        Scoring::RecalcTotals(*QXZB);
        if (!mayLeaveRow())
            return;
        QXZB->next();
        focusBox(ESG);
        return;
    }
    // A box with no next box keeps the focus; the totals are recalculated either way.
    if (QLineEdit* next = nextBox(*entry))
        focusBox(next);
    Scoring::RecalcTotals(*QXZB);
}

void TFtbcjgl::EJFButtonClick()
{
    // Needs a current row and no refused typed value.
    if (!QXZB->isOpen() || QXZB->isEmpty() || QXZB->currentRow() < 0 || !mayLeaveRow())
        return;
    if (!m_editing)
        BTMod0Click(); // the picker's choice is a change like any typed value, saved by 确认
    // The picker is given the current JJFNR and works on QXZB's current row, recalculating the
    // totals after its choice.
    TFSeljjf picker(
        m_dm, QXZB->fieldValue(u"JJFNR").toString().trimmed(), QXZB, QXZB->currentRow(),
        [](Dataset& row) { Scoring::RecalcTotals(row); }, this);
    Interaction::current().runDialog(picker);
    // Forced, so the picker's changes replace whatever the boxes showed, typed text included.
    refreshBoxes(true);
}

// ---- state -------------------------------------------------------------------------------

void TFtbcjgl::setEditingFlag(bool on)
{
    m_editing = on;
}

void TFtbcjgl::lockEntryArea()
{
    // Every entry box and the MS combo are locked and painted the info colour; the displays are
    // read-only already.
    for (const Entry& e : m_entries) {
        e.box->setReadOnly(true);
        paint(e.box, infoColour());
    }
    setComboReadOnly(DBMS, true);
    paint(DBMS, infoColour());
}

void TFtbcjgl::unlockEntryArea()
{
    // Unlocks every entry, hidden and untaken items included; applyItemEditability then narrows
    // this for the current row.
    for (const Entry& e : m_entries) {
        e.box->setReadOnly(false);
        paint(e.box, Qt::white);
    }
    setComboReadOnly(DBMS, false);
    paint(DBMS, Qt::white);
}

void TFtbcjgl::applyItemEditability()
{
    if (!m_editing) {
        lockEntryArea();
        return;
    }
    const bool hasRow = QXZB->isOpen() && !QXZB->isEmpty();
    for (const Entry& e : m_entries) {
        if (e.gradeField) {
            // The to-be-tested marker: an item whose grade column is NULL is not taken.
            const QVariant marker =
                hasRow ? QXZB->fieldValue(QString::fromLatin1(e.gradeField)) : QVariant();
            e.box->setReadOnly(!marker.isValid() || marker.isNull());
        } else if (e.box == ESG || e.box == ETZ || e.box == EFHL) {
            e.box->setReadOnly(false);
        }
        // While editing, read-only boxes take the button face; the info colour is kept for the
        // locked area.
        paint(e.box, e.box->isReadOnly() ? buttonFace() : QColor(Qt::white));
    }
    paint(DBMS, comboReadOnly(DBMS) ? buttonFace() : QColor(Qt::white));
}

void TFtbcjgl::QXZBAfterScroll()
{
    // Called after each row move: the boxes reread their fields, typed text is dropped, and the
    // per-row item states are applied again.
    refreshBoxes(true);
    applyItemEditability();
}

// ---- toolbar -----------------------------------------------------------------------------

void TFtbcjgl::BQueryClick()
{
    const QString year = RXQ->text().trimmed();
    if (year.isEmpty()) {
        ShowInfoMessage(QStringLiteral("请输入学年"));
        RXQ->setFocus();
        return;
    }
    // A new query would drop what was typed: save it, drop it, or stay.
    if (QXZB->isOpen() && !mayClose())
        return;
    const QString className = CBJ->currentText().trimmed();
    const CurrentOperator& op = currentOperator();
    // A numeric year binds as an integer, anything else as text.
    bool numeric = false;
    const int yearNumber = year.toInt(&numeric);
    const QVariant yearValue = numeric ? QVariant(yearNumber) : QVariant(year);
    QString sql;
    QVariantList binds;
    // A teacher gets only his own rows, the 主任 role every row of the year; other roles get no
    // statement.
    if (op.CurOperRole == QStringLiteral("教师")) {
        const int teacher = op.CurOperId.toInt(&numeric);
        sql = QStringLiteral("Select * From CJB Where JSID=? and XN=?");
        binds = {numeric ? QVariant(teacher) : QVariant(op.CurOperId), yearValue};
    } else if (op.CurOperRole == QStringLiteral("主任")) {
        sql = QStringLiteral("Select * From CJB Where XN=?");
        binds = {yearValue};
    }
    // The class filter is added only to a statement that exists.
    if (!sql.isEmpty() && !className.isEmpty()) {
        sql += QStringLiteral(" and XZBMC=?");
        binds.append(className);
    }
    sql += QStringLiteral(" Order by XH");
    bool ok = false;
    {
        const BusyWork busy(QStringLiteral("正在查询数据,请等待..."));
        // Without binds no role could query, so nothing is opened.
        ok = !binds.isEmpty() && OpenBoundQuery(*QXZB, sql, binds);
    }
    if (binds.isEmpty())
        ShowInfoMessage(QStringLiteral("没有相应记录！\r\n办公室和超级操作员不能录入体标测验成绩"));
    else if (!ok || QXZB->isEmpty())
        ShowInfoMessage(QStringLiteral("没有相应记录！"));
    // 修改 is enabled even when the query found nothing.
    BTMod0->setEnabled(true);
    QXZBAfterScroll();
}

void TFtbcjgl::BTMod0Click()
{
    // Enters editing and puts the current row, if any, into edit; without rows only the boxes and
    // buttons change.
    setEditingFlag(true);
    SetGridEditing(DBG, true);
    SetConfirmButtons(BOK, BCan, true);
    unlockEntryArea();
    applyItemEditability();
    if (QXZB->isOpen() && !QXZB->isEmpty())
        QXZB->edit();
}

void TFtbcjgl::deleteSelected()
{
    // Commits the grid's pending edit first, and a refused box blocks the delete.
    if (!QXZB->isOpen() || QXZB->isEmpty() || !DBG->commitEdit() || !mayLeaveRow())
        return;
    if (!AskYesNo(QStringLiteral("删除所选数据吗?")))
        return;
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    QString why;
    // Deletes at once, outside the batch that 确认 writes.
    if (!DeleteSelectedRowsNow(DBG, *QXZB, QStringLiteral("ID"), &why))
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + why);
    QXZBAfterScroll();
}

bool TFtbcjgl::BOKClick()
{
    // A value typed but not yet entered, in a box or a grid cell, is written like an entered one.
    if (!DBG->commitEdit() || !commitTypedEntries())
        return false;
    // The current row is posted first; a refused post keeps the window in editing.
    if ((QXZB->state() == Dataset::State::Edit || QXZB->state() == Dataset::State::Insert) &&
        !QXZB->post()) {
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + QXZB->lastError());
        return false;
    }
    const BusyWork busy(QStringLiteral("正在保存数据,请等待..."));
    if (QXZB->isOpen() && !QXZB->updateBatch()) {
        // Everything typed stays, still editable: correct it and confirm again, or cancel.
        ShowErrorMessage(QStringLiteral("更新数据失败\r\n") + QXZB->batchError().message);
        return false;
    }
    // Only a written batch ends editing; the return value tells mayClose whether saving worked.
    setEditingFlag(false);
    lockEntryArea();
    SetConfirmButtons(BOK, BCan, false);
    SetGridEditing(DBG, false);
    return true;
}

void TFtbcjgl::BCanClick()
{
    // Grid edit, current row edit and batch are all dropped; the forced refresh then replaces
    // typed text with the stored values.
    DBG->discardEdit();
    QXZB->cancel();
    SetGridEditing(DBG, false);
    lockEntryArea();
    SetConfirmButtons(BOK, BCan, false);
    setEditingFlag(false);
    QXZB->cancelBatch();
    refreshBoxes(true);
}

void TFtbcjgl::toggleGroupPanel()
{
    DBG->setGroupPanelVisible(!DBG->groupPanelVisible());
}

void TFtbcjgl::toggleFilterRow()
{
    DBG->setFilterVisible(!DBG->filterVisible());
}

void TFtbcjgl::BPrintClick()
{
    if (!QXZB->isOpen() || QXZB->isEmpty())
        return;
    // The title is the institution, then the stem, the year and the operator's name.
    PreviewGrid(*DBG, {appSettings().InstitutionName,
                       kExcelStem + RXQ->text().trimmed() + u'_' + currentOperator().CurOperName});
}

void TFtbcjgl::exportToExcel()
{
    if (!QXZB->isOpen() || QXZB->isEmpty())
        return;
    const CurrentOperator& op = currentOperator();
    // A year 2023 gives 学生体标测验成绩表_2023_, then the operator's number and name, then .xlsx, in the
    // Excel folder.
    const QString file = ExcelFolder() + kExcelStem + RXQ->text().trimmed() + u'_' + op.CurOperId +
                         u'_' + op.CurOperName + QStringLiteral(".xlsx");
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportGridToExcel(*DBG, *QXZB, file, QStringLiteral("学生体标测验成绩表"));
}

void TFtbcjgl::chooseColumns()
{
    DBG->showColumnChooser();
}

QString TFtbcjgl::exchangeTitle() const
{
    const CurrentOperator& op = currentOperator();
    const QString className = CBJ->currentText().trimmed();
    // Year, class when one is chosen, then the operator's number and name; import and export both
    // pass this title and match rows by ID.
    QString title = QStringLiteral("体标测验成绩表_") + RXQ->text().trimmed() + u'_';
    if (!className.isEmpty())
        title += className + u'_';
    return title + op.CurOperId + u'_' + op.CurOperName;
}

void TFtbcjgl::BImportClick()
{
    // Only into the rows of a query.
    if (!BTMod0->isEnabled() || !QXZB->isOpen() || !mayLeaveRow())
        return;
    // The grid and the confirm buttons go into editing, so that 确认 or 取消 follow the import.
    SetGridEditing(DBG, true);
    SetConfirmButtons(BOK, BCan, true);
    const BusyWork busy(QStringLiteral("正在导入数据,请等待..."));
    ImportExchangeFile(*QXZB, exchangeTitle(), QStringLiteral("ID"));
    QXZBAfterScroll();
}

void TFtbcjgl::BExportClick()
{
    if (!QXZB->isOpen() || QXZB->isEmpty())
        return;
    const BusyWork busy(QStringLiteral("正在导出数据,请等待..."));
    ExportExchangeFile(*QXZB, exchangeTitle(), QStringLiteral("ID"));
}

void TFtbcjgl::closeWindow()
{
    // Inside a frame the frame is closed, otherwise the window itself.
    if (QWidget* frame = parentWidget())
        frame->close();
    else
        close();
}

// ---- other events ------------------------------------------------------------------------

void TFtbcjgl::RXQExit()
{
    const QString year = RXQ->text().trimmed();
    if (year.isEmpty())
        return;
    CBJ->clear();
    bool numeric = false;
    // Class names for the operator's own number and the typed year, whatever the operator's role.
    const int teacher = currentOperator().CurOperId.toInt(&numeric);
    const QVariant teacherValue =
        numeric ? QVariant(teacher) : QVariant(currentOperator().CurOperId);
    const int yearNumber = year.toInt(&numeric);
    const QVariant yearValue = numeric ? QVariant(yearNumber) : QVariant(year);
    Dataset& q = *m_dm.QADO;
    // A failed query leaves the list empty.
    if (!OpenBoundQuery(q, QStringLiteral("Select MC from XZBB where JSID=? and XN=? order by MC"),
                        {teacherValue, yearValue}))
        return;
    QStringList names;
    for (int r = 0; r < q.rowCount(); ++r)
        names.append(q.value(r, 0).toString());
    CBJ->addItems(names);
    // Nothing is chosen, so a query is not narrowed until a class is picked or typed.
    CBJ->setCurrentIndex(-1);
    CBJ->setEditText(QString());
}

void TFtbcjgl::LXHKeyDown()
{
    const QString xh = LXH->text();
    // The typed number is matched as entered, without trimming.
    if (xh.isEmpty() || !QXZB->isOpen() || !mayLeaveRow())
        return;
    // When found, the height box takes the focus for typing.
    if (QXZB->locate(u"XH", xh)) {
        focusBox(ESG);
        return;
    }
    ShowErrorMessage(QStringLiteral("当前记录中没有找到此学号!"));
    LXH->setFocus();
    LXH->selectAll();
}

bool TFtbcjgl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == LXH) {
                LXHKeyDown();
                return true;
            }
            // Enter in the year box is left to the box itself; the class list loads on focus-out
            // instead.
            if (watched == RXQ)
                return false;
            // Enter in an entry or in ETBBZ is consumed, so nothing else reacts to it.
            if (watched == ETBBZ || entryOf(watched)) {
                EntryKeyDown(static_cast<QLineEdit*>(watched));
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A dialog or another window taking the focus is not leaving the box.
        const bool windowChange =
            reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (watched == RXQ) {
            if (!windowChange)
                RXQExit();
        } else if (const Entry* entry = entryOf(watched)) {
            // Leaving a box hands its valid value to the row, as a data-bound box does.
            commitEntry(*entry, false);
        }
    }
    // Every event other than the consumed Enter presses goes on to normal handling.
    return QWidget::eventFilter(watched, event);
}

void TFtbcjgl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The year box gets the focus on the first show only.
    if (!m_shown) {
        m_shown = true;
        RXQ->setFocus();
    }
}

bool TFtbcjgl::mayClose()
{
    if (!QXZB->isOpen())
        return true;
    // A refused typed value keeps the window open; otherwise ConfirmLeavingChanges decides, saving
    // through BOKClick or dropping through BCanClick.
    if (!DBG->commitEdit() || !commitTypedEntries())
        return false; // the operator has seen why the typed value is refused
    return ConfirmLeavingChanges(
        *QXZB, [this] { return BOKClick(); }, [this] { BCanClick(); });
}

void TFtbcjgl::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // The dataset is closed only once leaving is allowed.
    QXZB->close();
    event->accept();
}

void registerScoreEntryWindow()
{
    // Registers the factory under the window's object name.
    TFmain::registerWindow(QStringLiteral("TFtbcjgl"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFtbcjgl(dm); });
}
