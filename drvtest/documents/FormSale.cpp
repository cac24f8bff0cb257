/*
 * Builds the sale-receipt window. The constructor creates the position-kind group and the counter
 * block at run time, sizes the fields and binds every button to a CommandRunner action. Reading
 * from the registrar waits until the window is first shown. load reads the major version into
 * m_version, which later feature checks and the free-memory counter use, and then sets which
 * controls are usable. Many commands end with RefreshDocInfo, and a close by the close box goes
 * through confirmClose, which may cancel the receipt first.
 */
#include "FormSale.h"

#include "ChildWindow.h"
#include "Controls.h"
#include "CorrectionCommands.h"
#include "DeviceContext.h"
#include "DocumentCancelGuard.h"
#include "DocumentEndCommands.h"
#include "DriverValue.h"
#include "FieldLabel.h"
#include "FieldReader.h"
#include "Form.h"
#include "KeepOpen.h"
#include "NumberConversions.h"
#include "Prompts.h"
#include "ProtocolNumbers.h"
#include "TenderCommand.h"
#include "WindowPlacement.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"
#include "ui_FormSale.h"

#include <QButtonGroup>
#include <QLabel>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The counters of the "Текущий документ" block, as they stand in it, each with its GetDocInfo number and
// the feature it needs.
struct Counter
{
    const char16_t *name;
    const char16_t *caption;
    qint16 number;
    // Null for a counter that depends on no feature; otherwise the ModelVersion test tied to it.
    bool (ModelVersion::*needs)() const;
};
// The array order is the on-screen order, top to bottom; buildDocumentBlock keeps a separate,
// sorted list for the refresh.
constexpr std::array<Counter, 7> kCounters = {{
    {u"TxtUnicalItems", u"Уникальных позиций", DocInfo::UniqueItems, nullptr},
    {u"TxtAllItems", u"Общее число с учетом кол-ва каждой товарной позиции", DocInfo::AllItems, nullptr},
    {u"TxtAllAmount", u"Общая стоимость заказа", DocInfo::Amount, nullptr},
    {u"TxtTenders", u"Кол-во операций оплаты", DocInfo::Tenders, nullptr},
    {u"TxtAllTenderAmount", u"Общая сумма оплаты", DocInfo::TenderAmount, nullptr},
    {u"TxtFreeDocItems", u"Осталось позиций", DocInfo::FreeItems, nullptr},
    {u"TxtFreeDocMemory", u"Осталось памяти", DocInfo::FreeMemory, &ModelVersion::hasDocumentMemory},
}};

} // namespace

