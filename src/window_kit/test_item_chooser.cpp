/*
 * Shows a fixed-size dialog of disabled check boxes and radio groups in their preset states and,
 * on 确认, copies the checked state of each named control into one process-wide TestItemChoice.
 * testItemChoice returns a function-local static, so every dialog and every reader share the same
 * instance for the whole run. Building the dialog clears the chosen flag. BOKClick overwrites only
 * the entries of controls that yield a result and sets chosen; reject clears chosen again and
 * leaves the items of the last confirmation.
 */
#include "test_item_chooser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

TestItemChoice& testItemChoice()
{
    static TestItemChoice choice;
    return choice;
}

namespace {
struct Radio
{
    // The preset field is the radio's initial checked state.
    const char* name; // empty: yields no result
    const char* caption;
    bool preset;
};
} // namespace

TFSetSelItem::TFSetSelItem(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFSetSelItem"));
    // Nothing is chosen until this showing's 确认; the items of the last one stay.
    testItemChoice().chosen = false;
    setWindowTitle(QStringLiteral("选择测试项目"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(478, 285);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    auto* toolbar = new QHBoxLayout;
    BOK = new QPushButton(QStringLiteral("确认选择并退出"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setToolTip(QStringLiteral("确认选择并退出..."));
    BOK->setAutoDefault(false);
    BCan = new QPushButton(QStringLiteral("取消选择并退出"), this);
    BCan->setObjectName(QStringLiteral("BCan"));
    BCan->setToolTip(QStringLiteral("取消选择并退出..."));
    BCan->setAutoDefault(false);
    toolbar->addWidget(BOK);
    toolbar->addStretch(1);
    toolbar->addWidget(BCan);
    layout->addLayout(toolbar);

    // Every check box starts checked and disabled. Only named ones go into m_items, so 身高体重 and
    // 肺活量 are shown but yield no result.
    const auto check = [this](QLayout* into, const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setChecked(true);
        box->setEnabled(false);
        if (name) {
            box->setObjectName(QLatin1String(name));
            m_items.insert(QLatin1String(name), box);
        }
        into->addWidget(box);
    };
    auto* line1 = new QHBoxLayout;
    check(line1, nullptr, "身高体重");
    check(line1, nullptr, "肺活量");
    line1->addStretch(1);
    layout->addLayout(line1);
    auto* line2 = new QHBoxLayout;
    check(line2, "RYT", "引体向上");
    check(line2, "RYW", "仰卧起坐");
    check(line2, "RWS1", "50米跑(男)");
    check(line2, "RWS2", "50米跑(女)");
    line2->addStretch(1);
    layout->addLayout(line2);

    auto* frame = new QGroupBox(this);
    auto* area = new QGridLayout(frame);
    area->setContentsMargins(4, 4, 4, 4);
    // Each group gets its own QButtonGroup, so radios are exclusive only within their group. Every
    // radio goes into m_radios, and all but the four in `silent` go into m_items. In the men's
    // strength group, for example, RQQ1, RWL1 and RSX1 yield results but RYT1 does not; the
    // pull-up result comes from check box RYT instead.
    const auto group = [this, frame](const char* caption, std::initializer_list<Radio> radios) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), frame);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 2, 4, 2);
        column->setSpacing(0);
        auto* exclusive = new QButtonGroup(box);
        for (const Radio& r : radios) {
            auto* radio = new QRadioButton(QString::fromUtf8(r.caption), box);
            radio->setObjectName(QLatin1String(r.name));
            exclusive->addButton(radio);
            radio->setChecked(r.preset);
            radio->setEnabled(false);
            column->addWidget(radio);
            m_radios << radio;
            // The 50 m, pull-up and sit-up radios inside the groups yield no result.
            static const QStringList silent = {QStringLiteral("RWS11"), QStringLiteral("RWS21"),
                                               QStringLiteral("RYT1"), QStringLiteral("RYW1")};
            if (!silent.contains(radio->objectName()))
                m_items.insert(radio->objectName(), radio);
        }
        column->addStretch(1);
        return box;
    };
    auto* endurance = new QHBoxLayout;
    endurance->addWidget(group("男", {{"RTJ1", "台阶实验", false}, {"RQM", "1000米跑", true}}));
    endurance->addWidget(group("女", {{"RTJ2", "台阶实验", false}, {"RBB", "800米跑", true}}));
    auto* strength = new QHBoxLayout;
    strength->addWidget(group("男", {{"RQQ1", "坐位体前屈", true},
                                     {"RWL1", "握力", false},
                                     {"RSX1", "掷实心球", false},
                                     {"RYT1", "引体向上", false}}));
    strength->addWidget(group("女", {{"RQQ2", "坐位体前屈", true},
                                     {"RWL2", "握力", false},
                                     {"RYW1", "仰卧起坐", false},
                                     {"RSX2", "掷实心球", false}}));
    area->addLayout(endurance, 0, 0);
    area->addLayout(strength, 1, 0);
    // The standing-jump groups span both grid rows (row 0, span 2) in columns 1 and 2, beside the
    // endurance and strength rows.
    area->addWidget(group("男", {{"RTY1", "立定跳远", true},
                                 {"RWS11", "50米跑", false},
                                 {"RTS1", "跳绳", false},
                                 {"RLQ1", "篮球运球", false},
                                 {"RZQ1", "足球运球", false},
                                 {"RPQ1", "排球垫球", false}}),
                    0, 1, 2, 1);
    area->addWidget(group("女", {{"RTY2", "立定跳远", true},
                                 {"RWS21", "50米跑", false},
                                 {"RTS2", "跳绳", false},
                                 {"RLQ2", "篮球运球", false},
                                 {"RZQ2", "足球运球", false},
                                 {"RPQ2", "排球垫球", false}}),
                    0, 2, 2, 1);
    layout->addWidget(frame, 1);

    connect(BOK, &QPushButton::clicked, this, &TFSetSelItem::BOKClick);
    connect(BCan, &QPushButton::clicked, this, &TFSetSelItem::BCanClick);
}

void TFSetSelItem::BOKClick()
{
    TestItemChoice& choice = testItemChoice();
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        choice.items.insert(it.key(), it.value()->isChecked());
    // Silent radios count as well. With the presets as built, each group has one checked radio and
    // all radios are disabled, so chosen comes out true on every 确认.
    choice.chosen = std::any_of(m_radios.cbegin(), m_radios.cend(),
                                [](const QAbstractButton* r) { return r->isChecked(); });
    accept();
}

void TFSetSelItem::BCanClick()
{
    reject();
}

void TFSetSelItem::reject()
{
    // Cancel reaches this through BCanClick, while Escape and the close box reach it through
    // QDialog. Each of these clears chosen before the dialog closes.
    testItemChoice().chosen = false;
    QDialog::reject();
}
