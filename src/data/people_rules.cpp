/*
 * Turns the student window's query panel choices into a statement with bound values, and checks
 * typed batch-change values before they are stored. It generates keys for the province and region
 * table and prints that table as indented lines. It moves or copies subtrees of ID/PID trees. The
 * key functions and tree functions read the dataset's current rows only. The tree edits go through
 * SetFieldValue and the dataset's append/post, so each row is written into the cache one at a
 * time.
 */
#include "people_rules.h"

#include "data/dataset.h"
#include "data/key_index.h"
#include "data/services.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <set>

bool StudentSelectionSql(const StudentSelection& selection, QString* sql, QVariantList* binds)
{
    // The binds are cleared even when the function returns false, so a caller never sees values
    // from a previous call.
    binds->clear();
    switch (selection.kind) {
    case StudentSelection::Kind::None:
        return false;
    case StudentSelection::Kind::All:
        if (selection.level.isEmpty()) {
            *sql = QStringLiteral("Select * from XSB Order by ID");
        } else {
            *sql = QStringLiteral("Select * from XSB where BZK=? ");
            binds->append(selection.level);
        }
        return true;
    case StudentSelection::Kind::Id:
        *sql = QStringLiteral("Select * from XSB where ID=?");
        binds->append(selection.id);
        return true;
    // An empty grade binds 0. A grade that does not fit an int, such as "3000000000", fails the
    // range check and returns false instead of being truncated.
    case StudentSelection::Kind::Grade: {
        const QString text = selection.grade.trimmed();
        bool ok = true;
        // ok starts true so that the empty-text branch, which never calls toLongLong, still passes
        // the check below.
        const qint64 grade = text.isEmpty() ? 0 : text.toLongLong(&ok);
        if (!ok || grade < INT_MIN || grade > INT_MAX)
            return false;
        *sql = QStringLiteral("Select * from XSB where NJ=?");
        binds->append(int(grade));
        if (!selection.level.isEmpty()) {
            *sql += QStringLiteral(" and BZK=?");
            binds->append(selection.level);
        }
        *sql += QStringLiteral(" Order by ID");
        return true;
    }
    }
    return false;
}

QStringList StudentBatchFields()
{
    return {QStringLiteral("MZ"),  QStringLiteral("XY"), QStringLiteral("ZY"), QStringLiteral("X"),
            QStringLiteral("BZK"), QStringLiteral("BJ"), QStringLiteral("SJ"), QStringLiteral("ZX"),
            QStringLiteral("BH"),  QStringLiteral("DQ")};
}

bool StudentFieldValue(const QString& field, const QString& text, QVariant* value, QString* error)
{
    // Field names are matched case-insensitively: "bzk" is treated as BZK.
    const QString f = field.toUpper();
    if (!StudentBatchFields().contains(f)) {
        *error = QStringLiteral("不能批量修改的字段: %1").arg(field);
        return false;
    }
    if (f == QLatin1String("BZK")) {
        if (text != QStringLiteral("本科") && text != QStringLiteral("专科")) {
            *error = QStringLiteral("层次只能是本科或专科!");
            return false;
        }
    } else if (f == QLatin1String("ZX")) {
        if (text != QStringLiteral("是") && text != QStringLiteral("否")) {
            *error = QStringLiteral("在校只能是是或否!");
            return false;
        }
    } else if (f == QLatin1String("SJ")) {
        // Both checks are needed. The pattern rejects other ISO forms that fromString could
        // accept, and isValid rejects a well-formed but impossible day such as month 02, day 30.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!form.match(text).hasMatch() || !date.isValid()) {
            *error = QStringLiteral("截止日期必须是yyyy-mm-dd形式的日期!");
            return false;
        }
        *value = QDateTime(date, QTime(0, 0));
        return true;
    } else if (f == QLatin1String("DQ")) {
        // DQ must be 1 to 9 digits, which always fits an int. It is still stored as text at the
        // end.
        static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
        if (!digits.match(text).hasMatch()) {
            *error = QStringLiteral("地区必须是省份地区表中的编码!");
            return false;
        }
    }
    *value = text;
    return true;
}

