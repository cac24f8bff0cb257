#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class FormReports;
}

// "Отчеты": the shift reports (X1, X2, Z1), the programming report, the tax-chain reports and the
// print tests. Every command is one or two driver calls and the status line.
class FormReports : public QDialog
{
    Q_OBJECT
public:
    // `bSessionOpen`: whether a shift is open as the window opens; the shift reports and the tests
    // that need a shift are enabled by it once. `clerk`: the name the shift reports are taken under
    // (the main window's shift clerk).
    FormReports(const DeviceContext &context, bool bSessionOpen, const QString &clerk,
                QWidget *parent = nullptr);
    ~FormReports() override;

private:
    // SetClerk, then the report only when the clerk was accepted.
    void shiftReport(const QString &progress, qint16 kind);
    void taxChainReport();

    std::unique_ptr<Ui::FormReports> ui;
    CommandRunner m_run;
    const QString m_clerk;
};
