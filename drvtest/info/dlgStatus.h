#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class dlgStatus;
}

// "Статус устройства": the registrar's status flags as a ticked list, read once when the window opens.
class dlgStatus : public QDialog
{
    Q_OBJECT
public:
    dlgStatus(const DeviceContext &context, QWidget *parent = nullptr);
    ~dlgStatus() override;

    // Set by the sale window before it opens this window: only the paper-end rows are shown.
    bool m_bPrinterOnly = false;

private:
    void load();
    // Reads one flag and adds its row, ticked when the value is exactly 1.
    void addRow(const QString &label, const QString &operation, qint16 number);

    std::unique_ptr<Ui::dlgStatus> ui;
    CommandRunner m_run;
    const ModelVersion m_version;
};
