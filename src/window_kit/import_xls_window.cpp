/*
 * Runs the Excel import. ImportExcel picks a workbook, reads one sheet and, on request, drops
 * keyless rows. It then shows TFImportXls, where the operator pairs target fields with sheet
 * columns, and hands the resulting "target<-->source" strings to MergeRows. The converter moves
 * names among three lists: pairing takes one name from each side list into a pair in the middle,
 * and unpairing splits the pair back. Only 确认 fills the mapping and sets confirmed; 退出 leaves it
 * unconfirmed. Success and failure are reported by message box.
 */
#include "import_xls_window.h"

#include "core/config.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "core/spreadsheet.h"
#include "data/dataset.h"
#include "data/excel_import.h"
#include "data/exchange_files.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Builds a titled group holding the optional widget above a new named list and adds the group to
// the row. The group owns the list, which is returned.
QListWidget* listIn(QWidget* parent, QHBoxLayout* row, const QString& caption, const char* name,
                    QWidget* extra = nullptr)
{
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(box);
    if (extra)
        layout->addWidget(extra);
    auto* list = new QListWidget(box);
    list->setObjectName(QLatin1String(name));
    layout->addWidget(list);
    row->addWidget(box);
    return list;
}
} // namespace

TFImportXls::TFImportXls(const QStringList& targetFields, const QStringList& sourceColumns,
                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FImportXls"));
    setWindowTitle(QStringLiteral("数据转换器"));
    resize(493, 370);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    BOk = new QPushButton(QStringLiteral("确认"), this);
    BOk->setObjectName(QStringLiteral("BOk"));
    BExit = new QPushButton(QStringLiteral("退出"), this);
    BExit->setObjectName(QStringLiteral("BExit"));
    toolbar->addWidget(BOk);
    toolbar->addWidget(BExit);
    toolbar->addStretch();
    layout->addLayout(toolbar);

    auto* row = new QHBoxLayout;
    layout->addLayout(row, 1);
    DStr = listIn(this, row, QStringLiteral("目的数据库"), "DStr");
    auto* pairButtons = new QWidget(this);
    auto* pairLayout = new QHBoxLayout(pairButtons);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    BAdd = new QPushButton(QStringLiteral("加入"), pairButtons);
    BAdd->setObjectName(QStringLiteral("BAdd"));
    BDel = new QPushButton(QStringLiteral("删除"), pairButtons);
    BDel->setObjectName(QStringLiteral("BDel"));
    pairLayout->addWidget(BAdd);
    pairLayout->addWidget(BDel);
    // The pair buttons sit in the middle group above its list, so the lists read target, pairs,
    // source from left to right.
    DCon = listIn(this, row, QStringLiteral("连接"), "DCon", pairButtons);
    SStr = listIn(this, row, QStringLiteral("源数据库"), "SStr");

    DStr->addItems(targetFields);
    SStr->addItems(sourceColumns);

    connect(BAdd, &QPushButton::clicked, this, &TFImportXls::BAddClick);
    connect(BDel, &QPushButton::clicked, this, &TFImportXls::BDelClick);
    // The mapping is rebuilt on each 确认 from the middle list in its order, so pairs removed
    // earlier are not kept.
    connect(BOk, &QPushButton::clicked, this, [this] {
        m_mapping.clear();
        for (int i = 0; i < DCon->count(); ++i)
            m_mapping.append(DCon->item(i)->text());
        m_confirmed = true;
        accept();
    });
    connect(BExit, &QPushButton::clicked, this, [this] {
        m_confirmed = false;
        reject();
    });
}

void TFImportXls::BAddClick()
{
    QListWidgetItem* target = DStr->currentItem();
    QListWidgetItem* source = SStr->currentItem();
    // Both sides need a current item that is also selected. A current item that is not selected
    // does nothing.
    if (!target || !source || !target->isSelected() || !source->isSelected())
        return;
    // The two names are joined by "<-->"; BDelClick and MergeRows read the pair in that form.
    DCon->addItem(target->text() + QStringLiteral("<-->") + source->text());
    // takeItem only detaches the item, so it is deleted here. Each name can then take part in one
    // pair at most.
    delete DStr->takeItem(DStr->row(target));
    delete SStr->takeItem(SStr->row(source));
}

