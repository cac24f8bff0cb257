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
    TenderCommand{ui->CmdTender,
                  ui->TxtTenderAmount,
                  ui->LabelTenderAmount->text(),
                  ui->ComboTenderID,
                  ui->TxtTenderCardNum,
                  ui->TxtTenderAuthCode,
                  QString(),
                  CommandRunner::Report::TextAlone,
                  ui->CmdCloseDoc,
                  false}
        .bind(m_run, this, context);
    DocumentEndCommands{
        ui->CmdCloseDoc, QString(), ui->CmdCancel, QString(), CommandRunner::Report::TextAlone, false}
        .bind(m_run, this);
    keepOpenOnEscape(this);
    // Nothing is read from the registrar when the window opens: it needs no loading.
}

FormPay::~FormPay() = default;
