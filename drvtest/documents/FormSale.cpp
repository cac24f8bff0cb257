#include "FormSale.h"

#include "DeviceContext.h"
#include "Driver.h"
#include "FieldLabel.h"
#include "NumberConversions.h"
#include "StatusLine.h"
#include "TenderList.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace NC = NumberConversions;

namespace {

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter in a field must never fire a command on the receipt.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// A field wide enough for `digits` digits.
QLineEdit *makeField(const QString &name, const QString &text, QWidget *parent, int digits = 10)
{
    auto *f = new QLineEdit(text, parent);
    f->setObjectName(name);
    f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
    return f;
}

QLineEdit *makeDisplay(const QString &name, QWidget *parent)
{
    auto *f = makeField(name, QString(), parent);
    f->setReadOnly(true);
    return f;
}

} // namespace

FormSale::FormSale(DeviceContext &context, qint16 section, QWidget *parent)
    : QDialog(parent), m_nSection(section), m_driver(context.GetTarvik())
{
    setObjectName(u"FormSale"_s);
    setWindowTitle(u"Продажи"_s);
    buildWindow();

    connect(CmdItem, &QPushButton::clicked, this, [this] { guarded([this] { addOrVoidPosition(false); }); });
    connect(CmdVoidItem, &QPushButton::clicked, this,
            [this] { guarded([this] { addOrVoidPosition(true); }); });
    connect(CmdItemChange, &QPushButton::clicked, this,
            [this] { guarded([this] { absoluteCorrection(); }); });
    connect(CmdProcChange, &QPushButton::clicked, this, [this] { guarded([this] { percentCorrection(); }); });
    connect(CmdAbsoluteChangeText, &QPushButton::clicked, this,
            [this] { guarded([this] { absoluteCorrectionText(); }); });
    connect(CmdCorrection, &QPushButton::clicked, this, [this] { guarded([this] { correctLastItem(); }); });
    connect(CmdRepeat, &QPushButton::clicked, this, [this] { guarded([this] { repeatItem(); }); });
    connect(CmdItog, &QPushButton::clicked, this, [this] { guarded([this] { printSubtotal(); }); });
    connect(CmdResetError, &QPushButton::clicked, this, [this] { guarded([this] { resetError(); }); });
    connect(cmdText, &QPushButton::clicked, this, [this] { guarded([this] { textLine(); }); });
    connect(mnClearExtraStrings, &QAction::triggered, this,
            [this] { guarded([this] { clearExtraStrings(); }); });
    connect(CmdTender, &QPushButton::clicked, this, [this] { guarded([this] { tender(); }); });
    connect(CmdTenderReset, &QPushButton::clicked, this, [this] { guarded([this] { resetPayInfo(); }); });
    connect(CmdCloseDoc, &QPushButton::clicked, this, [this] { guarded([this] { endDocument(); }); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelDocument(); }); });
    connect(CmdStatus, &QPushButton::clicked, this, &FormSale::showStatusWindow);
    connect(CmdExtraInfo, &QPushButton::clicked, this, &FormSale::showStatisticsWindow);
    connect(CheckAutoCloseReceipt, &QCheckBox::toggled, this,
            [this](bool checked) { guarded([this, checked] { autoCloseChanged(checked); }); });
}