void TFImportXls::BDelClick()
{
    QListWidgetItem* pair = DCon->currentItem();
    if (!pair || !pair->isSelected())
        return;
    const QString text = pair->text();
    // The target is the text before the first '<' and the source the text after the first '>'.
    // "XH<-->学号" gives back "XH" and "学号". Both names go to the end of their lists, not to their
    // old places.
    DStr->addItem(text.left(text.indexOf(u'<')));
    SStr->addItem(text.mid(text.indexOf(u'>') + 1));
    delete DCon->takeItem(DCon->row(pair));
}

bool ImportExcel(const QString& keyField, Dataset& target, const QString& middle, bool textKey,
                 qint64 firstKey, int* keylessLeftOut, const std::function<qint64()>& newKey)
{
    ShowInfoMessage(QStringLiteral("所选Excel表名和它的表单名必须一致!"), true);
    QString file = ExcelFolder();
    FileRequest request;
    request.title = QStringLiteral("打开");
    request.folder = ExcelFolder();
    request.filter = FileFilterText(QStringLiteral("xls;xlsx;csv"));
    request.defaultExtension = QStringLiteral("xls");
    const std::optional<QString> chosen = Interaction::current().chooseFile(request);
    if (!chosen || chosen->isEmpty()) {
        ShowErrorMessage(QStringLiteral("请选择将导入的Excel文件!"));
        return false;
    }
    // The sheet named like the file without its last extension, else the first sheet.
    const QString sheetName = QFileInfo(*chosen).completeBaseName();
    QString error;
    std::optional<Sheet> sheet = readWorkbook(*chosen, sheetName, &error, UnreadableCells::Keep);
    // A read failure or a sheet without rows ends the import with false and no message here.
    if (!sheet || sheet->rows.isEmpty())
        return false;
    if (keylessLeftOut) {
        // The caller will not have keys invented: rows without one stay out.
        qsizetype keyColumn = -1;
        // Headers match the key field case-insensitively. If several match, the last one wins; if
        // none does, keyColumn stays -1.
        for (qsizetype c = 0; c < sheet->header.size(); ++c) {
            if (sheet->header[c].compare(keyField, Qt::CaseInsensitive) == 0)
                keyColumn = c;
        }
        const qsizetype before = sheet->rows.size();
        // A row is dropped when SheetKeyText gives "-1". With no key column every row reads that
        // way, so all rows are removed. Ten rows with three keyless leave seven and store 3.
        sheet->rows.removeIf([keyColumn](const QVariantList& row) {
            return SheetKeyText(keyColumn >= 0 ? row.value(keyColumn) : QVariant()) ==
                   QLatin1String("-1");
        });
        *keylessLeftOut = int(before - sheet->rows.size());
    }

    const QStringList targetFields = target.fieldNames();
    TFImportXls converter(targetFields, sheet->header);
    Interaction::current().runDialog(converter);
    // Leaving the converter with 退出, or confirming with no pairs, imports nothing and shows no
    // message.
    if (!converter.confirmed() || converter.mapping().isEmpty())
        return false;

    QString firstFailure;
    const int result = MergeRows(target, *sheet, keyField, converter.mapping(), middle, textKey,
                                 firstKey, &firstFailure, newKey);
    // A positive result means rows merged. A negative one is negated and passed with the first
    // failure to MergeFailureText, so -2 becomes MergeFailureText(2, …). Zero gives only the plain
    // failure message.
    if (result > 0) {
        ShowInfoMessage(QStringLiteral("从Excel") + sheet->name + QStringLiteral("中导入记录成功!"),
                        true);
        return true;
    }
    QString message = QStringLiteral("从Excel") + sheet->name + QStringLiteral("中导入记录失败!");
    if (result < 0)
        message += QStringLiteral("\r\n") + MergeFailureText(-result, firstFailure);
    ShowErrorMessage(message);
    return false;
}