int SetFieldForKeys(Dataset& dataset, const QString& keyField, const QStringList& keys,
                    const QVariant& value, const QString& targetField, int* missing)
{
    int notFound = 0;
    int changed = 0;
    const int key = dataset.fieldIndex(keyField);
    const int target = dataset.fieldIndex(targetField);
    // When either field is unknown, no row is touched and every key counts as missing.
    if (key < 0 || target < 0) {
        if (missing)
            *missing = int(keys.size());
        return 0;
    }
    // The index is built once, before any row changes. Looking up the next key therefore does not
    // depend on edits made to earlier rows.
    const KeyIndex index(dataset, key);
    dataset.disableControls();
    for (const QString& k : keys) {
        const int row = index.find(k);
        if (row < 0) {
            ++notFound;
            continue;
        }
        // The value is read before the change, so a row that already held the value, or a key
        // listed twice, is not counted again.
        const QVariant before = dataset.value(row, target);
        // An error on one row does not stop the others.
        if (dataset.setCurrentRow(row) && SetFieldValue(&dataset, targetField, value) == 1 &&
            !Dataset::sameValue(before, dataset.value(row, target)))
            ++changed;
    }
    dataset.enableControls();
    if (missing)
        *missing = notFound;
    return changed;
}

namespace {
struct RegionFields
{
    // name may be -1, because only ID and PID are required. RegionListLines then prints empty
    // names.
    int id, name, pid;
    explicit RegionFields(const Dataset& d)
        : id(d.fieldIndex(u"ID")), name(d.fieldIndex(u"MC")), pid(d.fieldIndex(u"PID"))
    {
    }
    bool ok() const { return id >= 0 && pid >= 0; }
};

bool isProvincePid(const QVariant& pid)
{
    return IsTopLevelPid(pid);
}

// Null IDs are skipped. Every other cell is compared as a whole number.
bool keyTaken(const Dataset& d, int idField, qint64 key)
{
    for (int r = 0; r < d.rowCount(); ++r) {
        if (!d.cell(r, idField).isNull() && d.cell(r, idField).toLongLong() == key)
            return true;
    }
    return false;
}

qint64 largestKey(const Dataset& d, int idField)
{
    // Starts at 0, so negative or null keys never lower it. An empty table gives 0, and callers
    // add 1.
    qint64 largest = 0;
    for (int r = 0; r < d.rowCount(); ++r)
        largest = std::max(largest, d.cell(r, idField).toLongLong());
    return largest;
}
} // namespace

bool IsTopLevelPid(const QVariant& pid)
{
    // Besides NULL and blank text, non-numeric text converts to 0 below and so also counts as
    // top-level.
    if (pid.isNull() || !pid.isValid() || pid.toString().trimmed().isEmpty())
        return true;
    const qint64 v = pid.toLongLong();
    return v == -1 || v == 0;
}

qint64 NextProvinceKey(const Dataset& regions)
{
    const RegionFields f(regions);
    if (!f.ok())
        return 0;
    bool any = false;
    qint64 largest = 0;
    for (int r = 0; r < regions.rowCount(); ++r) {
        if (!isProvincePid(regions.cell(r, f.pid)) || regions.cell(r, f.id).isNull())
            continue;
        const qint64 id = regions.cell(r, f.id).toLongLong();
        // The first province sets largest directly, so a negative province ID is not hidden by the
        // starting 0.
        largest = any ? std::max(largest, id) : id;
        any = true;
    }
    if (!any)
        return keyTaken(regions, f.id, 110000) ? largestKey(regions, f.id) + 1 : 110000;
    // Example: provinces 110000 and 130000 give 140000. If any row, province or region, already
    // has 140000, the result is the largest key + 1 instead.
    const qint64 next = largest + 10000;
    return keyTaken(regions, f.id, next) ? largestKey(regions, f.id) + 1 : next;
}

qint64 NextRegionKey(const Dataset& regions, qint64 province)
{
    const RegionFields f(regions);
    if (!f.ok())
        return 0;
    // Example: for province 130000 with regions 130100 and 130500, next becomes 130600. With no
    // regions it stays 130100.
    qint64 next = province + 100;
    for (int r = 0; r < regions.rowCount(); ++r) {
        const QVariant pid = regions.cell(r, f.pid);
        if (isProvincePid(pid) || pid.toLongLong() != province || regions.cell(r, f.id).isNull())
            continue;
        next = std::max(next, regions.cell(r, f.id).toLongLong() + 100);
    }
    // A result of province + 10000 or more would fall into the next province's range. So, like a
    // taken key, it falls back to the largest key + 1.
    if (next >= province + 10000 || keyTaken(regions, f.id, next))
        return largestKey(regions, f.id) + 1;
    return next;
}

