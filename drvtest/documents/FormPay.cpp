#include "FormPay.h"

#include "DeviceContext.h"
#include "Form.h"
#include "KeepOpen.h"
#include "NumberConversions.h"
#include "TenderList.h"
#include "ui_FormPay.h"

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

FormPay::FormPay(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormPay>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    TenderList::fill(ui->ComboTenderID);
    m_run.bind(ui->CmdTender, [this] { tender(); });
    m_run.bind(ui->CmdCloseDoc, [this] {
        m_run.closingCommand(this, QString(), u"EndDocument"_s, CommandRunner::Report::TextAlone);
    });
    m_run.bind(ui->CmdCancel, [this] {
        m_run.closingCommand(this, QString(), u"CancelDocument"_s, CommandRunner::Report::TextAlone);
    });
    keepOpenOnEscape(this);
}

FormPay::~FormPay() = default;

void FormPay::tender()
{
    const auto amount = NC::floating(ui->TxtTenderAmount->text());
    if (!amount) {
        m_run.show(NC::notNumber(ui->LabelTenderAmount->text()));
        return;
    }
    const qint32 type = TenderList::paymentType(ui->ComboTenderID);
    const int r = m_run.commandComment(QString(), u"Tender2"_s, *amount, type, ui->TxtTenderCardNum->text(),
                                       ui->TxtTenderAuthCode->text());
    if (r == 0)
        ui->CmdCloseDoc->setEnabled(true);
    // The registrar may have ended the document with this payment; only it knows.
    if (!m_run.documentOpen())
        accept();
}