void FormSale::buildWindow()
{
    // Position group
    fraPosition = new QGroupBox(this);
    fraPosition->setObjectName(u"fraPosition"_s);
    CmdItem = makeButton(u"CmdItem"_s, u"Добавить"_s, fraPosition);
    CmdVoidItem = makeButton(u"CmdVoidItem"_s, u"Отменить"_s, fraPosition);
    OptionPosType = new QButtonGroup(this);
    OptionPosType->setObjectName(u"OptionPosType"_s);
    OptionPosType_0 = new QRadioButton(u"Товарная позиция"_s, fraPosition);
    OptionPosType_0->setObjectName(u"OptionPosType_0"_s);
    OptionPosType_1 = new QRadioButton(u"Тара"_s, fraPosition);
    OptionPosType_1->setObjectName(u"OptionPosType_1"_s);
    OptionPosType_2 = new QRadioButton(u"Возврат тары"_s, fraPosition);
    OptionPosType_2->setObjectName(u"OptionPosType_2"_s);
    OptionPosType->addButton(OptionPosType_0, 0);
    OptionPosType->addButton(OptionPosType_1, 1);
    OptionPosType->addButton(OptionPosType_2, 2);
    OptionPosType_0->setChecked(true);
    TxtQuantity = makeField(u"TxtQuantity"_s, u"1000"_s, fraPosition);
    TxtAmount = makeField(u"TxtAmount"_s, u"100"_s, fraPosition);
    TxtText = makeField(u"TxtText"_s, u"Item1"_s, fraPosition);
    TxtTaxGroup = makeField(u"TxtTaxGroup"_s, u"0"_s, fraPosition);
    TxtSection = makeField(u"TxtSection"_s, QString(), fraPosition);
    {
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(CmdItem);
        buttons->addWidget(CmdVoidItem);
        buttons->addStretch();
        auto *kinds = new QVBoxLayout;
        kinds->addWidget(OptionPosType_0);
        kinds->addWidget(OptionPosType_1);
        kinds->addWidget(OptionPosType_2);
        kinds->addStretch();
        auto *fields = new QGridLayout;
        const std::pair<QString, QLineEdit *> rows[] = {
            {u"Кол-во"_s, TxtQuantity}, {u"Цена"_s, TxtAmount},   {u"Название"_s, TxtText},
            {u"Налог"_s, TxtTaxGroup},  {u"Отдел"_s, TxtSection},
        };
        int row = 0;
        for (const auto &[label, field] : rows) {
            fields->addWidget(labelFor(label, field, fraPosition), row, 0);
            fields->addWidget(field, row, 1);
            ++row;
        }
        auto *l = new QHBoxLayout(fraPosition);
        l->addLayout(buttons);
        l->addLayout(kinds);
        l->addLayout(fields, 1);
    }

    // Correction group
    fraCorrection = new QGroupBox(u"Скидка(-) Наценка(+)"_s, this);
    fraCorrection->setObjectName(u"fraCorrection"_s);
    CmdItemChange = makeButton(u"CmdItemChange"_s, u"Абсолютная Скидка / Наценка"_s, fraCorrection);
    TxtAbsCh = makeField(u"TxtAbsCh"_s, u"-100"_s, fraCorrection);
    CmdProcChange = makeButton(u"CmdProcChange"_s, u"Процентная Скидка / Наценка"_s, fraCorrection);
    TxtChProc = makeField(u"TxtChProc"_s, u"-10"_s, fraCorrection);
    CmdAbsoluteChangeText =
        makeButton(u"CmdAbsoluteChangeText"_s, u"Абсолютная Скидка / Наценка с текстом"_s, fraCorrection);
    TxtAbsChText = makeField(u"TxtAbsChText"_s, u"-100"_s, fraCorrection);
    TxtAbsoluteChangeText = makeField(u"TxtAbsoluteChangeText"_s, QString(), fraCorrection);
    {
        auto *g = new QGridLayout(fraCorrection);
        g->addWidget(CmdItemChange, 0, 0);
        g->addWidget(TxtAbsCh, 0, 1);
        g->addWidget(labelFor(u"коп."_s, TxtAbsCh, fraCorrection), 0, 2);
        g->addWidget(CmdProcChange, 1, 0);
        g->addWidget(TxtChProc, 1, 1);
        g->addWidget(labelFor(u"%"_s, TxtChProc, fraCorrection), 1, 2);
        g->addWidget(CmdAbsoluteChangeText, 2, 0);
        g->addWidget(TxtAbsChText, 2, 1);
        g->addWidget(labelFor(u"коп."_s, TxtAbsChText, fraCorrection), 2, 2);
        auto *textRow = new QHBoxLayout;
        textRow->addWidget(labelFor(u"Текст"_s, TxtAbsoluteChangeText, fraCorrection));
        textRow->addWidget(TxtAbsoluteChangeText, 1);
        g->addLayout(textRow, 3, 0, 1, 3);
        g->setColumnStretch(1, 1);
    }

    // Text-line group
    fraTextLine = new QGroupBox(this);
    fraTextLine->setObjectName(u"fraTextLine"_s);
    TxtNumTextLine = makeField(u"TxtNumTextLine"_s, QString(), fraTextLine, 4);
    TxtNumTextLine->setMaximumWidth(TxtNumTextLine->minimumWidth());
    TxtTextLine = makeField(u"TxtTextLine"_s, QString(), fraTextLine);
    cmdText = makeButton(u"cmdText"_s, u"Text"_s, fraTextLine);
    {
        auto *l = new QHBoxLayout(fraTextLine);
        l->addWidget(labelFor(u"№"_s, TxtNumTextLine, fraTextLine));
        l->addWidget(TxtNumTextLine);
        l->addWidget(TxtTextLine, 1);
        l->addWidget(cmdText);
    }

    // Payment group
    fraTender = new QGroupBox(this);
    fraTender->setObjectName(u"fraTender"_s);
    CmdTender = makeButton(u"CmdTender"_s, u"Платеж"_s, fraTender);
    TxtTenderAmount = makeField(u"TxtTenderAmount"_s, u"5000"_s, fraTender);
    ComboTenderID = new QComboBox(fraTender);
    ComboTenderID->setObjectName(u"ComboTenderID"_s);
    TxtTenderCardNum = makeField(u"TxtTenderCardNum"_s, QString(), fraTender);
    TxtTenderAuthCode = makeField(u"TxtTenderAuthCode"_s, QString(), fraTender);
    {
        auto *g = new QGridLayout(fraTender);
        g->addWidget(CmdTender, 0, 0, 2, 1, Qt::AlignTop);
        g->addWidget(labelFor(u"Сумма"_s, TxtTenderAmount, fraTender), 0, 1);
        auto *amount = new QHBoxLayout;
        amount->addWidget(TxtTenderAmount, 1);
        amount->addWidget(labelFor(u"Коп."_s, TxtTenderAmount, fraTender));
        g->addLayout(amount, 0, 2);
        g->addWidget(labelFor(u"Тип оплаты"_s, ComboTenderID, fraTender), 1, 1);
        g->addWidget(ComboTenderID, 1, 2);
        g->addWidget(labelFor(u"N Карты"_s, TxtTenderCardNum, fraTender), 2, 1);
        g->addWidget(TxtTenderCardNum, 2, 2);
        g->addWidget(labelFor(u"N Документа"_s, TxtTenderAuthCode, fraTender), 3, 1);
        g->addWidget(TxtTenderAuthCode, 3, 2);
        g->setColumnStretch(2, 1);
    }

    // Side buttons
    CmdRepeat = makeButton(u"CmdRepeat"_s, u"Повтор"_s, this);
    CmdCorrection = makeButton(u"CmdCorrection"_s, u"Коррекция/отмена"_s, this);
    CmdTenderReset = makeButton(u"CmdTenderReset"_s, u"Сброс данных оплаты"_s, this);
    CmdExtraInfo = makeButton(u"CmdExtraInfo"_s, u"Статистика..."_s, this);
    CmdResetError = makeButton(u"CmdResetError"_s, u"Сброс ошибки"_s, this);
    CmdStatus = makeButton(u"CmdStatus"_s, u"Статус..."_s, this);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {CmdRepeat, CmdCorrection, CmdTenderReset, CmdExtraInfo, CmdResetError, CmdStatus})
        side->addWidget(b);
    side->addStretch();

    // Current document
    fraDocument = new QGroupBox(u"Текущий документ"_s, this);
    fraDocument->setObjectName(u"fraDocument"_s);
    TxtUnicalItems = makeDisplay(u"TxtUnicalItems"_s, fraDocument);
    TxtAllItems = makeDisplay(u"TxtAllItems"_s, fraDocument);
    TxtAllAmount = makeDisplay(u"TxtAllAmount"_s, fraDocument);
    TxtTenders = makeDisplay(u"TxtTenders"_s, fraDocument);
    TxtAllTenderAmount = makeDisplay(u"TxtAllTenderAmount"_s, fraDocument);
    TxtFreeDocItems = makeDisplay(u"TxtFreeDocItems"_s, fraDocument);
    TxtFreeDocMemory = makeDisplay(u"TxtFreeDocMemory"_s, fraDocument);
    {
        auto *l = new QVBoxLayout(fraDocument);
        const std::pair<QString, QLineEdit *> rows[] = {
            {u"Уникальных позиций"_s, TxtUnicalItems},
            {u"Общее число с учетом кол-ва каждой товарной позиции"_s, TxtAllItems},
            {u"Общая стоимость заказа"_s, TxtAllAmount},
            {u"Кол-во операций оплаты"_s, TxtTenders},
            {u"Общая сумма оплаты"_s, TxtAllTenderAmount},
            {u"Осталось позиций"_s, TxtFreeDocItems},
            {u"Осталось памяти"_s, TxtFreeDocMemory},
        };
        for (const auto &[label, field] : rows) {
            QLabel *caption = labelFor(label, field, fraDocument);
            caption->setWordWrap(true);
            l->addWidget(caption);
            l->addWidget(field);
        }
        l->addStretch();
        fraDocument->setMinimumWidth(
            fraDocument->fontMetrics().horizontalAdvance(u"Общее число с учетом кол-ва"_s) + 40);
    }

    // Bottom
    CmdItog = makeButton(u"CmdItog"_s, u"Промежуточный итог"_s, this);
    CmdCancel = makeButton(u"CmdCancel"_s, u"Отмена чека"_s, this);
    CmdCloseDoc = makeButton(u"CmdCloseDoc"_s, u"Завершение чека"_s, this);
    CheckAutoCloseReceipt = new QCheckBox(u"Автоматически завершать чек"_s, this);
    CheckAutoCloseReceipt->setObjectName(u"CheckAutoCloseReceipt"_s);
    StatusText = makeDisplay(u"StatusText"_s, this);

    // Menu
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(u"menuBar"_s);
    mnCommands = menuBar->addMenu(u"Команды"_s);
    mnCommands->setObjectName(u"mnCommands"_s);
    mnClearExtraStrings = mnCommands->addAction(u"Очистить доп. строки"_s);
    mnClearExtraStrings->setObjectName(u"mnClearExtraStrings"_s);

    auto *left = new QVBoxLayout;
    left->addWidget(fraPosition);
    left->addWidget(fraCorrection);
    left->addWidget(fraTextLine);
    left->addWidget(fraTender);
    left->addStretch();

    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(side);
    top->addWidget(fraDocument);

    auto *bottomButtons = new QHBoxLayout;
    bottomButtons->addWidget(CmdItog);
    bottomButtons->addWidget(CmdCancel);
    bottomButtons->addWidget(CmdCloseDoc);
    bottomButtons->addSpacing(12);
    bottomButtons->addWidget(CheckAutoCloseReceipt);
    bottomButtons->addStretch();

    auto *status = new QHBoxLayout;
    status->addWidget(labelFor(u"Статус"_s, StatusText, this));
    status->addWidget(StatusText, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(top, 1);
    layout->addLayout(bottomButtons);
    layout->addLayout(status);
}

