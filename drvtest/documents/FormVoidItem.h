#pragma once

#include "CommandRunner.h"
#include "DocumentCounters.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class FormVoidItem;
}

// "Аннулирование": the window of an open annulment receipt. Registers and cancels items, corrects the
// last operation, takes payments and prints or cancels the receipt. Every command shows the driver's
// text for its result alone, with no progress text before the call; the document's counters are
// refreshed from the registrar after the commands that change them.
class FormVoidItem : public QDialog
{
    Q_OBJECT
public:
    explicit FormVoidItem(DeviceContext &context, QWidget *parent = nullptr);
    ~FormVoidItem() override;

private:
    void load();
    void refreshCounters();

    // Adds an item, or cancels one.
    void position(bool isVoid);

    std::unique_ptr<Ui::FormVoidItem> ui;
    CommandRunner m_run;
    const DeviceContext &m_context;
    // The registrar's model as this window reads it when it loads (its major version).
    ModelVersion m_version;
    DocumentCounters m_counters;
};
