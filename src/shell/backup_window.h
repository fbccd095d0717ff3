#pragma once

#include <QWidget>

class TFDM;
class QPushButton;

// The backup window: copies the whole database into the backup folder at a click.
class TFBR : public QWidget
{
    Q_OBJECT

public:
    explicit TFBR(TFDM& dm, QWidget* parent = nullptr);

    QPushButton* Bbak = nullptr;
    QPushButton* Bexit = nullptr;

    void BbakClick();

Q_SIGNALS:
    void closeRequested();

private:
    TFDM& m_dm;
};
