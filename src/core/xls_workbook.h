#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// Our own reader of .xls files: the compound file around the workbook stream, then the BIFF8
// (Excel 97-2003) or BIFF5 (Excel 95) records of one sheet. Every read is checked against the
// bytes at hand, since the files come from anywhere.

struct XlsCell
{
    quint32 row;
    quint32 col;
    // QString, qint64, double, bool, QDate / QDateTime / QTime by the cell's number format,
    // or an UnreadableCell (spreadsheet.h) for an error value or a record that cannot be read.
    QVariant value;
};

struct XlsSheet
{
    QString name;
    std::vector<XlsCell> cells; // non-empty cells in file order
};

// Reads the worksheet that `choose` picks from the workbook's sheet names (it may throw).
// nullopt and a message when the file is damaged, encrypted or of an older format.
std::optional<XlsSheet> readXlsWorkbook(QByteArrayView file,
                                        const std::function<qsizetype(const QStringList&)>& choose,
                                        QString* error);
