#include "FormPurchase.h"

#include "CorrectionCommands.h"
#include "DeviceContext.h"
#include "DocumentCounters.h"
#include "FieldReader.h"
#include "Form.h"
#include "InfoNumbers.h"
#include "KeepOpen.h"
#include "dlgStatus.h"
#include "ui_FormPurchase.h"

using namespace Qt::StringLiterals;

namespace {

// A purchase is always paid in cash, payment type 8.
constexpr qint16 kCash = 8;

} // namespace

FormPurchase::FormPurchase(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), ui(setUpForm<Ui::FormPurchase>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_context(context)
{
    keepOpenOnEscape(this);
    m_run.bind(ui->CmdItem, [this] { position(false); });
    m_run.bind(ui->CmdVoidItem, [this] { position(true); });
    CorrectionCommands{ui->CmdItemChange,         ui->TxtAbsCh,     ui->CmdProcChange,        ui->TxtChProc,
                       ui->CmdAbsoluteChangeText, ui->TxtAbsChText, ui->TxtAbsoluteChangeText}
        .bind(m_run, [this] { refreshCounters(); });
    m_run.bind(ui->CmdResetError, [this] { resetError(); });
    m_run.bind(ui->CmdTender, [this] { tender(); });
    m_run.bind(ui->CmdCloseDoc, [this] { endDocument(); });
    connect(ui->CmdStatus, &QPushButton::clicked, this, &FormPurchase::showStatus);
}

FormPurchase::~FormPurchase() = default;

void FormPurchase::refreshCounters()
{
    Driver &driver = m_run.driver();
    DocumentCounters::show(driver, {{ui->TxtAllItems, DocInfo::AllItems},
                                    {ui->TxtUnicalItems, DocInfo::UniqueItems},
                                    {ui->TxtAllAmount, DocInfo::Amount},
                                    {ui->TxtTenders, DocInfo::Tenders},
                                    {ui->TxtAllTenderAmount, DocInfo::TenderAmount},
                                    {ui->TxtFreeDocItems, DocInfo::FreeItems}});
    // Older registrars do not report the document's memory; the field keeps what it showed.
    if (m_context.version.atLeast(3))
        DocumentCounters::show(driver, {{ui->TxtFreeDocMemory, DocInfo::FreeMemory}});
}

void FormPurchase::checkDocument()
{
    if (m_run.documentOpen())
        refreshCounters();
    else
        accept();
}

void FormPurchase::position(bool isVoid)
{
    // An item takes the quantity as a whole number; cancelling takes it as typed.
    FieldReader in(m_run);
    const qint16 section = in.leading16(ui->TxtSection, u"Отдел"_s);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 price = in.whole32(ui->TxtAmount, u"Цена"_s);
    if (!in.ok())
        return;
    const QString name = ui->TxtText->text();
    const QString voiding = u"Отмена товарной позиции ..."_s;
    // Cancelling: the tax group of a purchase is always 0; an item of the receipt's own department
    // needs no department, one of another department names it.
    if (!isVoid)
        m_run.command(u"Добавление товарной позиции..."_s, u"ItemPurchase"_s, quantity, price, name, section);
    else if (section == m_nSection)
        m_run.command(voiding, u"VoidItem"_s, quantity, price, name, qint32(0));
    else
        m_run.command(voiding, u"VoidItemEx"_s, quantity, price, name, qint32(0), section);
    refreshCounters();
}

void FormPurchase::resetError()
{
    m_run.command(u"Сброс ошибки..."_s, u"ResetError"_s);
    checkDocument();
}

void FormPurchase::tender()
{
    FieldReader in(m_run);
    const double amount = in.floating32(ui->TxtTenderAmount, u"Сумма"_s);
    if (!in.ok())
        return;
    const int r = m_run.command(u"Платеж..."_s, u"Tender2"_s, amount, kCash, ui->TxtTenderCardNum->text(),
                                ui->TxtTenderAuthCode->text());
    if (r == 0)
        ui->CmdCloseDoc->setEnabled(true);
    // Only the registrar knows whether the payment ended the receipt.
    checkDocument();
}

void FormPurchase::endDocument()
{
    if (m_run.command(u"Завершение чека..."_s, u"EndDocument"_s) == 0)
        accept();
    else
        refreshCounters();
}

void FormPurchase::showStatus()
{
    dlgStatus dlg(m_context, this);
    dlg.exec();
}
