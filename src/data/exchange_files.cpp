/*
 * Writes a dataset's rows to an exchange file, and merges such a file back into a dataset, with
 * the file dialogs and messages around both. Export posts pending edits and reads deferred
 * columns. It then copies every row, in the sort field's order, into a RowTable with typed fields,
 * hashing any clear operator password, and encodes the table, wrapping it in a container when
 * packed. Import reads the file plain or from a container and sorts its rows by key text. It then
 * merges each row by key through a KeyIndex, editing only the fields whose values differ. Both
 * change the dataset's sort for the work and put the previous one back afterwards.
 */
#include "exchange_files.h"

#include "core/busy_work.h"
#include "core/config.h"
#include "core/interaction.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "core/row_stream.h"
#include "core/txfile.h"
#include "core/whole_file.h"
#include "data/dataset.h"
#include "data/excel_import.h"
#include "data/key_index.h"
#include "data/services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// Every integer kind maps to Integer, and Double and Float map to Float; any type not listed,
// QString included, goes out as Text.
RowFieldType rowTypeOf(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return RowFieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return RowFieldType::Float;
    case QMetaType::Bool:
        return RowFieldType::Boolean;
    case QMetaType::QDate:
        return RowFieldType::Date;
    case QMetaType::QDateTime:
        return RowFieldType::DateTime;
    case QMetaType::QByteArray:
        return RowFieldType::Bytes;
    default:
        return RowFieldType::Text;
    }
}

// An invalid or null value becomes a null QVariant, so the file keeps NULLs. Only Text fields are
// converted (to string); other values pass through as they are.
QVariant toRowValue(const QVariant& v, RowFieldType type)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (type == RowFieldType::Text)
        return v.toString();
    return v;
}

// The operator table's password column, or -1: a password leaves the database only as a hash.
int passwordField(const Dataset& dataset)
{
    if (dataset.updateTable().compare(QLatin1String("CZYB"), Qt::CaseInsensitive) != 0)
        return -1;
    // This is also -1 when CZYB has no KL field, so then no column is treated as a password.
    return dataset.fieldIndex(u"KL");
}

// A password an older installation kept in clear goes out as its hash (the salt is inside
// it); nothing when no hash could be made, and then the file must not be written.
std::optional<QVariant> exportedPassword(const QVariant& stored)
{
    const QString text = stored.toString();
    // Empty text and values that are already hashes go out as stored; only clear text is hashed.
    if (text.isEmpty() || IsPasswordHash(text))
        return stored;
    const std::optional<QString> hash = HashPassword(text);
    if (!hash)
        return std::nullopt;
    return QVariant(*hash);
}