qint64 ProvinceOfRow(const Dataset& regions, int row)
{
    const RegionFields f(regions);
    if (!f.ok() || row < 0 || row >= regions.rowCount())
        return 0;
    const QVariant pid = regions.cell(row, f.pid);
    // A row index out of range, or a table without ID/PID, gives 0.
    return isProvincePid(pid) ? regions.cell(row, f.id).toLongLong() : pid.toLongLong();
}

QStringList RegionListLines(const Dataset& regions)
{
    const RegionFields f(regions);
    if (!f.ok())
        return {};
    QMap<qint64, QString> provinces;
    QMap<qint64, QList<std::pair<qint64, QString>>> below;
    // Provinces first; a row below one of them is its region. Anything else (a missing or
    // non-province parent) is a top-level line, so no row is left out.
    std::set<qint64> top;
    for (int r = 0; r < regions.rowCount(); ++r) {
        if (isProvincePid(regions.cell(r, f.pid)))
            top.insert(regions.cell(r, f.id).toLongLong());
    }
    for (int r = 0; r < regions.rowCount(); ++r) {
        const qint64 id = regions.cell(r, f.id).toLongLong();
        const QString name = f.name >= 0 ? regions.cell(r, f.name).toString() : QString();
        const QVariant pid = regions.cell(r, f.pid);
        // A row whose PID equals its own ID is kept out of its own child list and is printed as a
        // top-level line.
        if (!isProvincePid(pid) && top.count(pid.toLongLong()) && pid.toLongLong() != id)
            below[pid.toLongLong()].append({id, name});
        else
            provinces.insert(id, name);
    }
    QStringList lines;
    // QMap iterates in ascending ID order, and each province's regions are sorted by (ID, name).
    // Lines therefore come out in code order.
    for (auto p = provinces.cbegin(); p != provinces.cend(); ++p) {
        lines << QStringLiteral("%1 %2").arg(p.key()).arg(p.value());
        QList<std::pair<qint64, QString>> children = below.value(p.key());
        std::sort(children.begin(), children.end());
        for (const auto& [id, name] : std::as_const(children))
            lines << QStringLiteral("  %1 %2").arg(id).arg(name);
    }
    return lines;
}

namespace {
struct TreeLinks
{
    int id = -1, pid = -1;
    // Each row is listed under the key text of its PID. A row whose PID text equals its own ID
    // text is left out, so a self-link is not a child.
    QHash<QString, QList<int>> children; // by the parent's key text

    explicit TreeLinks(const Dataset& d) : id(d.fieldIndex(u"ID")), pid(d.fieldIndex(u"PID"))
    {
        // Without both fields the child map stays empty, and ok() reports false.
        if (id < 0 || pid < 0)
            return;
        for (int r = 0; r < d.rowCount(); ++r) {
            const QString parent = KeyIndex::keyText(d.cell(r, pid));
            if (parent != KeyIndex::keyText(d.cell(r, id)))
                children[parent].append(r);
        }
    }
    bool ok() const { return id >= 0 && pid >= 0; }
};

QList<int> descendantsOf(const Dataset& d, const TreeLinks& links, int row)
{
    QList<int> out;
    // The start row is marked seen, so a cycle back to it is not listed. out is in breadth-first
    // order, so a parent always comes before its children.
    QSet<int> seen{row};
    QList<int> queue{row};
    while (!queue.isEmpty()) {
        const int r = queue.takeFirst();
        for (int c : links.children.value(KeyIndex::keyText(d.cell(r, links.id)))) {
            if (seen.contains(c))
                continue; // a cycle already in the data
            seen.insert(c);
            out.append(c);
            queue.append(c);
        }
    }
    return out;
}

// The given rows that are not below another given row; false when the target is one of them
// or below one of them.
bool topMostRows(const Dataset& d, const TreeLinks& links, const QList<int>& given, int target,
                 QList<int>* top, QString* error)
{
    QSet<int> below;
    for (int r : given) {
        const QList<int> desc = descendantsOf(d, links, r);
        // targetRow -1 (the top level) never equals a row and is never a descendant, so it always
        // passes.
        if (r == target || desc.contains(target)) {
            *error = QStringLiteral("不能把节点拖到它自己或它的下级上!");
            return false;
        }
        for (int x : desc)
            below.insert(x);
    }
    for (int r : given) {
        // Rows already under another given row travel with that row. Duplicates in the input are
        // added once.
        if (!below.contains(r) && !top->contains(r))
            top->append(r);
    }
    return true;
}

QVariant targetKey(const Dataset& d, const TreeLinks& links, int target)
{
    // -1 is the top-level PID that IsTopLevelPid recognises.
    return target < 0 ? QVariant(-1) : d.value(target, links.id);
}
} // namespace