void FormSale::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        guarded([this] { load(); });
    }
    QDialog::showEvent(event);
}

void FormSale::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormSale::load()
{
    TenderList::fill(ComboTenderID);
    m_MajorVersion = m_driver->deviceInfo(201).toInt();
    RefreshDocInfo();

    const bool withText = m_MajorVersion >= 3;
    TxtAbsoluteChangeText->setEnabled(withText);
    CmdAbsoluteChangeText->setEnabled(withText);
    TxtAbsChText->setEnabled(withText);
    CmdExtraInfo->setEnabled(m_MajorVersion >= 4);
    cmdText->setEnabled(m_MajorVersion >= 5);

    // Checking the box runs its rule, which sends the option to the driver.
    if (m_MajorVersion >= 6) {
        const qint32 option = m_driver->value(u"GetDriverOpt"_s, qint16(16)).toInt();
        CheckAutoCloseReceipt->setEnabled(true);
        CheckAutoCloseReceipt->setChecked(option != 0);
    } else {
        CheckAutoCloseReceipt->setChecked(true);
        CheckAutoCloseReceipt->setEnabled(false);
    }

    TxtSection->setText(NC::numberDisplay(m_nSection));
}

void FormSale::RefreshDocInfo()
{
    TxtAllItems->setText(m_driver->docInfo(2).toString());
    TxtUnicalItems->setText(m_driver->docInfo(3).toString());
    TxtAllAmount->setText(m_driver->docInfo(4).toString());
    TxtTenders->setText(m_driver->docInfo(5).toString());
    TxtAllTenderAmount->setText(m_driver->docInfo(6).toString());
    TxtFreeDocItems->setText(m_driver->docInfo(9).toString());
    if (m_MajorVersion >= 3)
        TxtFreeDocMemory->setText(m_driver->docInfo(15).toString());
}

