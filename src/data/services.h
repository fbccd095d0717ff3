#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

class Dataset;

// The shared services of the data module. None raises an error to its caller: each turns a
// failure into its documented result. User text goes into SQL only as bound values.

// Running SQL. A wait text that is not blank is shown as a notice while the work runs.
bool OpenQuery(Dataset& query, const QString& sql, const QString& waitText = QString());
// The same with values bound to the statement's "?" marks.
bool OpenBoundQuery(Dataset& query, const QString& sql, const QVariantList& binds,
                    const QString& waitText = QString());
bool ExecQuery(Dataset& query, const QString& sql, const QString& waitText = QString());
bool ExecCommand(QSqlDatabase db, const QString& sql, const QString& waitText = QString(),
                 const QVariantList& binds = {});
bool ExecCommandList(QSqlDatabase db, const QStringList& statements, const QString& errorText);
// Puts the current row into edit when it is not, sets the field and posts unless the row was
// being edited before. A row it put into edit whose post fails is cancelled: no row is left
// half-changed in edit.
bool SetFieldValueByName(Dataset& query, const QString& field, const QVariant& value);

// Fields and rows.
int SetFieldValue(Dataset* dataset, const QString& field, const QVariant& value);
// The first of the (field, value) pairs the dataset would refuse to post, told as the operator
// reads it, with the field's caption ("“班级”的内容太长: ..."); empty when every value fits.
QString FieldValuesRefusal(const Dataset& dataset,
                           const QList<std::pair<QString, QVariant>>& values);
// 删除's write: deletes the rows (visible rows, as Dataset::deleteRows takes them) and writes
// the whole cache at once. When that fails the rows come back as the database holds them now
// (another user may have changed them), the other pending changes stay pending, and false is
// returned with the reason in `why`.
bool DeleteRowsAndWrite(Dataset& dataset, const std::vector<int>& rows, QString* why);
// The result field of the first row whose key field equals the value; the current row stays.
QString LookupFieldText(const QVariant& value, const Dataset& dataset, const QString& resultField,
                        const QString& keyField);

// Keys. Each continues from the largest key of the cached rows (rows being added included),
// whatever order the rows are shown in: a header click may have sorted them. Keys are 64-bit.

// The largest whole-number key of the cached rows; false when no row holds one. `width` gets
// the length of the longest such key as written, for codes kept zero-padded.
bool LargestKeyValue(const Dataset& dataset, int field, qint64& largest, int* width = nullptr);
// The row holding the largest key (whole numbers by value, other keys by text); -1 when none.
int RowWithLargestKey(const Dataset& dataset, int field);
// The largest key plus 1; the first value when the dataset is empty; 0 when it is not open or
// no key is a number.
qint64 NextKeyValue(Dataset& dataset, const QString& field, qint64 firstValue);
// The same for text codes ("01".."56"): the next number zero-padded to the widest code.
QString NextCodeValue(Dataset& dataset, const QString& field, const QString& firstValue);
qint64 NextOperIntId(Dataset& dataset, const QString& field, const QString& operNo,
                     qint64 firstValue);
// Builds CurOperId + "." + middle + "." + a four-digit serial, appends a row and puts it into
// edit. On failure the key is the prefix alone and no row is appended; past serial 9999 the
// operator is told why.
bool NextOperRecordId(Dataset& dataset, const QString& middle, QString& key);

// Numbers, dates and limits.
double RoundValue(int digits, int mode, double value);
int MinSecToSeconds(double value);
QDate ParseDateText(const QString& text);
QString PadNumber(qint64 number, int width, QChar fill, bool cut);
QString PadText(const QString& text, int width, QChar fill, bool cut);
double IndicatorLowerLimit(const QString& code);
double IndicatorUpperLimit(const QString& code);
// Why a typed score is refused, as the operator is told; empty when it is taken (an empty text
// is). The detail (the item and its range) becomes the second line of a range refusal.
QString ScoreEditRefusal(const QString& text, double lower, double upper,
                         const QString& detail = QString());
