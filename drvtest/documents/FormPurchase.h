#pragma once

#include "CommandRunner.h"
#include "DocumentCounters.h"

#include <QDialog>
#include <memory>

class DeviceContext;
class QLineEdit;
namespace Ui {
class FormPurchase;
}

// "Покупка": the window of an open purchase receipt. Registers and cancels purchased items by
// department, applies discounts and surcharges, resets a device error, takes cash payments and ends the
// receipt. Every command shows a progress text, then "Статус: " and the driver's text; the document's
// counters are refreshed from the registrar after the commands.
class FormPurchase : public QDialog
{
    Q_OBJECT
public:
    // `section` is the department the receipt was opened with (the main window's m_nSection).
    FormPurchase(DeviceContext &context, qint16 section, QWidget *parent = nullptr);
    ~FormPurchase() override;

    // The department the receipt was opened with.
    const qint16 m_nSection;

private:
    void refreshCounters();
    // Adds an item, or cancels one.
    void position(bool isVoid);

    std::unique_ptr<Ui::FormPurchase> ui;
    CommandRunner m_run;
    const DeviceContext &m_context;
    DocumentCounters m_counters;
};
