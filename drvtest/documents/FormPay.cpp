#include "FormPay.h"

#include "DeviceContext.h"
#include "DocumentEndCommands.h"
#include "Form.h"
#include "KeepOpen.h"
#include "TenderCommand.h"
#include "WindowPlacement.h"
#include "ui_FormPay.h"

using namespace Qt::StringLiterals;

FormPay::FormPay(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormPay>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    WindowPlacement::placeOnFirstShow(this);
    // The registrar may end the document with a payment; only it knows.
    m_tender = TenderCommand{.button = ui->CmdTender,
                             .amount = ui->TxtTenderAmount,
                             .amountLabel = ui->LabelTenderAmount->text(),
                             .type = ui->ComboTenderID,
                             .cardNumber = ui->TxtTenderCardNum,
                             .authCode = ui->TxtTenderAuthCode,
                             .report = CommandRunner::Report::TextAlone,
                             .end = ui->CmdCloseDoc};
    m_tender.bind(m_run, this, context);
    DocumentEndCommands{
        .end = ui->CmdCloseDoc, .cancel = ui->CmdCancel, .report = CommandRunner::Report::TextAlone}
        .bind(m_run, this);
    keepOpenOnEscape(this);
    // Nothing is read from the registrar when the window opens on a new document: it needs no loading.
    m_run.onFirstShow(this, [this, &context] {
        if (m_resumed)
            m_tender.enableEndWhenPaid(m_run, context);
    });
}

FormPay::~FormPay() = default;