QList<int> TreeDescendants(const Dataset& rows, int row)
{
    const TreeLinks links(rows);
    return links.ok() ? descendantsOf(rows, links, row) : QList<int>();
}

bool MoveTreeRows(Dataset& rows, const QList<int>& moved, int targetRow, QString* error)
{
    const TreeLinks links(rows);
    QList<int> top;
    if (!links.ok() || !topMostRows(rows, links, moved, targetRow, &top, error))
        return false;
    const QVariant parent = targetKey(rows, links, targetRow);
    const QString pidName = rows.field(links.pid).name;
    // Only the topmost rows get a new PID, and their subtrees follow through their unchanged
    // links. A failure stops the loop, and rows already moved stay moved.
    for (int r : std::as_const(top)) {
        if (!rows.setCurrentRow(r) || SetFieldValue(&rows, pidName, parent) != 1) {
            *error = rows.lastError();
            return false;
        }
    }
    return true;
}

bool CopyTreeRows(Dataset& rows, const QList<int>& copied, int targetRow, QString* error)
{
    const TreeLinks links(rows);
    QList<int> top;
    if (!links.ok() || !topMostRows(rows, links, copied, targetRow, &top, error))
        return false;
    qint64 next = 0;
    // When no whole key exists, next stays 0, so the copies are keyed from 1.
    LargestKeyValue(rows, links.id, next);
    const QVariant parent = targetKey(rows, links, targetRow);
    // Read every row to copy before any is added (adding may move rows).
    struct Copy
    {
        std::vector<QVariant> values;
        // Key text of the row copied, used to map its children's PID to the copy's new key.
        QString oldKey;
        // Empty for a subtree root, which is linked to the target instead of to another copy.
        QString oldParent;
    };
    QList<Copy> copies;
    for (int r : std::as_const(top)) {
        QList<int> subtree{r};
        subtree += descendantsOf(rows, links, r);
        for (int s : std::as_const(subtree)) {
            Copy c;
            for (int f = 0; f < rows.fieldCount(); ++f)
                c.values.push_back(rows.value(s, f));
            c.oldKey = KeyIndex::keyText(rows.value(s, links.id));
            c.oldParent = s == r ? QString() : KeyIndex::keyText(rows.value(s, links.pid));
            copies.append(std::move(c));
        }
    }
    QHash<QString, qint64> newKey;
    // Copies are in breadth-first order per subtree, so a parent's new key is in newKey before any
    // of its children needs it. Example: row 5 with child 7, copied onto row 2 with largest key 9:
    // the copy of 5 gets 10 and PID 2, the copy of 7 gets 11 and PID 10.
    for (Copy& c : copies) {
        const qint64 key = ++next;
        newKey.insert(c.oldKey, key);
        c.values[size_t(links.id)] = key;
        c.values[size_t(links.pid)] =
            c.oldParent.isEmpty() ? parent : QVariant(newKey.value(c.oldParent));
        bool ok = rows.append();
        for (int f = 0; ok && f < rows.fieldCount(); ++f)
            ok = rows.setFieldValue(f, c.values[size_t(f)]);
        if (!ok || !rows.post()) {
            *error = rows.lastError();
            // Only the row being appended is cancelled. Copies already posted stay in the dataset.
            rows.cancel();
            return false;
        }
    }
    return true;
}
