#include "course_chooser.h"

#include "core/messages.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "grid/data_grid.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TFsetselkc::TFsetselkc(TFDM& dm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFsetselkc"));
    setWindowTitle(QStringLiteral("选择课程"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);

    QBZ = new Dataset(this);
    QBZ->setObjectName(QStringLiteral("QBZ"));
    QBZ->setConnection(dm.DBConn(), &dm.dialect());
    // Key order: "the first 出勤与表现 category of mark 34" is the one with the lowest key.
    QBZ->setSql(QStringLiteral("Select * from bzb order by ID"));
    QBZ->open();

    DBG = new DataGrid(this);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setDataset(QBZ);
    GridColumn key = MakeGridColumn("ID", "索引号", 80);
    key.footer = QStringLiteral("共0个");
    GridColumn grade = MakeGridColumn("SSNJ", "适合年级", 90);
    grade.visible = false;
    DBG->setColumns({key, MakeGridColumn("KB", "课别", 90), MakeGridColumn("NR", "课程名称", 160),
                     MakeGridColumn("BZ", "比重", 60), MakeGridColumn("NJBZ", "年级标志", 70),
                     MakeGridColumn("Mark", "标志", 50), grade});
    DBG->setGroupSummary(QStringLiteral("小计0个"));
    DBG->setGroupPanelVisible(true);
    DBG->setGroupFields({QStringLiteral("SSNJ")});
    DBG->view()->expandAll();
    DBG->view()->scrollToTop(); // the first categories in sight, not the last
    layout->addWidget(DBG, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BOK = new QPushButton(QStringLiteral("确认"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setAutoDefault(false);
    BCan = new QPushButton(QStringLiteral("取消"), this);
    BCan->setObjectName(QStringLiteral("BCan"));
    BCan->setAutoDefault(false);
    buttons->addWidget(BOK);
    buttons->addWidget(BCan);
    layout->addLayout(buttons);

    connect(BOK, &QPushButton::clicked, this, &TFsetselkc::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBG->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFsetselkc::trackSelection);
}

TFsetselkc::~TFsetselkc()
{
    // The grid goes after the members: its last signals must not reach them.
    disconnect(DBG->view()->selectionModel(), nullptr, this, nullptr);
}

void TFsetselkc::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DBG->view()->expandAll();
    DBG->view()->scrollToTop(); // the first categories in sight, not the last
    // Nothing chosen until the operator selects: the current row alone is not a choice.
    DBG->clearSelection();
    m_selectionOrder.clear();
}

void TFsetselkc::trackSelection()
{
    // The selection order of the rows: still selected ones keep their place, new ones follow.
    const QList<int> now = DBG->selectedDatasetRows();
    QList<int> kept;
    for (int row : std::as_const(m_selectionOrder)) {
        if (now.contains(row))
            kept << row;
    }
    for (int row : now) {
        if (!kept.contains(row))
            kept << row;
    }
    m_selectionOrder = kept;
}

void TFsetselkc::BOKClick()
{
    if (QBZ->isEmpty())
        return;
    trackSelection();
    if (m_selectionOrder.isEmpty()) {
        ShowInfoMessage(QStringLiteral("请按住Ctrl或Shift选择多条记录..."), true);
        return;
    }
    // Dataset rows to indexes of the categories in key order (the dataset's order).
    const std::vector<CourseCategory> all = CourseCategoriesOf(*QBZ);
    const int id = QBZ->fieldIndex(u"ID");
    QList<int> selected;
    for (int row : std::as_const(m_selectionOrder)) {
        const qint64 key = QBZ->value(row, id).toLongLong();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == key)
                selected << int(i);
        }
    }
    const CourseChoice choice = ChooseCourses(all, selected);
    if (const QString refusal = CourseChoiceRefusal(choice); !refusal.isEmpty()) {
        ShowErrorMessage(refusal);
        return;
    }
    m_choice = choice;
    if (choice.onlyAttendance)
        ShowInfoMessage(Grade34Text(), true);
    accept();
}