void FormSale::guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const DriverError &e) {
        StatusLine::showFailure(StatusText, e.description());
    }
}

void FormSale::setStatus(const QString &text)
{
    StatusLine::show(StatusText, text);
}

void FormSale::showResult(int code)
{
    StatusLine::showResult(StatusText, m_driver->errorComment(code));
}

void FormSale::simpleCommand(const QString &progress, const QString &operation, bool refresh)
{
    setStatus(progress);
    const int r = m_driver->call(operation);
    showResult(r);
    if (refresh)
        RefreshDocInfo();
}

bool FormSale::documentStillOpen()
{
    return m_driver->deviceInfo(102).toInt() != 0;
}

void FormSale::closeWindow()
{
    done(QDialog::Accepted);
}

void FormSale::addOrVoidPosition(bool isVoid)
{
    // Every input is read and checked first, whatever the kind of position.
    const auto department = NC::leadingNumber16(TxtSection->text());
    if (!department) {
        setStatus(NC::notWholeNumber16(u"Отдел"_s));
        return;
    }
    QVariant quantity;
    if (isVoid) {
        // The void operations take the quantity as typed; it must still be a number.
        if (!NC::floating(TxtQuantity->text())) {
            setStatus(NC::notNumber(u"Кол-во"_s));
            return;
        }
        quantity = TxtQuantity->text();
    } else {
        const auto q = NC::wholeNumber32(TxtQuantity->text());
        if (!q) {
            setStatus(NC::notWholeNumber(u"Кол-во"_s));
            return;
        }
        quantity = QVariant::fromValue(*q);
    }
    const auto price = NC::wholeNumber32(TxtAmount->text());
    if (!price) {
        setStatus(NC::notWholeNumber(u"Цена"_s));
        return;
    }
    const QString name = TxtText->text();
    const auto taxGroup = NC::wholeNumber32(TxtTaxGroup->text());
    if (!taxGroup) {
        setStatus(NC::notWholeNumber(u"Налог"_s));
        return;
    }

    const int kind = OptionPosType->checkedId();
    QString operation;
    QVariantList args;
    if (kind == 0 || kind == 1) {
        static const QString progress[2][2] = {
            {u"Добавление товарной позиции..."_s, u"Добавление позиции продажи тары..."_s},
            {u"Отмена товарной позиции ..."_s, u"Отмена позиции продажи тары..."_s},
        };
        static const QString operations[2][2] = {
            {u"Item"_s, u"ItemTare"_s},
            {u"VoidItem"_s, u"VoidItemTare"_s},
        };
        setStatus(progress[isVoid][kind]);
        operation = operations[isVoid][kind];
        args = {quantity, QVariant::fromValue(*price), name, QVariant::fromValue(*taxGroup)};
        if (*department != m_nSection) {
            operation += u"Ex"_s;
            args << QVariant::fromValue(*department);
        }
    } else if (kind == 2) {
        setStatus(isVoid ? u"Добавление позиции отмены возврата тары..."_s
                         : u"Добавление позиции возврата тары..."_s);
        operation = isVoid ? u"VoidReturnTare"_s : u"ReturnTare"_s;
        // Packaging return: price first, then quantity.
        args = {QVariant::fromValue(*price), quantity};
    } else {
        return;
    }
    const int r = m_driver->dynamicCall(operation, args).toInt();
    showResult(r);
    RefreshDocInfo();
}

