#include "FormVoidPurchase.h"

#include "DeviceContext.h"
#include "DocumentEndCommands.h"
#include "FieldReader.h"
#include "Form.h"
#include "KeepOpen.h"
#include "TenderCommand.h"
#include "WindowPlacement.h"
#include "ui_FormVoidPurchase.h"

using namespace Qt::StringLiterals;

FormVoidPurchase::FormVoidPurchase(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), ui(setUpForm<Ui::FormVoidPurchase>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_context(context)
{
    WindowPlacement::placeOnFirstShow(this);
    keepOpenOnEscape(this);
    m_run.bind(ui->CmdItem, [this] { position(false); });
    m_run.bind(ui->CmdVoidItem, [this] { position(true); });
    m_run.bind(ui->CmdCorrectLastItem,
               [this] { m_run.command(u"Отмена последней операции..."_s, u"CorrectLastItem"_s); });
    // A purchase return is always paid in cash; with payment caching the payments wait in the driver
    // until the receipt is ended.
    m_tender = TenderCommand{.button = ui->CmdTender,
                             .amount = ui->TxtTenderAmount,
                             .amountLabel = u"Сумма"_s,
                             .cardNumber = ui->TxtTenderCardNum,
                             .authCode = ui->TxtTenderAuthCode,
                             .report = CommandRunner::Report::TextAlone,
                             .end = ui->CmdCloseDoc,
                             .endNeedsCaching = true};
    m_tender.bind(m_run, this, m_context);
    DocumentEndCommands{
        .end = ui->CmdCloseDoc, .cancel = ui->CmdCancel, .report = CommandRunner::Report::TextAlone}
        .bind(m_run, this);
    m_run.onFirstShow(this, [this] {
        if (m_resumed)
            m_tender.enableEndWhenPaid(m_run, m_context);
    });
}

FormVoidPurchase::~FormVoidPurchase() = default;

void FormVoidPurchase::position(bool isVoid)
{
    // An item takes the quantity as a whole number; cancelling takes it as typed.
    FieldReader in(m_run);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 amount = in.whole32(ui->TxtAmount, u"Сумма"_s);
    const qint32 section = in.whole32(ui->TxtSection, u"Отдел"_s);
    if (!in.ok())
        return;
    const QString name = ui->TxtText->text();
    // Cancelling: the tax group of a purchase is always 0; an item of the receipt's own department
    // needs no department, one of another department names it.
    if (!isVoid)
        m_run.commandComment({}, u"ItemPurchase"_s, quantity, amount, name, section);
    else if (section == m_nSection)
        m_run.commandComment({}, u"VoidItem"_s, quantity, amount, name, qint32(0));
    else
        m_run.commandComment({}, u"VoidItemEx"_s, quantity, amount, name, qint32(0), section);
}
