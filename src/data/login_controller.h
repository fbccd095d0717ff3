#pragma once

#include <QString>
#include <QStringList>

class Dataset;
class TFDM;

// The rules of the login, without widgets: the login window and orvane-admin run them alike.
class LoginController
{
public:
    enum class Outcome { Accepted, NeedOperator, WrongPassword };

    explicit LoginController(TFDM& dm);

    // One entry per operator: number, "|", name.
    QStringList entries() const;
    // The entry of the last confirmed login, or empty text.
    QString rememberedEntry() const;
    // Takes the operator whose number is the first six characters of the text; false (and the
    // operator values untouched) when there is none.
    bool chooseOperator(const QString& listText);
    void rememberLogin(const QString& listText);
    // Shows its message on a refusal; on acceptance the operator values are final.
    Outcome checkPassword(const QString& listText, const QString& typed);
    bool operatorChosen() const { return m_chosen; }

private:
    void upgradeLegacyPassword(const QString& typed);

    TFDM& m_dm;
    bool m_chosen = false;
};

// The rights string of an operator's CZYB row, read into QC; the first row's when no row has
// the number. False when the table cannot be read or is empty (the menu then stays as it is).
bool ReadOperatorRights(Dataset& QC, const QString& operNo, QString* rights);
