#pragma once

#include <QString>
#include <QStringList>

class Dataset;

// Exchange files: the rows of one dataset with their typed fields, NULLs kept, for moving rows
// between installations. Extension "XA1"; optionally packed in a TXFile container.

// "*.ext(ext文件)|*.ext|" for each extension of the list (split at ";"), then
// "*.*(所有文件)|*.*".
QString FileFilterText(const QString& extensions);
// A save or open dialog through the interaction facade, starting in the folder of fileName and
// proposing its name; true and the chosen path in fileName when the operator confirms.
bool ChooseSaveFile(const QString& extensions, const QString& defaultExtension, QString& fileName);
bool ChooseOpenFile(const QString& extensions, const QString& defaultExtension, QString& fileName);

// TransFolder + "/" + title + "_" + InstitutionName.
QString DefaultExchangeFileName(const QString& title);

// The dataset's row count, or -1 (dataset not open, file not written). The rows go out in the
// order of the sort field; the dataset's own order is put back. Operator passwords go out only
// as hashes (one kept in clear is hashed for the file; the dataset is not changed).
int SaveToExchangeFile(Dataset& dataset, const QString& fileName, const QString& sortField,
                       bool packed);
// Merges a file's rows into the dataset by the key field, each row whole or not at all: the
// file's row count, or minus the number of rows that failed (the others are merged;
// `firstFailure` gets the first one's key and reason); -1 also when the file cannot be read.
// A dataset with a sort order keeps it; the rows of one without end in key order.
int MergeFromExchangeFile(Dataset& target, const QString& fileName, const QString& keyField,
                          QString* firstFailure = nullptr);

bool ExportExchangeFile(Dataset& dataset, const QString& title, const QString& keyField);
bool ImportExchangeFile(Dataset& dataset, const QString& title, const QString& keyField);
