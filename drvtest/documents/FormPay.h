#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class FormPay;
}

// The window of an open cash-in, cash-out or return-payment document: registers payments, then prints
// or cancels the document. The three documents differ only in the title, which the opener sets.
class FormPay : public QDialog
{
    Q_OBJECT
public:
    explicit FormPay(DeviceContext &context, QWidget *parent = nullptr);
    ~FormPay() override;

private:
    std::unique_ptr<Ui::FormPay> ui;
    CommandRunner m_run;
};
