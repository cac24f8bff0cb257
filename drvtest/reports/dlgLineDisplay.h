#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class dlgLineDisplay;
}

// "Табло": the customer line display attached to the registrar. Initialises it, shows a line or sends
// raw data, sets its protocol and locks or unlocks it; the protocol and the lock are read from the
// registrar's options when the window opens.
class dlgLineDisplay : public QDialog
{
    Q_OBJECT
public:
    dlgLineDisplay(const DeviceContext &context, QWidget *parent = nullptr);
    ~dlgLineDisplay() override;

    // Ids of the protocol options.
    enum Protocol { Birch = 0, Epson = 1 };

private:
    void load();

    std::unique_ptr<Ui::dlgLineDisplay> ui;
    CommandRunner m_run;
};
