#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class Dataset;
struct CurrentOperator;

// The regulation documents (FLWJB) and the refereeing rules (CPGZ): the rules their windows and
// orvane-admin share. The formatted body itself is kept by the document body code (QtGui).

enum class DocumentKind { Law, Rule };

struct DocumentTable
{
    QString table;         // FLWJB, CPGZ
    QString textField;     // the formatted body: NR, GZ
    QString nameField;     // what a printed copy is named after: BT, XM
    QString defaultName;   // the job name when that is empty: 法规文件, 裁判规则
    QString title;         // print and Excel title: 法规文件表, 裁判规则表
    QString exchangeTitle; // exchange files: 法规文件, 裁判规则
};

const DocumentTable& documentTable(DocumentKind kind);

// The first rule key on an empty table.
inline constexpr qint64 kFirstRuleKey = 302001;

// The rows an operator sees: a 教师 only the documents whose JSID is his number (bound, not
// written into the statement); everybody else every row. Rules are shown to all. The statement
// leaves out the body: 500 bodies of 300 KB are too much to read for showing one.
void DocumentQuery(DocumentKind kind, const CurrentOperator& oper, QString* sql,
                   QVariantList* binds);
// Points `rows` (connection set, not yet open) at the operator's rows, the body read per row
// when it is shown, set, exported or merged.
void PrepareDocumentRows(Dataset& rows, DocumentKind kind, const CurrentOperator& oper);

// The key 增加 gives a new row of `shown` (the window's rows): documents NextOperIntId from the
// operator's number, rules the largest key + 1 (302001 on an empty table). A key the table
// already holds, or a row of `shown` holds, is skipped: a 教师 sees only his own rows, so his
// range may hold keys another operator took. 0 when no key can be made.
qint64 NextDocumentKey(QSqlDatabase db, DocumentKind kind, Dataset& shown, const QString& operId);

// The first key from `candidate` up that neither the table nor the cached rows hold. When the
// table cannot be read the candidate stands: the write then fails and keeps the row.
qint64 SkipTakenKeys(QSqlDatabase db, const QString& table, const QString& keyField,
                     qint64 candidate, const Dataset& cached);

// The JSID a document of the operator is stored with: his number, -1 for the super operator;
// null when the number is empty.
QVariant DocumentOwner(const QString& operId);
