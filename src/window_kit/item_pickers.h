#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

class Dataset;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QSqlDatabase;
class TFDM;

// The two pickers of the bonus dictionary. Each is given the row's current key list and the
// caller's dataset and row; 确认 writes into that row through SetFieldValue, 取消 writes nothing.
class ItemPicker : public QDialog
{
    Q_OBJECT

public:
    QGroupBox* GDeduct = nullptr; // 减分
    QGroupBox* GBonus = nullptr;  // 加分 (the fitness-test picker only)
    QPushButton* BOK = nullptr;   // 确认
    QPushButton* BCan = nullptr;  // 取消

    QList<QCheckBox*> deductions() const { return m_deduct; }
    QList<QCheckBox*> bonuses() const { return m_bonus; }

    virtual void BOKClick() = 0;

protected:
    ItemPicker(const QString& caption, bool withBonus, Dataset* target, int targetRow,
               QWidget* parent);
    QCheckBox* addItem(bool bonus, const QString& key, const QString& text, bool ticked);
    // The dictionary key an item stands for, whole, whatever its length.
    QString keyOf(const QCheckBox* item) const { return m_keys.value(item); }
    // Ticked items' keys, each followed by ";".
    QString keyList(const QList<QCheckBox*>& items) const;
    // Makes the caller's row current; false (after saying why) when that fails.
    bool reachTarget();

    Dataset* m_target;
    int m_targetRow;

private:
    QList<QCheckBox*> m_deduct;
    QList<QCheckBox*> m_bonus;
    QHash<const QCheckBox*, QString> m_keys;
};

// "选择加减分": the fitness-test items (Mark 9001), bonuses (FS > 0) and deductions; 确认 writes
// the deduction keys then the bonus keys into JJFNR and has the row's totals recomputed.
class TFSeljjf : public ItemPicker
{
    Q_OBJECT

public:
    TFSeljjf(TFDM& dm, const QString& passed, Dataset* target, int targetRow,
             std::function<void(Dataset&)> recompute, QWidget* parent = nullptr);
    void BOKClick() override;

private:
    std::function<void(Dataset&)> m_recompute;
};

// "选择减分": the attendance deductions (Mark 9002, FS below 0); 确认 writes JF, the sum of the
// ticked points as a positive number, and JJFNR.
class TFSeljf : public ItemPicker
{
    Q_OBJECT

public:
    TFSeljf(TFDM& dm, const QString& passed, Dataset* target, int targetRow,
            QWidget* parent = nullptr);
    void BOKClick() override;

private:
    TFDM& m_dm;
};
