#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class dlgBaudRate;
}

// The exchange-speed dialog of the main window, opened with ChildWindow::open. After it closes, the opener
// reads bOk (confirmed with "OK" in that showing: any other ending — "Отмена", the close box, Escape — leaves
// it false) and Index (the chosen position of the list, -1 when nothing was selected). The dialog alone
// writes them, as it ends.
class dlgBaudRate : public QDialog
{
    Q_OBJECT
public:
    explicit dlgBaudRate(QWidget *parent = nullptr);
    ~dlgBaudRate() override;

    bool bOk = false;
    qint16 Index = -1;

private:
    void onOk();

private:
    std::unique_ptr<Ui::dlgBaudRate> ui;
};