std::optional<RowTable> readExchangeFile(const QString& fileName)
{
    QFile file(fileName);
    // Larger than any exchange file of a school; read whole it would only exhaust memory.
    constexpr qint64 kMaxFileBytes = qint64(256) << 20;
    // A file that cannot be opened, or that is over 256 MiB (268435456 bytes), gives nothing.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Plain bytes are decoded directly. When that fails, the same bytes are tried as a container,
    // and any exception while loading it means the file is unreadable.
    if (std::optional<RowTable> table = decodeRowTable(bytes))
        return table;
    // A packed file: the rows are the container's payload.
    try {
        TXFile container;
        container.LoadFromBytes(bytes);
        return decodeRowTable(container.payload());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Builds the request from the folder and name of fileName; an open dialog is titled with the
// proposed name. A cancelled or empty choice returns false and leaves fileName unchanged.
bool choose(bool save, const QString& extensions, const QString& defaultExtension,
            QString& fileName)
{
    FileRequest request;
    request.save = save;
    const QFileInfo info(fileName);
    request.folder = info.absolutePath();
    request.fileName = info.fileName();
    request.filter = FileFilterText(extensions);
    request.defaultExtension = defaultExtension;
    if (!save)
        request.title = QStringLiteral("打开") + fileName;
    const std::optional<QString> chosen = Interaction::current().chooseFile(request);
    if (!chosen || chosen->isEmpty())
        return false;
    fileName = *chosen;
    return true;
}
} // namespace

// For example, "XA1;.txt" gives "*.XA1(XA1文件)|*.XA1|*.txt(txt文件)|*.txt|" followed by the all-files
// pair; a leading dot is dropped and empty items are skipped.
QString FileFilterText(const QString& extensions)
{
    QString filter;
    for (QString ext : extensions.split(u';', Qt::SkipEmptyParts)) {
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        filter += QStringLiteral("*.%1(%1文件)|*.%1|").arg(ext);
    }
    return filter + QStringLiteral("*.*(所有文件)|*.*");
}

bool ChooseSaveFile(const QString& extensions, const QString& defaultExtension, QString& fileName)
{
    return choose(true, extensions, defaultExtension, fileName);
}

bool ChooseOpenFile(const QString& extensions, const QString& defaultExtension, QString& fileName)
{
    return choose(false, extensions, defaultExtension, fileName);
}

QString DefaultExchangeFileName(const QString& title)
{
    return TransFolder() + u'/' + title + u'_' + appSettings().InstitutionName;
}

int SaveToExchangeFile(Dataset& dataset, const QString& fileName, const QString& sortField,
                       bool packed)
{
    // Big columns read on demand are read now: the file holds every row's real values.
    if (!dataset.isOpen() || !dataset.post() || !dataset.fetchAllDeferred())
        return -1;
    // The previous sort is restored on every path after this point, including a failed hash.
    const QString previousSort = dataset.sort();
    dataset.setSort(sortField);

    RowTable table;
    for (int f = 0; f < dataset.fieldCount(); ++f) {
        const Dataset::Field& field = dataset.field(f);
        table.fields.append({field.name, rowTypeOf(field.type), field.size});
    }
    const int password = passwordField(dataset);
    bool hashed = true;
    table.rows.reserve(dataset.rowCount());
    // The loop stops at the first row whose clear password cannot be hashed; the partly built
    // table is then discarded.
    for (int r = 0; hashed && r < dataset.rowCount(); ++r) {
        BusyWork::tick();
        QVariantList row;
        row.reserve(dataset.fieldCount());
        for (int f = 0; f < dataset.fieldCount(); ++f) {
            QVariant value = dataset.value(r, f);
            if (f == password) {
                const std::optional<QVariant> exported = exportedPassword(value);
                hashed = exported.has_value();
                value = exported.value_or(QVariant());
            }
            row.append(toRowValue(value, table.fields[f].type));
        }
        table.rows.append(std::move(row));
    }
    dataset.setSort(previousSort);
    if (!hashed)
        return -1;

    const QByteArray bytes = encodeRowTable(table);
    // A packed export first writes the encoded rows to fileName plus "X" (for example "a.XA1X").
    // It packs that file into fileName and removes the temporary file whether or not packing
    // succeeded.
    const QString target = packed ? fileName + u'X' : fileName;
    if (!WriteWholeFile(target, bytes))
        return -1;
    if (packed) {
        const qint64 written = PackFile(target, false, true, 1, QString(), fileName);
        QFile::remove(target);
        if (written < 0)
            return -1;
    }
    // This is 0 for a dataset that is open but has no rows.
    return dataset.rowCount();
}

int MergeFromExchangeFile(Dataset& target, const QString& fileName, const QString& keyField,
                          QString* firstFailure)
{
    std::optional<RowTable> file = readExchangeFile(fileName);
    if (!file || !target.isOpen())
        return -1;
    const qsizetype fileKey = file->fieldIndex(keyField);
    const int key = target.fieldIndex(keyField);
    if (fileKey < 0 || key < 0)
        return -1;
    // Rows are ordered by key text, not by number, so keys 9 and 10 come as "10", "9". stable_sort
    // keeps rows with equal key text in file order, so a later duplicate is applied after the
    // earlier one.
    std::stable_sort(file->rows.begin(), file->rows.end(),
                     [fileKey](const QVariantList& a, const QVariantList& b) {
                         return a[fileKey].toString() < b[fileKey].toString();
                     });
    // Merged in key order; afterwards the window's own order (a header sort) comes back.
    const QString windowSort = target.sort();
    target.setSort(keyField);

    // Which file field feeds each target field.
    QList<qsizetype> sourceOf;
    // sourceOf[f] is -1 for a target field the file lacks, and that field is left as it is.
    for (int f = 0; f < target.fieldCount(); ++f)
        sourceOf.append(file->fieldIndex(target.field(f).name));

    KeyIndex index(target, key);
    int failed = 0;
    for (const QVariantList& row : std::as_const(file->rows)) {
        BusyWork::tick();
        const QVariant keyValue = row[fileKey];
        const QString keyText = KeyIndex::keyText(keyValue);
        int at = index.find(keyText);
        // A NULL or blank key is not indexed; such rows are found the slow way.
        if (at < 0 && keyText.isEmpty() && target.locate(keyField, keyValue))
            at = target.currentRow();
        // The whole row in one edit (or insert), posted once: a refused field cancels it whole.
        // A matched row's values compare as they are in the table, unread ones too.
        bool ok = at >= 0 ? target.setCurrentRow(at) && target.fetchDeferred(at)
                          : target.append() && target.setFieldValue(key, keyValue);
        for (int f = 0; ok && f < target.fieldCount(); ++f) {
            // A field equal to the file's value is skipped, so a row identical to the file's row
            // is never put into edit.
            if (sourceOf[f] < 0 || Dataset::sameValue(target.fieldValue(f), row[sourceOf[f]]))
                continue;
            ok = target.edit() && target.setFieldValue(f, row[sourceOf[f]]);
        }
        ok = ok && target.post();
        // A new row is indexed after its post, so a later file row with the same key edits that
        // row instead of adding a second one.
        if (ok && at < 0)
            index.add(keyText, target.currentRow());
        if (!ok) {
            if (++failed == 1 && firstFailure)
                *firstFailure =
                    QStringLiteral("%1 %2: %3")
                        .arg(target.field(key).name, keyValue.toString(), target.lastError());
            // cancel drops only this row's pending edit or insert; rows merged before it stay.
            target.cancel();
        }
    }
    target.setSort(windowSort);
    // An empty file gives 0. One failed row gives -1, the same value as an unreadable file;
    // ImportExchangeFile tells the two apart by whether firstFailure was filled.
    return failed > 0 ? -failed : int(file->rows.size());
}

bool ExportExchangeFile(Dataset& dataset, const QString& title, const QString& keyField)
{
    QString fileName = DefaultExchangeFileName(title);
    if (!ChooseSaveFile(QStringLiteral("XA1"), QStringLiteral("XA1"), fileName))
        return false;
    // The export is unpacked, with rows in key-field order.
    if (SaveToExchangeFile(dataset, fileName, keyField, false) < 0) {
        ShowErrorMessage(QStringLiteral("导出失败!"));
        return false;
    }
    ShowInfoMessage(QStringLiteral("成功完成导出..."), true);
    return true;
}

bool ImportExchangeFile(Dataset& dataset, const QString& title, const QString& keyField)
{
    QString fileName = DefaultExchangeFileName(title);
    if (!ChooseOpenFile(QStringLiteral("XA1"), QStringLiteral("XA1"), fileName))
        return false;
    // The chosen name must contain the title, so a file meant for another table is refused before
    // it is read.
    if (!fileName.contains(title)) {
        ShowErrorMessage(QStringLiteral("请选择正确的文件...\r\n应该是“") + title +
                         QStringLiteral("”文件"));
        return false;
    }
    // Controls are enabled again whatever the merge returns.
    dataset.disableControls();
    QString firstFailure;
    const int result = MergeFromExchangeFile(dataset, fileName, keyField, &firstFailure);
    dataset.enableControls();
    if (result < 0) {
        ShowErrorMessage(QStringLiteral("导入失败!") +
                         (firstFailure.isEmpty()
                              ? QString()
                              : QStringLiteral("\r\n") + MergeFailureText(-result, firstFailure)));
        return false;
    }
    // The merged rows are only in memory until 确认.
    ShowInfoMessage(QStringLiteral("成功完成导入...\r\n现有 %1 条记录待保存, 按 确认 写入数据库")
                        .arg(dataset.pendingCount()),
                    true);
    return true;
}