void FormSale::absoluteCorrection()
{
    const auto amount = NC::wholeNumber32(TxtAbsCh->text());
    if (!amount) {
        setStatus(NC::notWholeNumber(u"Абсолютная Скидка / Наценка"_s));
        return;
    }
    setStatus(u"Абсолютная скидка/наценка..."_s);
    showResult(m_driver->call(u"AbsoluteCorrection"_s, *amount));
    RefreshDocInfo();
}

void FormSale::percentCorrection()
{
    const auto percent = NC::wholeNumber32(TxtChProc->text());
    if (!percent) {
        setStatus(NC::notWholeNumber(u"Процентная Скидка / Наценка"_s));
        return;
    }
    setStatus(u"Процентная скидка/наценка..."_s);
    showResult(m_driver->call(u"PercentCorrection"_s, *percent));
    RefreshDocInfo();
}

void FormSale::absoluteCorrectionText()
{
    const auto amount = NC::wholeNumber32(TxtAbsChText->text());
    if (!amount) {
        setStatus(NC::notWholeNumber(u"Абсолютная Скидка / Наценка с текстом"_s));
        return;
    }
    const QString text = TxtAbsoluteChangeText->text();
    setStatus(u"Абсолютная скидка/наценка с текстом..."_s);
    showResult(m_driver->call(u"AbsoluteCorrectionText"_s, *amount, text));
    RefreshDocInfo();
}

