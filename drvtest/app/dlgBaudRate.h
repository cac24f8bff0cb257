#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class dlgBaudRate;
}

// The exchange-speed dialog of the main window. After it closes, the opener reads bOk (confirmed with
// "OK") and Index (the chosen position of the list, -1 when nothing was selected).
class dlgBaudRate : public QDialog
{
    Q_OBJECT
public:
    explicit dlgBaudRate(QWidget *parent = nullptr);
    ~dlgBaudRate() override;

    bool bOk = false;
    qint16 Index = -1;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onOk();
    void onCancel();

private:
    std::unique_ptr<Ui::dlgBaudRate> ui;
};
