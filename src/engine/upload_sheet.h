#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The national platform's upload sheet: one row per tested student under a header that an
// editable definition file gives (one line per column: name, source, format, required, range,
// sex), optionally filled into a sheet downloaded from the platform.
namespace Report {

struct UploadColumn
{
    enum class Format { Text, Int, Num1, MToCm, MinSec, SexCode, Date };
    QString header;
    QString source; // a CJB column, "XSB.<column>" or a computed source
    Format format = Format::Text;
    bool required = false;
    std::optional<double> lower; // in the cell's unit (seconds for minsec)
    std::optional<double> upper;
    QString sex; // the only sex that has this column, or empty
    int line = 0;
};

struct UploadDefinition
{
    QList<UploadColumn> columns;
    int keyColumn = -1; // the column whose source is XH (学籍号), or -1
};

// The shipped definition beside the programs.
QString ShippedUploadTemplate();
// Reads a definition (UTF-8 CSV with a header line); nothing, and why naming the line, when a
// source or format is unknown or a value is unreadable.
std::optional<UploadDefinition> ReadUploadDefinition(const QString& path, QString* error);

struct UploadProblem
{
    int row = 0; // the sheet row, header = 1
    QString xh;
    QString column;
    QString reason; // "必填项为空", "超出范围", "本性别无此项目", "学籍号重复"
};

struct NationalRequest
{
    int schoolYear = 0;
    std::optional<int> entryYear;
    QString teacherId; // a teacher's number: only his rows; empty: every row
    QString into;      // a sheet downloaded from the platform to fill, or empty
};

struct NationalResult
{
    bool ok = false;
    QString error;
    QStringList header;
    QList<QVariantList> rows;
    int leftOut = 0;   // exempt rows
    int unmatched = 0; // sheet rows without a score row (filling only)
    int missing = 0;   // score rows not in the sheet (filling only)
    QList<UploadProblem> problems;
};

NationalResult BuildNationalSheet(QSqlDatabase db, const UploadDefinition& definition,
                                  const NationalRequest& request);
// Writes the sheet "Sheet1"; false with why.
bool WriteNationalSheet(const QString& path, const NationalResult& sheet, QString* error);

// Run times as the platform writes them: 3.45 -> "3'45", 3.5 -> "3'50".
QString MinSecText(double value);

} // namespace Report