void FormSale::correctLastItem()
{
    simpleCommand(u"Отмена последней операции..."_s, u"CorrectLastItem"_s, true);
}

void FormSale::repeatItem()
{
    simpleCommand(u"Повтор последней операции..."_s, u"RepeatItem"_s, true);
}

void FormSale::printSubtotal()
{
    simpleCommand(u"Печать промежуточного итога..."_s, u"PrintResult"_s, false);
}

void FormSale::resetError()
{
    simpleCommand(u"Сброс ошибки..."_s, u"ResetError"_s, false);
    if (!documentStillOpen())
        closeWindow();
    else
        RefreshDocInfo();
}

void FormSale::textLine()
{
    const QString text = TxtTextLine->text();
    const QString number = TxtNumTextLine->text();
    if (m_MajorVersion == 5) {
        setStatus(u"Печать текстовой строки..."_s);
        showResult(m_driver->call(u"TextLine"_s, text));
    } else if (m_MajorVersion == 6) {
        // The line number goes as typed (an empty one too), but a typed one must be a number.
        if (!number.trimmed().isEmpty() && !NC::floating(number)) {
            setStatus(NC::notNumber(u"№"_s));
            return;
        }
        setStatus(u"Добавление текстовой строки в конце чека..."_s);
        showResult(m_driver->call(u"AddExtraString2"_s, text, number));
    }
    RefreshDocInfo();
}

void FormSale::clearExtraStrings()
{
    simpleCommand(u"Очистка строк в конце чека..."_s, u"ClearExtraStrings2"_s, false);
}

void FormSale::tender()
{
    const auto amount = NC::floating(TxtTenderAmount->text());
    if (!amount) {
        setStatus(NC::notNumber(u"Сумма"_s));
        return;
    }
    const qint32 type = TenderList::paymentType(ComboTenderID);
    const QString cardNumber = TxtTenderCardNum->text();
    const QString authCode = TxtTenderAuthCode->text();
    setStatus(u"Платеж..."_s);
    const int r = m_driver->call(u"Tender2"_s, *amount, type, cardNumber, authCode);
    showResult(r);
    if (r == 0)
        CmdCloseDoc->setEnabled(true);
    // Only the registrar knows whether the payment ended the receipt.
    if (documentStillOpen())
        RefreshDocInfo();
    else
        closeWindow();
}

void FormSale::resetPayInfo()
{
    simpleCommand(u"Сброс данных оплаты..."_s, u"ResetPayInfo"_s, true);
}

void FormSale::endDocument()
{
    setStatus(u"Завершение чека..."_s);
    const int r = m_driver->call(u"EndDocument"_s);
    if (r == 0) {
        closeWindow();
        return;
    }
    showResult(r);
    RefreshDocInfo();
}

void FormSale::cancelDocument()
{
    setStatus(u"Отмена чека..."_s);
    const int r = m_driver->call(u"CancelDocument"_s);
    if (r == 0) {
        closeWindow();
        return;
    }
    showResult(r);
}

void FormSale::showStatusWindow()
{
    const DeviceContext context(m_driver, {m_MajorVersion, 0});
    dlgStatus dlg(context, this);
    dlg.m_bPrinterOnly = true;
    dlg.exec();
}

void FormSale::showStatisticsWindow()
{
    const DeviceContext context(m_driver, {m_MajorVersion, 0});
    dlgExtraInfo2 dlg(context, this);
    dlg.exec();
}

void FormSale::autoCloseChanged(bool checked)
{
    // The result is of no interest here: the driver decides on closing, the window only observes it.
    m_driver->call(u"SetDriverOpt"_s, qint16(16), qint16(checked ? 1 : 0));
}