// The initialisers follow declaration order: ui is built before m_run, which takes its status
// field.
FormSale::FormSale(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), ui(setUpForm<Ui::FormSale>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_context(context)
{
    WindowPlacement::placeOnFirstShow(this);
    // The group and the counter fields are created before the width pass, so the run-time counter
    // fields are fitted to ten digits too.
    buildPositionKinds();
    buildDocumentBlock();
    // Every field holds a ten-digit number in full; the line number needs four.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        Controls::fitDigits(field, 10);
    Controls::fitDigits(ui->TxtNumTextLine, 4);
    // Pinning the maximum to the minimum keeps the layout from stretching the line-number field
    // past four digits.
    ui->TxtNumTextLine->setMaximumWidth(ui->TxtNumTextLine->minimumWidth());

    bindCommands();
    keepOpenOnEscape(this);
    // Until this runs, m_version is default-constructed and no counter has been read.
    m_run.onFirstShow(this, [this] { load(); });
    // Only the user's close box asks; a window closed by the program goes as it always did.
    m_run.onCloseBox([this] { return confirmClose(); });
}

FormSale::~FormSale() = default;

void FormSale::buildPositionKinds()
{
    m_positionKind = new QButtonGroup(this);
    m_positionKind->setObjectName(u"OptionPosType"_s);
    // Ids 0 and 1 are the item and tare-sale kinds and 2 is the tare return; addOrVoidPosition
    // indexes its tables by these ids.
    m_positionKind->addButton(ui->OptionPosType_0, 0);
    m_positionKind->addButton(ui->OptionPosType_1, 1);
    m_positionKind->addButton(ui->OptionPosType_2, 2);
}

void FormSale::buildDocumentBlock()
{
    // previous chains the setTabOrder calls, so each new field follows the one created before it.
    QWidget *previous = ui->CmdStatus;
    std::vector<DocumentCounters::Counter> refreshed;
    for (const Counter &row : kCounters) {
        QLineEdit *field = Controls::display(QString::fromUtf16(row.name), ui->fraDocument);
        // The same field goes into the refresh list with its number and feature test, to be sorted
        // apart from the layout.
        refreshed.push_back({field, row.number, row.needs});
        QLabel *caption = labelFor(QString::fromUtf16(row.caption), field, ui->fraDocument);
        caption->setWordWrap(true);
        ui->documentLayout->addWidget(caption);
        ui->documentLayout->addWidget(field);
        // The counters are reached between the side buttons and the bottom ones, as they stand.
        setTabOrder(previous, field);
        previous = field;
    }
    setTabOrder(previous, ui->CmdItog);
    ui->documentLayout->addStretch();
    // The registrar is asked for the counters in the order of their numbers.
    std::sort(refreshed.begin(), refreshed.end(),
              [](const DocumentCounters::Counter &a, const DocumentCounters::Counter &b) {
                  return a.number < b.number;
              });
    // Only the sorted copy is kept; the widgets already stand in the layout and tab chain in array
    // order.
    m_counters = DocumentCounters(std::move(refreshed));
    // The longest caption wraps in two lines of about this width.
    ui->fraDocument->setMinimumWidth(
        ui->fraDocument->fontMetrics().horizontalAdvance(u"Общее число с учетом кол-ва"_s) + 40);
}

void FormSale::bindCommands()
{
    m_run.bind(ui->CmdItem, [this] { addOrVoidPosition(false); });
    m_run.bind(ui->CmdVoidItem, [this] { addOrVoidPosition(true); });
    CorrectionCommands{ui->CmdItemChange,         ui->TxtAbsCh,     ui->CmdProcChange,        ui->TxtChProc,
                       ui->CmdAbsoluteChangeText, ui->TxtAbsChText, ui->TxtAbsoluteChangeText}
        .bind(m_run, [this] { RefreshDocInfo(); });
    // The third argument says whether the counters are refreshed: correction, repeat and payment
    // reset refresh them, while the subtotal print and clearing the end lines do not.
    m_run.bind(ui->CmdCorrection,
               [this] { simpleCommand(u"Отмена последней операции..."_s, u"CorrectLastItem"_s, true); });
    m_run.bind(ui->CmdRepeat,
               [this] { simpleCommand(u"Повтор последней операции..."_s, u"RepeatItem"_s, true); });
    m_run.bind(ui->CmdItog,
               [this] { simpleCommand(u"Печать промежуточного итога..."_s, u"PrintResult"_s, false); });
    m_run.bind(ui->CmdResetError, [this] { resetError(); });
    m_run.bind(ui->cmdText, [this] { textLine(); });
    m_run.bind(ui->mnClearExtraStrings,
               [this] { simpleCommand(u"Очистка строк в конце чека..."_s, u"ClearExtraStrings2"_s, false); });
    TenderCommand{.button = ui->CmdTender,
                  .amount = ui->TxtTenderAmount,
                  .amountLabel = u"Сумма"_s,
                  .type = ui->ComboTenderID,
                  .cardNumber = ui->TxtTenderCardNum,
                  .authCode = ui->TxtTenderAuthCode,
                  .progress = u"Платеж..."_s,
                  .end = ui->CmdCloseDoc}
        .bind(m_run, this, m_context, [this] { RefreshDocInfo(); });
    m_run.bind(ui->CmdTenderReset,
               [this] { simpleCommand(u"Сброс данных оплаты..."_s, u"ResetPayInfo"_s, true); });
    // On success the window closes at once; the progress text is the last thing it showed.
    DocumentEndCommands{.end = ui->CmdCloseDoc,
                        .endProgress = u"Завершение чека..."_s,
                        .cancel = ui->CmdCancel,
                        .cancelProgress = u"Отмена чека..."_s}
        .bind(m_run, this, [this] { RefreshDocInfo(); });
    // Both child windows are modal children of this one, built from the same context.
    m_run.bind(ui->CmdStatus, [this] { showStatusWindow(); });
    m_run.bind(ui->CmdExtraInfo, [this] { showStatisticsWindow(); });
    // The result is of no interest here: the driver decides on closing, the window only observes it.
    m_run.bindToggled(ui->CheckAutoCloseReceipt, [this](bool checked) {
        m_run.driver().call(u"SetDriverOpt"_s, DriverOption::AutoCloseReceipt, qint16(checked ? 1 : 0));
    });
}

void FormSale::load()
{
    // The version comes from the driver here, not from the context; every later feature check and
    // each RefreshDocInfo use this value.
    m_version = ModelVersion::readMajorOnly(m_run.driver());
    // The counters are read after the version is set, since the free-memory counter's feature test
    // reads m_version.
    RefreshDocInfo();

    const bool withText = m_version.hasCorrectionText();
    ui->TxtAbsoluteChangeText->setEnabled(withText);
    ui->CmdAbsoluteChangeText->setEnabled(withText);
    ui->TxtAbsChText->setEnabled(withText);
    ui->CmdExtraInfo->setEnabled(m_version.hasStatistics());
    ui->cmdText->setEnabled(m_version.hasReceiptTextLines());

    // Checking the box runs its rule, which sends the option to the driver; below the models that offer
    // the choice, the driver always closes a paid receipt.
    if (m_version.hasAutoCloseOption()) {
        const qint32 option =
            DriverValue::whole32(m_run.driver().value(u"GetDriverOpt"_s, DriverOption::AutoCloseReceipt));
        ui->CheckAutoCloseReceipt->setEnabled(true);
        // QCheckBox emits toggled only when its state changes, so a box already in that state
        // sends nothing to the driver.
        ui->CheckAutoCloseReceipt->setChecked(option != 0);
    } else {
        // Checked first and disabled after, so the box shows the driver's fixed behaviour but
        // cannot be changed.
        ui->CheckAutoCloseReceipt->setChecked(true);
        ui->CheckAutoCloseReceipt->setEnabled(false);
    }

    // The department field starts at the receipt's department, so a position sent without changing
    // it goes as the short command without Ex.
    ui->TxtSection->setText(NC::numberDisplay(m_nSection));
}

bool FormSale::confirmClose()
{
    // Cancel keeps the window. No closes it and leaves the receipt open. Yes sends CancelDocument
    // and closes only when that returns 0.
    const auto answer = Prompts::instance().question(
        this, windowTitle(),
        u"Чек остается открытым в регистраторе. Отменить чек?\n\n«Да» — отменить чек, «Нет» — оставить его "
        u"открытым (его можно будет продолжить из главного окна)."_s,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No); // Enter cancels nothing
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Yes)
        return true;
    bool cancelled = false;
    // cancelled starts false, so if the lambda never finishes or the result is not 0, the window
    // stays open.
    m_run.run([&] { cancelled = m_run.closingCommand(this, u"Отмена чека..."_s, u"CancelDocument"_s) == 0; });
    return cancelled;
}

