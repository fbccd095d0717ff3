/*
 * Describes the two document tables and builds the statements and keys their windows use.
 * documentTable holds the per-kind table and field names. DocumentQuery selects every schema
 * column except the body, and for law documents seen by a 教师 it filters on a bound JSID.
 * PrepareDocumentRows hands that statement to a Dataset and marks the body as a deferred field.
 * NextDocumentKey takes a candidate from the shown rows, and SkipTakenKeys raises it past every
 * key held in the cache or the table.
 */
#include "data/documents.h"

#include "core/current_operator.h"
#include "data/dataset.h"
#include "data/schema.h"
#include "data/services.h"

#include <QSet>
#include <QSqlQuery>

const DocumentTable& documentTable(DocumentKind kind)
{
    // Function-local statics are built once and returned by reference, so callers may keep the
    // reference. Every kind other than Law gets the rule table.
    static const DocumentTable law{QStringLiteral("FLWJB"),      QStringLiteral("NR"),
                                   QStringLiteral("BT"),         QStringLiteral("法规文件"),
                                   QStringLiteral("法规文件表"), QStringLiteral("法规文件")};
    static const DocumentTable rule{QStringLiteral("CPGZ"),       QStringLiteral("GZ"),
                                    QStringLiteral("XM"),         QStringLiteral("裁判规则"),
                                    QStringLiteral("裁判规则表"), QStringLiteral("裁判规则")};
    return kind == DocumentKind::Law ? law : rule;
}

namespace {
// Every column but the body, in the table's order: the body is read per row when needed.
QString columnsWithoutBody(const DocumentTable& t)
{
    QStringList names;
    if (const TableDef* table = findTable(t.table)) {
        for (const ColumnDef& c : table->columns) {
            // The body field is matched case-insensitively against the schema's column names.
            if (t.textField.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
                names << QLatin1String(c.name);
        }
    }
    return names.join(QStringLiteral(", "));
}
} // namespace

void DocumentQuery(DocumentKind kind, const CurrentOperator& oper, QString* sql,
                   QVariantList* binds)
{
    const DocumentTable& t = documentTable(kind);
    binds->clear();
    const QString select = QStringLiteral("Select %1 from %2").arg(columnsWithoutBody(t), t.table);
    if (kind == DocumentKind::Rule) {
        *sql = select + QStringLiteral(" order by ID");
        return;
    }
    // Only law documents are filtered, and only for the role text 教师 exactly. A non-numeric
    // operator id binds a null JSID.
    if (oper.CurOperRole == QStringLiteral("教师")) {
        *sql = select + QStringLiteral(" where JSID=? order by ID");
        *binds << DocumentOwner(oper.CurOperId);
        return;
    }
    *sql = select + QStringLiteral(" order by ID");
}

void PrepareDocumentRows(Dataset& rows, DocumentKind kind, const CurrentOperator& oper)
{
    QString sql;
    QVariantList binds;
    DocumentQuery(kind, oper, &sql, &binds);
    rows.setSql(sql, binds);
    // The body column is left out of the select, so it is named as deferred for the dataset to
    // read per row.
    rows.setDeferredFields({documentTable(kind).textField});
}

QVariant DocumentOwner(const QString& operId)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 42 " gives 42, while an empty or non-numeric id gives a
    // null QVariant.
    const qint64 number = operId.trimmed().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

qint64 SkipTakenKeys(QSqlDatabase db, const QString& table, const QString& keyField,
                     qint64 candidate, const Dataset& cached)
{
    QSet<qint64> taken;
    const int key = cached.fieldIndex(keyField);
    // Only cached keys at or above the candidate can block it; cells that do not parse as integers
    // are skipped, and a missing field skips the loop.
    for (int r = 0; key >= 0 && r < cached.rowCount(); ++r) {
        bool ok = false;
        const qint64 k = cached.cell(r, key).toLongLong(&ok);
        if (ok && k >= candidate)
            taken.insert(k);
    }
    // Table and field are our own constants; the value is bound.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When prepare or exec fails, only the cached keys count. For example, candidate 302001 with
    // taken {302001, 302002, 302005} returns 302003.
    if (q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= ?").arg(keyField, table))) {
        q.addBindValue(candidate);
        if (q.exec()) {
            while (q.next())
                taken.insert(q.value(0).toLongLong());
        }
    }
    while (taken.contains(candidate))
        ++candidate;
    return candidate;
}

qint64 NextDocumentKey(QSqlDatabase db, DocumentKind kind, Dataset& shown, const QString& operId)
{
    const DocumentTable& t = documentTable(kind);
    // Law keys come from NextOperIntId on the operator's number starting at 1, and rule keys from
    // NextKeyValue starting at kFirstRuleKey. A 0 candidate is returned as is.
    const qint64 candidate = kind == DocumentKind::Law
                                 ? NextOperIntId(shown, QStringLiteral("ID"), operId, 1)
                                 : NextKeyValue(shown, QStringLiteral("ID"), kFirstRuleKey);
    if (candidate == 0)
        return 0;
    return SkipTakenKeys(db, t.table, QStringLiteral("ID"), candidate, shown);
}
