#include "FormPay.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "InfoNumbers.h"
#include "NumberConversions.h"
#include "TenderList.h"
#include "ui_FormPay.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

FormPay::FormPay(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormPay>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    TenderList::fill(ui->ComboTenderID);
    m_run.bind(ui->CmdTender, [this] { tender(); });
    m_run.bind(ui->CmdCloseDoc, [this] { finish(u"EndDocument"_s); });
    m_run.bind(ui->CmdCancel, [this] { finish(u"CancelDocument"_s); });
}

FormPay::~FormPay() = default;

void FormPay::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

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
    if (DriverValue::whole32(m_run.driver().deviceInfo(DeviceInfo::DocumentOpen)) == 0)
        accept();
}

void FormPay::finish(const QString &operation)
{
    const int r = m_run.driver().call(operation);
    if (r == 0)
        accept();
    else
        m_run.showComment(r);
}
