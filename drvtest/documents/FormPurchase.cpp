/*
 * Builds the purchase-receipt window by binding each button to a CommandRunner action. Adding and
 * cancelling an item go through position(). Corrections, the cash payment and the ending use
 * shared command helpers, and each is handed refreshCounters() to run after its command. The
 * counter list is fixed in the constructor's initialiser. refreshCounters passes the runner's
 * driver together with the context's model version, which the free-memory counter's feature test
 * needs.
 */
#include "FormPurchase.h"

#include "ChildWindow.h"
#include "CorrectionCommands.h"
#include "DeviceContext.h"
#include "DocumentCancelGuard.h"
#include "DocumentEndCommands.h"
#include "FieldReader.h"
#include "Form.h"
#include "KeepOpen.h"
#include "ProtocolNumbers.h"
#include "TenderCommand.h"
#include "WindowPlacement.h"
#include "dlgStatus.h"
#include "ui_FormPurchase.h"

using namespace Qt::StringLiterals;

// The initialisers run in declaration order, so ui exists before m_run takes its status field and
// before m_counters takes its fields.
FormPurchase::FormPurchase(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), ui(setUpForm<Ui::FormPurchase>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_context(context),
      // Older registrars do not report the document's memory; the field keeps what it showed.
      m_counters({{ui->TxtAllItems, DocInfo::AllItems},
                  {ui->TxtUnicalItems, DocInfo::UniqueItems},
                  {ui->TxtAllAmount, DocInfo::Amount},
                  {ui->TxtTenders, DocInfo::Tenders},
                  {ui->TxtAllTenderAmount, DocInfo::TenderAmount},
                  {ui->TxtFreeDocItems, DocInfo::FreeItems},
                  {ui->TxtFreeDocMemory, DocInfo::FreeMemory, &ModelVersion::hasDocumentMemory}})
{
    WindowPlacement::placeOnFirstShow(this);
    keepOpenOnEscape(this);
    m_run.bind(ui->CmdItem, [this] { position(false); });
    m_run.bind(ui->CmdVoidItem, [this] { position(true); });
    CorrectionCommands{ui->CmdItemChange,         ui->TxtAbsCh,     ui->CmdProcChange,        ui->TxtChProc,
                       ui->CmdAbsoluteChangeText, ui->TxtAbsChText, ui->TxtAbsoluteChangeText}
        .bind(m_run, [this] { refreshCounters(); });
    m_run.bind(ui->CmdResetError, [this] {
        // When the confirmation comes back false, ResetError is never sent and the counters are
        // not refreshed.
        if (!confirmResetCancellingDocument(m_run, this))
            return;
        m_run.command(u"Сброс ошибки..."_s, u"ResetError"_s);
        // closeIfDocumentEnded is handed this window together with the counter refresh, since a
        // reset may leave the receipt ended in the registrar.
        m_run.closeIfDocumentEnded(this, [this] { refreshCounters(); });
    });
    // A purchase is always paid in cash.
    TenderCommand{.button = ui->CmdTender,
                  .amount = ui->TxtTenderAmount,
                  .amountLabel = u"Сумма"_s,
                  .cardNumber = ui->TxtTenderCardNum,
                  .authCode = ui->TxtTenderAuthCode,
                  .progress = u"Платеж..."_s,
                  .end = ui->CmdCloseDoc}
        .bind(m_run, this, m_context, [this] { refreshCounters(); });
    // The purchase window gives DocumentEndCommands no cancel button, so only the ending is bound
    // here.
    DocumentEndCommands{
        .end = ui->CmdCloseDoc, .endProgress = u"Завершение чека..."_s, .reportAccepted = true}
        .bind(m_run, this, [this] { refreshCounters(); });
    m_run.bind(ui->CmdStatus, [this] {
        dlgStatus dlg(m_context, this);
        ChildWindow::open(dlg);
    });
}

FormPurchase::~FormPurchase() = default;

void FormPurchase::refreshCounters()
{
    m_counters.refresh(m_run.driver(), m_context.version);
}

void FormPurchase::position(bool isVoid)
{
    // An item takes the quantity as a whole number; cancelling takes it as typed.
    FieldReader in(m_run);
    // All three fields are read through one FieldReader before anything is sent, so a single bad
    // field stops the command.
    const qint16 section = in.leading16(ui->TxtSection, u"Отдел"_s);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 price = in.whole32(ui->TxtAmount, u"Цена"_s);
    if (!in.ok())
        return;
    const QString name = ui->TxtText->text();
    // Example: on a receipt opened with department 3, cancelling an item typed for department 5
    // sends VoidItemEx ending with 5. Typing 3 instead sends VoidItem, with only the zero tax
    // group after the name.
    const QString voiding = u"Отмена товарной позиции ..."_s;
    // Cancelling: the tax group of a purchase is always 0; an item of the receipt's own department
    // needs no department, one of another department names it.
    if (!isVoid)
        m_run.command(u"Добавление товарной позиции..."_s, u"ItemPurchase"_s, quantity, price, name, section);
    else if (section == m_nSection)
        m_run.command(voiding, u"VoidItem"_s, quantity, price, name, qint32(0));
    else
        m_run.command(voiding, u"VoidItemEx"_s, quantity, price, name, qint32(0), section);
    // The counters are refreshed after any of the three commands, whatever its result.
    refreshCounters();
}
