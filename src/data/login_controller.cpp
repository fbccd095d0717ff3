/*
 * Runs the login steps on the data module's operator table CZYB: listing the operators, taking one
 * by the number at the start of a list entry, checking the typed password and remembering the
 * entry. chooseOperator must succeed before checkPassword accepts anyone other than by the super
 * password, because it fills the current operator values that checkPassword verifies against. When
 * a password stored in clear verifies, it is replaced by its hash and written to the database at
 * once.
 */
#include "login_controller.h"

#include "core/app_registry.h"
#include "core/config.h"
#include "core/current_operator.h"
#include "core/messages.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "data/services.h"

LoginController::LoginController(TFDM& dm) : m_dm(dm) {}

QStringList LoginController::entries() const
{
    QStringList list;
    Dataset& czyb = *m_dm.CZYB;
    // The table is opened on first use; if it cannot be opened, the list is empty.
    if (!czyb.isOpen() && !czyb.open())
        return list;
    const int id = czyb.fieldIndex(u"JSID"), name = czyb.fieldIndex(u"JSXM");
    for (int r = 0; r < czyb.rowCount(); ++r)
        list.append(czyb.value(r, id).toString() + u'|' + czyb.value(r, name).toString());
    return list;
}

QString LoginController::rememberedEntry() const
{
    return ReadAppRegString(QStringLiteral("Login"));
}

bool LoginController::chooseOperator(const QString& listText)
{
    Dataset& czyb = *m_dm.CZYB;
    if (!czyb.isOpen() && !czyb.open())
        return false;
    // The number is the first six characters of the entry, so "501001|Name" gives "501001".
    const QString number = listText.left(6);
    if (number.isEmpty() || !czyb.locate(u"JSID", number))
        return false;
    CurrentOperator& op = currentOperator();
    op.CurOperName = czyb.fieldValue(u"JSXM").toString();
    op.CurOperId = czyb.fieldValue(u"JSID").toString();
    op.CurOperPassword = czyb.fieldValue(u"KL").toString();
    op.CurOperNo = czyb.fieldValue(u"JSID").toString();
    op.CurOperRole = czyb.fieldValue(u"ZW").toString();
    m_chosen = true;
    return true;
}

void LoginController::rememberLogin(const QString& listText)
{
    WriteAppRegString(QStringLiteral("Login"), listText.trimmed());
}

LoginController::Outcome LoginController::checkPassword(const QString& listText,
                                                        const QString& typed)
{
    // An empty configured super password logs nobody in as super operator.
    const QString& super = appSettings().SuperPassword;
    const bool isSuper = !super.isEmpty() && typed == super;
    if (!isSuper && (listText.isEmpty() || !m_chosen)) {
        ShowInfoMessage(QStringLiteral("请选择操作员!"), true);
        return Outcome::NeedOperator;
    }
    CurrentOperator& op = currentOperator();
    if (!isSuper && !VerifyPassword(typed, op.CurOperPassword)) {
        ShowInfoMessage(QStringLiteral("口令输入有误,请核对后重新输入!\r\n看大小写锁定是否打开!"),
                        true);
        return Outcome::WrongPassword;
    }
    // A super login replaces only the id and the name; any other operator values chosen earlier
    // stay.
    if (isSuper) {
        op.CurOperId = QStringLiteral("-1");
        op.CurOperName = QStringLiteral("SuperOper");
    } else if (!IsPasswordHash(op.CurOperPassword)) {
        upgradeLegacyPassword(typed);
    }
    return Outcome::Accepted;
}

void LoginController::upgradeLegacyPassword(const QString& typed)
{
    // A password kept in clear by an older installation is replaced by its hash at once.
    Dataset& czyb = *m_dm.CZYB;
    const std::optional<QString> hash = HashPassword(typed);
    if (!hash || !czyb.locate(u"JSID", currentOperator().CurOperId))
        return;
    // Both the stored password and the one in memory change only when edit, post and the batch
    // update all succeed. Otherwise the batch is cancelled and the clear password stays.
    if (czyb.edit() && czyb.setFieldValue(u"KL", *hash) && czyb.post() && czyb.updateBatch())
        currentOperator().CurOperPassword = *hash;
    else
        czyb.cancelBatch();
}

bool ReadOperatorRights(Dataset& QC, const QString& operNo, QString* rights)
{
    if (!OpenQuery(QC, QStringLiteral("select * from CZYB")) || QC.isEmpty())
        return false;
    // first() comes before locate, so when no row has the number the rights are read from the
    // first row.
    QC.first();
    QC.locate(u"JSID", operNo);
    *rights = QC.fieldValue(u"QX").toString();
    return true;
}
