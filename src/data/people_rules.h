#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class Dataset;

// Rules of the people and places windows that the administrator's tool shares with them.

// The students the query panel of the student window chooses.
struct StudentSelection
{
    enum class Kind { None, All, Grade, Id };
    Kind kind = Kind::None;
    QString level; // 本科, 专科 or empty (All and Grade)
    QString grade; // Grade: the typed year; empty means 0
    QString id;    // Id: the student number, bound as typed
};

// The statement and its bound values; false when the grade is not a whole number.
bool StudentSelectionSql(const StudentSelection& selection, QString* sql, QVariantList* binds);

// The fields the batch change sets, in the order the window applies them.
QStringList StudentBatchFields();
// A typed value for one of those fields as it is stored: 层次 本科/专科, 在校 是/否, 截止日期
// yyyy-mm-dd, 地区 a whole number (the region's code). False with the reason otherwise.
bool StudentFieldValue(const QString& field, const QString& text, QVariant* value, QString* error);

// The key-list form of the batch change: sets the target field of every row whose key is in
// `keys` (key texts as KeyIndex writes them), each posted into the cache. Rows whose value
// changed are counted; `missing` gets the number of keys no row holds.
int SetFieldForKeys(Dataset& dataset, const QString& keyField, const QStringList& keys,
                    const QVariant& value, const QString& targetField, int* missing = nullptr);

// Keys of the province and region table (SYB: ID, MC, PID). A province: the largest province
// code + 10000, 110000 when there is none. A region of a province: the largest code among its
// regions + 100, else the province's code + 100; when that is taken or leaves the province's
// range (the next 10000), the largest key + 1.
qint64 NextProvinceKey(const Dataset& regions);
qint64 NextRegionKey(const Dataset& regions, qint64 province);
// The province a row belongs to: itself when it is a province (PID -1, 0 or NULL), else its PID.
qint64 ProvinceOfRow(const Dataset& regions, int row);
// The table as `regions list` prints it: each province "130000 河北省", its regions below it
// indented by two spaces, in code order; regions whose province is missing as top-level lines.
QStringList RegionListLines(const Dataset& regions);

// Whether a PID means "no parent" in the trees of colleges and operators: -1, 0 or NULL.
bool IsTopLevelPid(const QVariant& pid);

// Drag and drop in the trees linked by ID and PID. `targetRow` -1 means the top level (PID -1).
// Of the rows given, those below another row given go along with it. Refused (false, with the
// reason) when a row would go onto itself or below itself: the cycle would lose the subtree.
// Move: each row's PID becomes the target's ID. Copy: each row with its whole subtree is copied,
// the copies keyed from the largest key + 1 and linked to each other's new keys.
bool MoveTreeRows(Dataset& rows, const QList<int>& moved, int targetRow, QString* error);
bool CopyTreeRows(Dataset& rows, const QList<int>& copied, int targetRow, QString* error);
// The rows below a row, at any depth (the row itself left out).
QList<int> TreeDescendants(const Dataset& rows, int row);
