#include "data/documents.h"

#include "core/current_operator.h"
#include "data/dataset.h"
#include "data/services.h"

#include <QSet>
#include <QSqlQuery>

const DocumentTable& documentTable(DocumentKind kind)
{
    static const DocumentTable law{QStringLiteral("FLWJB"),      QStringLiteral("NR"),
                                   QStringLiteral("BT"),         QStringLiteral("法规文件"),
                                   QStringLiteral("法规文件表"), QStringLiteral("法规文件")};
    static const DocumentTable rule{QStringLiteral("CPGZ"),       QStringLiteral("GZ"),
                                    QStringLiteral("XM"),         QStringLiteral("裁判规则"),
                                    QStringLiteral("裁判规则表"), QStringLiteral("裁判规则")};
    return kind == DocumentKind::Law ? law : rule;
}

void DocumentQuery(DocumentKind kind, const CurrentOperator& oper, QString* sql,
                   QVariantList* binds)
{
    binds->clear();
    if (kind == DocumentKind::Rule) {
        *sql = QStringLiteral("Select * from CPGZ order by ID");
        return;
    }
    if (oper.CurOperRole == QStringLiteral("教师")) {
        *sql = QStringLiteral("Select * from FLWJB where JSID=? order by ID");
        *binds << DocumentOwner(oper.CurOperId);
        return;
    }
    *sql = QStringLiteral("Select * from FLWJB order by ID");
}

QVariant DocumentOwner(const QString& operId)
{
    bool ok = false;
    const qint64 number = operId.trimmed().toLongLong(&ok);
    return ok ? QVariant(number) : QVariant();
}

qint64 SkipTakenKeys(QSqlDatabase db, const QString& table, const QString& keyField,
                     qint64 candidate, const Dataset& cached)
{
    QSet<qint64> taken;
    const int key = cached.fieldIndex(keyField);
    for (int r = 0; key >= 0 && r < cached.rowCount(); ++r) {
        bool ok = false;
        const qint64 k = cached.cell(r, key).toLongLong(&ok);
        if (ok && k >= candidate)
            taken.insert(k);
    }
    // Table and field are our own constants; the value is bound.
    QSqlQuery q(db);
    q.setForwardOnly(true);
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
    const qint64 candidate = kind == DocumentKind::Law
                                 ? NextOperIntId(shown, QStringLiteral("ID"), operId, 1)
                                 : NextKeyValue(shown, QStringLiteral("ID"), kFirstRuleKey);
    if (candidate == 0)
        return 0;
    return SkipTakenKeys(db, t.table, QStringLiteral("ID"), candidate, shown);
}
