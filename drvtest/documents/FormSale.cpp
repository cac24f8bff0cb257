#include "FormSale.h"

#include "Controls.h"
#include "CorrectionCommands.h"
#include "DeviceContext.h"
#include "DriverValue.h"
#include "FieldLabel.h"
#include "Form.h"
#include "InfoNumbers.h"
#include "KeepOpen.h"
#include "ModelVersion.h"
#include "NumberConversions.h"
#include "Prompts.h"
#include "TenderList.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"
#include "ui_FormSale.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QLabel>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

// The counters of the "Текущий документ" block, as they stand in it, each with its GetDocInfo number.
struct Counter
{
    const char16_t *name;
    const char16_t *caption;
    qint16 number;
};
constexpr std::array<Counter, 7> kCounters = {{
    {u"TxtUnicalItems", u"Уникальных позиций", DocInfo::UniqueItems},
    {u"TxtAllItems", u"Общее число с учетом кол-ва каждой товарной позиции", DocInfo::AllItems},
    {u"TxtAllAmount", u"Общая стоимость заказа", DocInfo::Amount},
    {u"TxtTenders", u"Кол-во операций оплаты", DocInfo::Tenders},
    {u"TxtAllTenderAmount", u"Общая сумма оплаты", DocInfo::TenderAmount},
    {u"TxtFreeDocItems", u"Осталось позиций", DocInfo::FreeItems},
    {u"TxtFreeDocMemory", u"Осталось памяти", DocInfo::FreeMemory},
}};

// The registrar is asked for the counters in the order of their numbers.
constexpr std::array<Counter, 7> countersByNumber()
{
    std::array<Counter, 7> rows = kCounters;
    std::sort(rows.begin(), rows.end(),
              [](const Counter &a, const Counter &b) { return a.number < b.number; });
    return rows;
}
constexpr std::array<Counter, 7> kRefreshOrder = countersByNumber();

// The major versions from which the registrar offers what the window shows.
constexpr qint32 kCorrectionTextSince = 3; // corrections with a text, and the "Осталось памяти" counter
constexpr qint32 kStatisticsSince = 4;
constexpr qint32 kTextLineSince = 5;
constexpr qint32 kAutoCloseOptionSince = 6; // below it the option is always switched on

} // namespace

