#include "FormPay.h"

#include "DeviceContext.h"
#include "DocumentEndCommands.h"
#include "Form.h"
#include "KeepOpen.h"
#include "TenderCommand.h"
#include "ui_FormPay.h"

using namespace Qt::StringLiterals;

FormPay::FormPay(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormPay>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    // The registrar may end the document with a payment; only it knows.
    TenderCommand{.button = ui->CmdTender,
                  .amount = ui->TxtTenderAmount,
                  .amountLabel = ui->LabelTenderAmount->text(),
                  .type = ui->ComboTenderID,
                  .cardNumber = ui->TxtTenderCardNum,
                  .authCode = ui->TxtTenderAuthCode,
                  .report = CommandRunner::Report::TextAlone,
                  .end = ui->CmdCloseDoc}
        .bind(m_run, this, context);
    DocumentEndCommands{
        .end = ui->CmdCloseDoc, .cancel = ui->CmdCancel, .report = CommandRunner::Report::TextAlone}
        .bind(m_run, this);
    keepOpenOnEscape(this);
    // Nothing is read from the registrar when the window opens: it needs no loading.
}

FormPay::~FormPay() = default;
