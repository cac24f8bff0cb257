#pragma once

#include "CommandRunner.h"
#include "DocumentCounters.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
class QButtonGroup;
class QLineEdit;
namespace Ui {
class FormSale;
}

// "Продажи": the window of an open sale receipt. Registers and voids positions, applies corrections,
// prints the subtotal and text lines, takes payments and ends or cancels the receipt. Shows the
// document's counters, refreshed from the registrar after the commands that change them.
class FormSale : public QDialog
{
    Q_OBJECT
public:
    // `section` is the department the receipt was opened with (the main window's m_nSection).
    FormSale(DeviceContext &context, qint16 section, QWidget *parent = nullptr);
    ~FormSale() override;

    // The department the receipt was opened with.
    const qint16 m_nSection;
    // The registrar's major version, read when the window loads.
    qint32 majorVersion() const { return m_version.m_MajorVersion; }

    // Asked when the user closes the window with its close box while the receipt is open: leave the
    // receipt open in the registrar (the main window offers to continue it later) or cancel it. False
    // when the window stays (the user changed their mind, or the cancelling failed).
    bool confirmClose();

private:
    void buildPositionKinds();
    void buildDocumentBlock();
    void bindCommands();
    void load();
    void RefreshDocInfo();

    void addOrVoidPosition(bool isVoid);
    // One call between a progress text and the result line; refreshes the document block if asked.
    void simpleCommand(const QString &progress, const QString &operation, bool refresh);
    void resetError();
    void textLine();
    void showStatusWindow();
    void showStatisticsWindow();

    std::unique_ptr<Ui::FormSale> ui;
    CommandRunner m_run;
    const DeviceContext &m_context;
    QButtonGroup *m_positionKind = nullptr; // OptionPosType: ids 0..2 as the kinds
    DocumentCounters m_counters;            // the "Текущий документ" block
    ModelVersion m_version;                 // the major version, as the window reads it when it loads
};
