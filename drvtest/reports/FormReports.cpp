/*
 * Builds the reports window. Each button is bound through the shared CommandRunner to one driver
 * call, except the shift reports, which run SetClerk and then PrintReport. The shift-dependent
 * buttons are enabled from the session flag given at construction. The window is placed on its
 * first show.
 */
#include "FormReports.h"

#include "Controls.h"
#include "DeviceContext.h"
#include "FieldReader.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_FormReports.h"

using namespace Qt::StringLiterals;

FormReports::FormReports(const DeviceContext &context, bool bSessionOpen, const QString &clerk,
                         QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormReports>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_clerk(clerk)
{
    Controls::fitDigits(ui->TextChainNum, 6);
    Controls::fitDigits(ui->TextSum, 6);
    // The enabled state is set only here from the constructor flag, so it is not updated if a
    // shift opens or closes while the window is up.
    for (QWidget *needsShift :
         {ui->CmdX1Report, ui->CmdX2Report, ui->CmdZ1Report, ui->CmdTest, ui->CmdFullTestPrint})
        needsShift->setEnabled(bSessionOpen);

    m_run.bind(ui->CmdX1Report, [this] { shiftReport(u"Получение X1 отчета..."_s, ReportKind::X1); });
    m_run.bind(ui->CmdX2Report, [this] { shiftReport(u"Получение X2 отчета..."_s, ReportKind::X2); });
    m_run.bind(ui->CmdZ1Report, [this] { shiftReport(u"Получение Z1 отчета..."_s, ReportKind::Z1); });
    m_run.bind(ui->CmdProgReport, [this] {
        // The programming report uses the same PrintReport operation as the shift reports but
        // sends no clerk first.
        m_run.command(u"Получение отчета по программированию..."_s, u"PrintReport"_s,
                      ReportKind::Programming);
    });
    m_run.bind(ui->CmdTaxChainsReport, [this] {
        m_run.command(u"Получение отчета по налоговым цепочкам..."_s, u"TaxChainsReport"_s);
    });
    m_run.bind(ui->CmdTaxChainReport, [this] { taxChainReport(); });
    m_run.bind(ui->CmdTest, [this] {
        m_run.command(u"Печать пробного чека..."_s, u"TestPrinter"_s, PrinterTest::Receipt);
    });
    m_run.bind(ui->CmdFullTestPrint,
               [this] { m_run.command(u"Тест печати..."_s, u"TestPrinter"_s, PrinterTest::Print); });
    m_run.bind(ui->CmdTestDevice,
               [this] { m_run.command(u"Тест принтера..."_s, u"TestPrinter"_s, PrinterTest::Printer); });

    m_run.onFirstShow(this, [this] { WindowPlacement::place(this); });
}

FormReports::~FormReports() = default;

void FormReports::shiftReport(const QString &progress, qint16 kind)
{
    // The clerk goes first so the report is taken under the main window's shift clerk, and the
    // report kind is sent as a 16-bit value.
    m_run.commandsInTurn(progress,
                         {{u"SetClerk"_s, {m_clerk}}, {u"PrintReport"_s, {QVariant::fromValue(kind)}}});
}

void FormReports::taxChainReport()
{
    // Both numbers are taken as 16-bit whole numbers; one that does not fit is refused here.
    FieldReader in(m_run);
    // Both fields are read before ok() is checked, and if either read failed, nothing is sent to
    // the driver.
    const qint16 chain = in.leading16(ui->TextChainNum, ui->lblChainNum->text());
    const qint16 amount = in.leading16(ui->TextSum, ui->lblSum->text());
    if (!in.ok())
        return;
    // The driver receives the chain number and the amount as two 16-bit arguments after the
    // operation name.
    m_run.command(u"Получение отчета по налоговой цепочке..."_s, u"TaxChainReport"_s, chain, amount);
}
