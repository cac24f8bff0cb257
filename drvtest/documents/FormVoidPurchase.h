#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class FormVoidPurchase;
}

// "Возврат покупки": the window of an open purchase return receipt. Registers and cancels items by
// department, corrects the last operation, takes cash payments and ends or cancels the receipt. It keeps
// no counters. The item, payment, closing and cancelling commands show the driver's text alone; the
// correction shows a progress text, then "Статус: " and the driver's text.
class FormVoidPurchase : public QDialog
{
    Q_OBJECT
public:
    // `section` is the department the receipt was opened with (the main window's m_nSection).
    FormVoidPurchase(DeviceContext &context, qint16 section, QWidget *parent = nullptr);
    ~FormVoidPurchase() override;

    // The department the receipt was opened with.
    const qint16 m_nSection;

private:
    // Adds an item, or cancels one.
    void position(bool isVoid);

    std::unique_ptr<Ui::FormVoidPurchase> ui;
    CommandRunner m_run;
    const DeviceContext &m_context;
};
