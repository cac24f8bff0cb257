/*
 * Runs the window of an open annulment receipt. Its buttons are bound through the command runner,
 * which sends a named driver operation and shows the outcome in the status text. load() is handed
 * to the runner's first-show hook. It reads the registrar's major version, which decides whether
 * the extra-information button is enabled and is what the counters refresh with. Each item or
 * correction command, and the shared payment and end/cancel helpers (given the same callback),
 * rereads the counters afterwards.
 */
#include "FormVoidItem.h"

#include "ChildWindow.h"
#include "DeviceContext.h"
#include "DocumentEndCommands.h"
#include "FieldReader.h"
#include "Form.h"
#include "KeepOpen.h"
#include "ProtocolNumbers.h"
#include "TenderCommand.h"
#include "WindowPlacement.h"
#include "dlgExtraInfo2.h"
#include "ui_FormVoidItem.h"

using namespace Qt::StringLiterals;

namespace {

// Every command shows the driver's text alone for its result, asked about as the registrar's 16-bit code.
constexpr auto kReport = CommandRunner::Report::TextAlone16;

} // namespace

// m_counters pairs each read-only text field with the DocInfo number it shows; the values are only
// read once m_version is set in load().
FormVoidItem::FormVoidItem(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormVoidItem>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_context(context), m_counters({{ui->TxtAllItems, DocInfo::AllItems},
                                      {ui->TxtUnicalItems, DocInfo::UniqueItems},
                                      {ui->TxtAllAmount, DocInfo::Amount},
                                      {ui->TxtTenders, DocInfo::Tenders},
                                      {ui->TxtAllTenderAmount, DocInfo::TenderAmount}})
{
    WindowPlacement::placeOnFirstShow(this);
    keepOpenOnEscape(this);
    m_run.onFirstShow(this, [this] { load(); });
    m_run.bind(ui->CmdItem, [this] { position(false); });
    m_run.bind(ui->CmdVoidItem, [this] { position(true); });
    // CorrectLastItem takes no arguments and gets an empty progress text; the counters are reread
    // because the correction changes the receipt's totals.
    m_run.bind(ui->Command1, [this] {
        QVariantList none;
        m_run.commandWith(QString(), u"CorrectLastItem"_s, none, kReport);
        refreshCounters();
    });
    // With payment caching the payments wait in the driver until the receipt is printed.
    m_tender = TenderCommand{.button = ui->CmdTender,
                             .amount = ui->TxtTenderAmount,
                             .amountLabel = u"Сумма"_s,
                             .type = ui->ComboTenderID,
                             .cardNumber = ui->TxtTenderCardNum,
                             .authCode = ui->TxtTenderAuthCode,
                             .report = kReport,
                             .end = ui->CmdCloseDoc,
                             .endNeedsCaching = true};
    // The callback runs after a payment command so the tender counters on screen follow the
    // driver.
    m_tender.bind(m_run, this, m_context, [this] { refreshCounters(); });
    DocumentEndCommands{.end = ui->CmdCloseDoc, .cancel = ui->CmdCancel, .report = kReport}.bind(
        m_run, this, [this] { refreshCounters(); });
    m_run.bind(ui->CmdExtraInfo, [this] {
        dlgExtraInfo2 dlg(m_context, this);
        ChildWindow::open(dlg);
    });
}

FormVoidItem::~FormVoidItem() = default;

void FormVoidItem::load()
{
    // The version is read before refreshCounters(), because the counters are refreshed with it.
    m_version = ModelVersion::readMajorOnly(m_run.driver());
    refreshCounters();
    // The extra-information dialog is offered only for models whose version reports statistics.
    ui->CmdExtraInfo->setEnabled(m_version.hasStatistics());
    if (m_resumed)
        m_tender.enableEndWhenPaid(m_run, m_context);
}

void FormVoidItem::refreshCounters()
{
    m_counters.refresh(m_run.driver(), m_version);
}

// Item and VoidItem are sent with the same four arguments in the same order (quantity, amount,
// text, tax group); only the operation name differs.
void FormVoidItem::position(bool isVoid)
{
    // An item takes the quantity as a whole number; cancelling takes it as typed.
    FieldReader in(m_run);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 amount = in.whole32(ui->TxtAmount, u"Сумма"_s);
    const qint32 taxGroup = in.whole32(ui->TxtTaxGroup, u"Налог"_s);
    // If any of the three fields fails to read, nothing is sent to the driver and the counters are
    // left as they are.
    if (!in.ok())
        return;
    QVariantList args{quantity, amount, ui->TxtText->text(), taxGroup};
    m_run.commandWith(QString(), isVoid ? u"VoidItem"_s : u"Item"_s, args, kReport);
    refreshCounters();
}