void FormSale::RefreshDocInfo()
{
    m_counters.refresh(m_run.driver(), m_version);
}

void FormSale::addOrVoidPosition(bool isVoid)
{
    // Every input is read and checked first, whatever the kind of position. The void operations take the
    // quantity as typed; it must still be a number.
    FieldReader in(m_run);
    const qint16 department = in.leading16(ui->TxtSection, u"Отдел"_s);
    const QVariant quantity = in.quantity(ui->TxtQuantity, u"Кол-во"_s, isVoid);
    const qint32 price = in.whole32(ui->TxtAmount, u"Цена"_s);
    const QString name = ui->TxtText->text();
    // The tax group is read and checked even for a tare return, which does not send it, so a bad
    // tax field blocks that kind too.
    const qint32 taxGroup = in.whole32(ui->TxtTaxGroup, u"Налог"_s);
    if (!in.ok())
        return;

    // The checked button's id picks the column of the tables below.
    const int kind = m_positionKind->checkedId();
    QString progress;
    QString operation;
    QVariantList args;
    if (kind == 0 || kind == 1) {
        static const QString progressTexts[2][2] = {
            {u"Добавление товарной позиции..."_s, u"Добавление позиции продажи тары..."_s},
            {u"Отмена товарной позиции ..."_s, u"Отмена позиции продажи тары..."_s},
        };
        static const QString operations[2][2] = {
            {u"Item"_s, u"ItemTare"_s},
            {u"VoidItem"_s, u"VoidItemTare"_s},
        };
        // Rows are indexed by isVoid (false is 0, true is 1) and columns by kind; for example,
        // voiding a tare sale (true, 1) gives VoidItemTare.
        progress = progressTexts[isVoid][kind];
        operation = operations[isVoid][kind];
        args = {quantity, QVariant::fromValue(price), name, QVariant::fromValue(taxGroup)};
        // Example: with m_nSection 2, an item typed for department 4 sends ItemEx with quantity,
        // price, name, tax group and then 4.
        if (department != m_nSection) {
            operation += u"Ex"_s;
            args << QVariant::fromValue(department);
        }
    } else if (kind == 2) {
        progress = isVoid ? u"Добавление позиции отмены возврата тары..."_s
                          : u"Добавление позиции возврата тары..."_s;
        operation = isVoid ? u"VoidReturnTare"_s : u"ReturnTare"_s;
        // Packaging return: price first, then quantity.
        args = {QVariant::fromValue(price), quantity};
    } else {
        // checkedId returns -1 when no button is checked; that lands here, and neither a command
        // nor a refresh follows.
        return;
    }
    m_run.commandWith(progress, operation, args);
    // The counters are refreshed after the command whatever its result.
    RefreshDocInfo();
}