FormSale::FormSale(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), ui(setUpForm<Ui::FormSale>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_context(context)
{
    buildPositionKinds();
    buildDocumentBlock();
    // Every field holds a ten-digit number in full; the line number needs four.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        Controls::fitDigits(field, 10);
    Controls::fitDigits(ui->TxtNumTextLine, 4);
    ui->TxtNumTextLine->setMaximumWidth(ui->TxtNumTextLine->minimumWidth());

    bindCommands();
    keepOpenOnEscape(this);
    m_run.onFirstShow(this, [this] { load(); });
}

FormSale::~FormSale() = default;

void FormSale::buildPositionKinds()
{
    m_positionKind = new QButtonGroup(this);
    m_positionKind->setObjectName(u"OptionPosType"_s);
    m_positionKind->addButton(ui->OptionPosType_0, 0);
    m_positionKind->addButton(ui->OptionPosType_1, 1);
    m_positionKind->addButton(ui->OptionPosType_2, 2);
}

void FormSale::buildDocumentBlock()
{
    QWidget *previous = ui->CmdStatus;
    for (const Counter &row : kCounters) {
        QLineEdit *field = Controls::display(QString::fromUtf16(row.name), ui->fraDocument);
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
    m_run.bind(ui->CmdTender, [this] { tender(); });
    m_run.bind(ui->CmdTenderReset,
               [this] { simpleCommand(u"Сброс данных оплаты..."_s, u"ResetPayInfo"_s, true); });
    m_run.bind(ui->CmdCloseDoc, [this] { finishDocument(u"Завершение чека..."_s, u"EndDocument"_s, true); });
    m_run.bind(ui->CmdCancel, [this] { finishDocument(u"Отмена чека..."_s, u"CancelDocument"_s, false); });
    connect(ui->CmdStatus, &QPushButton::clicked, this, &FormSale::showStatusWindow);
    connect(ui->CmdExtraInfo, &QPushButton::clicked, this, &FormSale::showStatisticsWindow);
    // The result is of no interest here: the driver decides on closing, the window only observes it.
    m_run.bindToggled(ui->CheckAutoCloseReceipt, [this](bool checked) {
        m_run.driver().call(u"SetDriverOpt"_s, DriverOption::AutoCloseReceipt, qint16(checked ? 1 : 0));
    });
}

void FormSale::load()
{
    TenderList::fill(ui->ComboTenderID);
    m_MajorVersion = ModelVersion::readMajor(m_run.driver());
    RefreshDocInfo();

    const bool withText = m_MajorVersion >= kCorrectionTextSince;
    ui->TxtAbsoluteChangeText->setEnabled(withText);
    ui->CmdAbsoluteChangeText->setEnabled(withText);
    ui->TxtAbsChText->setEnabled(withText);
    ui->CmdExtraInfo->setEnabled(m_MajorVersion >= kStatisticsSince);
    ui->cmdText->setEnabled(m_MajorVersion >= kTextLineSince);

    // Checking the box runs its rule, which sends the option to the driver.
    if (m_MajorVersion >= kAutoCloseOptionSince) {
        const qint32 option =
            DriverValue::whole32(m_run.driver().value(u"GetDriverOpt"_s, DriverOption::AutoCloseReceipt));
        ui->CheckAutoCloseReceipt->setEnabled(true);
        ui->CheckAutoCloseReceipt->setChecked(option != 0);
    } else {
        ui->CheckAutoCloseReceipt->setChecked(true);
        ui->CheckAutoCloseReceipt->setEnabled(false);
    }

    ui->TxtSection->setText(NC::numberDisplay(m_nSection));
}

void FormSale::closeEvent(QCloseEvent *event)
{
    // Only the user's close box asks; a window closed by the program goes as it always did.
    if (event->spontaneous() && !confirmClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool FormSale::confirmClose()
{
    const auto answer = Prompts::instance().question(
        this, windowTitle(),
        u"Чек остается открытым в регистраторе. Отменить чек?\n\n«Да» — отменить чек, «Нет» — оставить его "
        u"открытым (его можно будет продолжить из главного окна)."_s,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Yes)
        return true;
    bool cancelled = false;
    m_run.run([&] { cancelled = m_run.closingCommand(this, u"Отмена чека..."_s, u"CancelDocument"_s) == 0; });
    return cancelled;
}

void FormSale::RefreshDocInfo()
{
    for (const Counter &row : kRefreshOrder) {
        if (row.number == DocInfo::FreeMemory && m_MajorVersion < kCorrectionTextSince)
            continue;
        findChild<QLineEdit *>(QString::fromUtf16(row.name))
            ->setText(m_run.driver().docInfo(row.number).toString());
    }
}

void FormSale::addOrVoidPosition(bool isVoid)
{
    // Every input is read and checked first, whatever the kind of position.
    const auto department = NC::leadingNumber16(ui->TxtSection->text());
    if (!department) {
        m_run.show(NC::notWholeNumber16(u"Отдел"_s));
        return;
    }
    QVariant quantity;
    if (isVoid) {
        // The void operations take the quantity as typed; it must still be a number.
        if (!NC::floating(ui->TxtQuantity->text())) {
            m_run.show(NC::notNumber(u"Кол-во"_s));
            return;
        }
        quantity = ui->TxtQuantity->text();
    } else {
        const auto q = NC::wholeNumber32(ui->TxtQuantity->text());
        if (!q) {
            m_run.show(NC::notWholeNumber(u"Кол-во"_s));
            return;
        }
        quantity = QVariant::fromValue(*q);
    }
    const auto price = NC::wholeNumber32(ui->TxtAmount->text());
    if (!price) {
        m_run.show(NC::notWholeNumber(u"Цена"_s));
        return;
    }
    const QString name = ui->TxtText->text();
    const auto taxGroup = NC::wholeNumber32(ui->TxtTaxGroup->text());
    if (!taxGroup) {
        m_run.show(NC::notWholeNumber(u"Налог"_s));
        return;
    }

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
        progress = progressTexts[isVoid][kind];
        operation = operations[isVoid][kind];
        args = {quantity, QVariant::fromValue(*price), name, QVariant::fromValue(*taxGroup)};
        if (*department != m_nSection) {
            operation += u"Ex"_s;
            args << QVariant::fromValue(*department);
        }
    } else if (kind == 2) {
        progress = isVoid ? u"Добавление позиции отмены возврата тары..."_s
                          : u"Добавление позиции возврата тары..."_s;
        operation = isVoid ? u"VoidReturnTare"_s : u"ReturnTare"_s;
        // Packaging return: price first, then quantity.
        args = {QVariant::fromValue(*price), quantity};
    } else {
        return;
    }
    m_run.commandWith(progress, operation, args);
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
    m_run.command(u"Сброс ошибки..."_s, u"ResetError"_s);
    if (!m_run.documentOpen())
        done(QDialog::Accepted);
    else
        RefreshDocInfo();
}

void FormSale::textLine()
{
    const QString text = ui->TxtTextLine->text();
    const QString number = ui->TxtNumTextLine->text();
    if (m_MajorVersion == 5) {
        m_run.command(u"Печать текстовой строки..."_s, u"TextLine"_s, text);
    } else if (m_MajorVersion == 6) {
        // The line number goes as typed (an empty one too), but a typed one must be a number.
        if (!number.trimmed().isEmpty() && !NC::floating(number)) {
            m_run.show(NC::notNumber(u"№"_s));
            return;
        }
        m_run.command(u"Добавление текстовой строки в конце чека..."_s, u"AddExtraString2"_s, text, number);
    }
    RefreshDocInfo();
}

void FormSale::tender()
{
    const auto amount = NC::floating(ui->TxtTenderAmount->text());
    if (!amount) {
        m_run.show(NC::notNumber(u"Сумма"_s));
        return;
    }
    const qint32 type = TenderList::paymentType(ui->ComboTenderID);
    const QString cardNumber = ui->TxtTenderCardNum->text();
    const QString authCode = ui->TxtTenderAuthCode->text();
    const int r = m_run.command(u"Платеж..."_s, u"Tender2"_s, *amount, type, cardNumber, authCode);
    if (r == 0)
        ui->CmdCloseDoc->setEnabled(true);
    // Only the registrar knows whether the payment ended the receipt.
    if (m_run.documentOpen())
        RefreshDocInfo();
    else
        done(QDialog::Accepted);
}

void FormSale::finishDocument(const QString &progress, const QString &operation, bool refreshOnFailure)
{
    // On success the window closes at once; the progress text is the last thing it showed.
    if (m_run.closingCommand(this, progress, operation) != 0 && refreshOnFailure)
        RefreshDocInfo();
}

void FormSale::showStatusWindow()
{
    dlgStatus dlg(m_context, this);
    dlg.m_bPrinterOnly = true;
    dlg.exec();
}

void FormSale::showStatisticsWindow()
{
    dlgExtraInfo2 dlg(m_context, this);
    dlg.exec();
}
