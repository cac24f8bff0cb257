#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class dlgPrintDocumentMode;
}

// "Режим печати документа": how the registrar prints documents on an inserted slip. Shows the mode the
// registrar reports when the window opens and writes the one entered with "Применить".
class dlgPrintDocumentMode : public QDialog
{
    Q_OBJECT
public:
    // `clerk`: the name the mode is written under (the main window's document clerk).
    dlgPrintDocumentMode(const DeviceContext &context, const QString &clerk, QWidget *parent = nullptr);
    ~dlgPrintDocumentMode() override;

    // The items of the mode as the driver takes them.
    enum SlipMode { SlipOff = 1, SlipOn = 2 };
    enum Side { RightSide = 1, LeftSide = 2 };

private:
    void load();
    void apply();

    std::unique_ptr<Ui::dlgPrintDocumentMode> ui;
    CommandRunner m_run;
    const QString m_clerk;
};
