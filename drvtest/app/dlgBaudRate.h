#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// The exchange-speed dialog of the main window. After it closes, the opener reads bOk (confirmed with
// "OK") and Index (the chosen position of the list, -1 when nothing was selected).
class dlgBaudRate : public QDialog
{
    Q_OBJECT
public:
    explicit dlgBaudRate(QWidget *parent = nullptr);

    bool bOk = false;
    qint16 Index = -1;

    QListWidget *lbBaudRate = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onOk();
    void onCancel();
};