void FormSale::simpleCommand(const QString &progress, const QString &operation, bool refresh)
{
    m_run.command(progress, operation);
    if (refresh)
        RefreshDocInfo();
}

void FormSale::resetError()
{
    if (!confirmResetCancellingDocument(m_run, this))
        return;
    m_run.command(u"Сброс ошибки..."_s, u"ResetError"_s);
    // closeIfDocumentEnded gets this window and RefreshDocInfo, since a reset may end the receipt
    // in the registrar.
    m_run.closeIfDocumentEnded(this, [this] { RefreshDocInfo(); });
}

void FormSale::textLine()
{
    const QString text = ui->TxtTextLine->text();
    // A model that prints the line at once gets TextLine with the text alone, and one that adds
    // lines at the receipt's end also gets the number. A model with neither sends nothing.
    if (m_version.printsReceiptTextLine()) {
        m_run.command(u"Печать текстовой строки..."_s, u"TextLine"_s, text);
    } else if (m_version.addsReceiptTextLine()) {
        // The line number goes as typed (an empty one too), but a typed one must be a number.
        FieldReader in(m_run);
        const QString number = in.numberTextOrEmpty(ui->TxtNumTextLine, u"№"_s);
        if (!in.ok())
            return;
        m_run.command(u"Добавление текстовой строки в конце чека..."_s, u"AddExtraString2"_s, text, number);
    }
    // The refresh runs in every branch, even when no line was sent.
    RefreshDocInfo();
}

void FormSale::showStatusWindow()
{
    dlgStatus dlg(m_context, this);
    // The flag is set before ChildWindow::open, so the status window has it from its start.
    dlg.m_bPrinterOnly = true;
    ChildWindow::open(dlg);
}

void FormSale::showStatisticsWindow()
{
    // The button that opens this is enabled only when load found statistics support in m_version.
    dlgExtraInfo2 dlg(m_context, this);
    ChildWindow::open(dlg);
}
