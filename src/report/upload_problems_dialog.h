#pragma once

#include "engine/upload_sheet.h"

#include <QDialog>

class QTableWidget;
class QPushButton;

// The problems the platform would refuse in an upload sheet, listed read-only.
class TFUploadProblems : public QDialog
{
    Q_OBJECT

public:
    TFUploadProblems(const QList<Report::UploadProblem>& problems, const QString& file,
                     QWidget* parent = nullptr);

    QTableWidget* List = nullptr;
    QPushButton* BClose = nullptr;
};
