#include "MainForm.h"

#include "DeviceContext.h"
#include "Driver.h"
#include "FieldLabel.h"
#include "FormSale.h"
#include "NumberConversions.h"
#include "StatusLine.h"
#include "dlgBaudRate.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A value the driver returned, as a 32-bit integer (rounded half to even; 0 when it is not a number).
qint32 toInt32(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    const double r = std::nearbyint(d);
    if (r < double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (r > double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(r);
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *field(const QString &name, const QString &text, QWidget *parent, bool readOnly = false)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

MainForm::MainForm(std::shared_ptr<Driver> driver, bool cashPay, QWidget *parent)
    : QMainWindow(parent), m_bCashPay(cashPay), m_tarvik(std::move(driver))
{
    setWindowTitle(u"Драйвер ККМ \"Тарвик\" - Демонстрационная программа"_s);
    buildWindow();

    connect(CmdDeviceData, &QPushButton::clicked, this, &MainForm::onCmdDeviceData);
    connect(CmdOpenSession, &QPushButton::clicked, this, &MainForm::onCmdOpenSession);
    connect(CmdCloseSession, &QPushButton::clicked, this, &MainForm::onCmdCloseSession);
    connect(CmdOpenDrawer, &QPushButton::clicked, this, &MainForm::onCmdOpenDrawer);
    connect(CmdPrintDuplicate, &QPushButton::clicked, this, &MainForm::onCmdPrintDuplicate);
    connect(CmdGetExtendedError, &QPushButton::clicked, this, &MainForm::onCmdGetExtendedError);
    connect(mnBaudRate, &QAction::triggered, this, &MainForm::onMnBaudRate);
    connect(CmdOpenDoc, &QPushButton::clicked, this, &MainForm::onCmdOpenDoc);
    connect(CmdClose, &QPushButton::clicked, this, &MainForm::close);

    connect(cmdInfo, &QPushButton::clicked, this, &MainForm::onCmdInfo);
    connect(CmdStatus, &QPushButton::clicked, this, &MainForm::onCmdStatus);
    connect(CmdExtraInfo, &QPushButton::clicked, this, &MainForm::onCmdExtraInfo);
    connect(CmdExtraDocData, &QPushButton::clicked, this, &MainForm::onCmdExtraDocData);
    connect(CmdSettings, &QPushButton::clicked, this, &MainForm::onCmdSettings);
    connect(CmdTaxes, &QPushButton::clicked, this, &MainForm::onCmdTaxes);
    connect(CmdPaymentMeans, &QPushButton::clicked, this, &MainForm::onCmdPaymentMeans);
    connect(CmdReports, &QPushButton::clicked, this, &MainForm::onCmdReports);
    connect(CmdEKLZ, &QPushButton::clicked, this, &MainForm::onCmdEKLZ);
    connect(CmdLineDisplay, &QPushButton::clicked, this, &MainForm::onCmdLineDisplay);
    connect(CmdPrintDocumentCopyMode, &QPushButton::clicked, this, &MainForm::onCmdPrintDocumentCopyMode);

    // Quitting the application without closing the window still releases the device.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MainForm::deinitDevice);
}

MainForm::~MainForm()
{
    deinitDevice();
}

void MainForm::buildWindow()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    // Menu.
    QMenu *commands = menuBar()->addMenu(u"Команды"_s);
    commands->setObjectName(u"mnCommands"_s);
    mnBaudRate = commands->addAction(u"Скорость обмена..."_s);
    mnBaudRate->setObjectName(u"mnBaudRate"_s);

    // Top row.
    cmdInfo = button(u"cmdInfo"_s, u"Информация..."_s, central);
    CmdStatus = button(u"CmdStatus"_s, u"Статус..."_s, central);
    auto *top = new QHBoxLayout;
    top->addWidget(cmdInfo);
    top->addWidget(CmdStatus);
    top->addStretch();

    // Shift group.
    FrameSession = new QGroupBox(u"Смена"_s, central);
    FrameSession->setObjectName(u"FrameSession"_s);
    CmdOpenSession = button(u"CmdOpenSession"_s, u"Открытие смены"_s, FrameSession);
    CmdCloseSession = button(u"CmdCloseSession"_s, u"Закрытие смены"_s, FrameSession);
    CmdCloseSession->setEnabled(false);
    TxtSessClerkID = field(u"TxtSessClerkID"_s, u"Кассир1"_s, FrameSession);
    TxtSessPosIS = field(u"TxtSessPosIS"_s, u"1"_s, FrameSession);
    auto *sg = new QGridLayout(FrameSession);
    sg->addWidget(labelFor(u"Кассир"_s, TxtSessClerkID, FrameSession), 0, 0);
    sg->addWidget(TxtSessClerkID, 0, 1);
    sg->addWidget(labelFor(u"N кассы"_s, TxtSessPosIS, FrameSession), 1, 0);
    sg->addWidget(TxtSessPosIS, 1, 1);
    auto *sessionButtons = new QHBoxLayout;
    sessionButtons->addWidget(CmdOpenSession);
    sessionButtons->addWidget(CmdCloseSession);
    sg->addLayout(sessionButtons, 2, 0, 1, 2);
    sg->setColumnStretch(1, 1);

    // Counters group.
    FrameCounters = new QGroupBox(u"Счетчики"_s, central);
    FrameCounters->setObjectName(u"FrameCounters"_s);
    TxtItogSale = field(u"TxtItogSale"_s, QString(), FrameCounters, true);
    TxtAllDocs = field(u"TxtAllDocs"_s, QString(), FrameCounters, true);
    TxtFscDocs = field(u"TxtFscDocs"_s, QString(), FrameCounters, true);
    TxtNFiscDocs = field(u"TxtNFiscDocs"_s, QString(), FrameCounters, true);
    TxtSessionsCount = field(u"TxtSessionsCount"_s, QString(), FrameCounters, true);
    CmdDeviceData = button(u"CmdDeviceData"_s, u"Обновить данные"_s, FrameCounters);
    auto *cg = new QGridLayout(FrameCounters);
    const std::pair<QString, QLineEdit *> counters[] = {
        {u"Текущий итог продаж"_s, TxtItogSale},
        {u"Общий счетчик документов"_s, TxtAllDocs},
        {u"Счетчик фискальных документов"_s, TxtFscDocs},
        {u"Счетчик нефискальных документов"_s, TxtNFiscDocs},
        {u"Счетчик сессий"_s, TxtSessionsCount},
    };
    int row = 0;
    for (const auto &[caption, edit] : counters) {
        cg->addWidget(labelFor(caption, edit, FrameCounters), row, 0);
        cg->addWidget(edit, row, 1);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(u"0000000000000"_s));
        ++row;
    }
    cg->addWidget(CmdDeviceData, row, 0, 1, 2, Qt::AlignRight);
    cg->setColumnStretch(1, 1);

    // Document group.
    FrameDocument = new QGroupBox(u"Документ"_s, central);
    FrameDocument->setObjectName(u"FrameDocument"_s);
    CmdOpenDoc = button(u"CmdOpenDoc"_s, u"Открытие документа"_s, FrameDocument);
    CmdOpenDoc->setEnabled(false);
    Option1 = new QButtonGroup(this);
    Option1->setObjectName(u"Option1"_s);
    const QString kinds[] = {
        u"Чек продаж"_s,
        u".Чек аннулирования продаж"_s,
        u"Текстовый документ"_s,
        u".Чек внесения в кассу"_s,
        u"Чек выплаты из кассы"_s,
        u"Чек выплаты за возвращенный товар"_s,
        u"Текстовый документ без номера"_s,
        u"Покупка"_s,
        u"Возврат покупки"_s,
    };
    auto *dg = new QVBoxLayout(FrameDocument);
    dg->addWidget(CmdOpenDoc);
    for (int kind = 1; kind <= 9; ++kind) {
        auto *option = new QRadioButton(kinds[kind - 1], FrameDocument);
        option->setObjectName(u"Option1_%1"_s.arg(kind));
        Option1->addButton(option, kind);
        Option1Button[kind] = option;
        dg->addWidget(option);
    }
    Option1Button[1]->setChecked(true);
    TXTCustomerID = field(u"TXTCustomerID"_s, u"1"_s, FrameDocument);
    TxtClerkID = field(u"TxtClerkID"_s, u"Кассир2"_s, FrameDocument);
    TxtSection = field(u"TxtSection"_s, u"1"_s, FrameDocument);
    auto *header = new QGridLayout;
    header->addWidget(labelFor(u"Заказ"_s, TXTCustomerID, FrameDocument), 0, 0);
    header->addWidget(TXTCustomerID, 0, 1);
    header->addWidget(labelFor(u"Кассир"_s, TxtClerkID, FrameDocument), 1, 0);
    header->addWidget(TxtClerkID, 1, 1);
    header->addWidget(labelFor(u"N Отдела"_s, TxtSection, FrameDocument), 2, 0);
    header->addWidget(TxtSection, 2, 1);
    header->setColumnStretch(1, 1);
    dg->addLayout(header);
    CmdPrintDuplicate = button(u"CmdPrintDuplicate"_s, u"Дубликат"_s, FrameDocument);
    dg->addWidget(CmdPrintDuplicate, 0, Qt::AlignRight);
    dg->addStretch();

    auto *left = new QVBoxLayout;
    left->addWidget(FrameSession);
    left->addWidget(FrameCounters);
    left->addStretch();
    auto *groups = new QHBoxLayout;
    groups->addLayout(left, 1);
    groups->addWidget(FrameDocument, 1);

    // Command buttons; the ЭКЛЗ and line display buttons share one place, only one of them shown.
    CmdPrintDocumentCopyMode = button(u"CmdPrintDocumentCopyMode"_s, u"Подкладной документ"_s, central);
    CmdOpenDrawer = button(u"CmdOpenDrawer"_s, u"Открытие ящика"_s, central);
    CmdSettings = button(u"CmdSettings"_s, u"Настройки"_s, central);
    CmdExtraDocData = button(u"CmdExtraDocData"_s, u"Дополнительно"_s, central);
    CmdPaymentMeans = button(u"CmdPaymentMeans"_s, u"Платежные средства"_s, central);
    CmdReports = button(u"CmdReports"_s, u"Отчеты/Тесты"_s, central);
    CmdTaxes = button(u"CmdTaxes"_s, u"Налоги"_s, central);
    m_eklzOrLineDisplay = new QStackedWidget(central);
    CmdEKLZ = button(u"CmdEKLZ"_s, u"ЭКЛЗ"_s, m_eklzOrLineDisplay);
    CmdLineDisplay = button(u"CmdLineDisplay"_s, u"Табло..."_s, m_eklzOrLineDisplay);
    m_eklzOrLineDisplay->addWidget(CmdEKLZ);
    m_eklzOrLineDisplay->addWidget(CmdLineDisplay);
    m_eklzOrLineDisplay->setCurrentWidget(CmdEKLZ);
    m_eklzOrLineDisplay->setSizePolicy(CmdEKLZ->sizePolicy());
    auto *commandGrid = new QGridLayout;
    QWidget *const order[] = {CmdPrintDocumentCopyMode, CmdOpenDrawer, CmdSettings, CmdExtraDocData,
                              CmdPaymentMeans,          CmdReports,    CmdTaxes,    m_eklzOrLineDisplay};
    for (int i = 0; i < 8; ++i)
        commandGrid->addWidget(order[i], i / 4, i % 4);
    for (int column = 0; column < 4; ++column)
        commandGrid->setColumnStretch(column, 1);

    // Bottom rows.
    StatusText = field(u"StatusText"_s, QString(), central, true);
    // A long message (a driver's reason, a path) can be read in full from the tooltip.
    connect(StatusText, &QLineEdit::textChanged, StatusText, &QLineEdit::setToolTip);
    CmdExtraInfo = button(u"CmdExtraInfo"_s, u"Статистика..."_s, central);
    CmdClose = button(u"CmdClose"_s, u"Закрыть"_s, central);
    ExtendedErrorText = field(u"ExtendedErrorText"_s, QString(), central, true);
    ExtendedErrorCodeText = field(u"ExtendedErrorCodeText"_s, QString(), central, true);
    ExtendedErrorCodeText->setMaximumWidth(
        ExtendedErrorCodeText->fontMetrics().horizontalAdvance(u"-00000000000"_s));
    CmdGetExtendedError = button(u"CmdGetExtendedError"_s, u"Получить"_s, central);
    auto *bottom = new QGridLayout;
    bottom->addWidget(labelFor(u"Статус"_s, StatusText, central), 0, 0);
    bottom->addWidget(StatusText, 0, 1, 1, 3);
    bottom->addWidget(CmdExtraInfo, 0, 4);
    bottom->addWidget(CmdClose, 0, 5);
    bottom->addWidget(labelFor(u"Статус 2"_s, ExtendedErrorText, central), 1, 0);
    bottom->addWidget(ExtendedErrorText, 1, 1);
    bottom->addWidget(labelFor(u"Код"_s, ExtendedErrorCodeText, central), 1, 2);
    bottom->addWidget(ExtendedErrorCodeText, 1, 3);
    bottom->addWidget(CmdGetExtendedError, 1, 4, 1, 2);
    bottom->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(central);
    layout->addLayout(top);
    layout->addLayout(groups, 1);
    layout->addLayout(commandGrid);
    layout->addLayout(bottom);
}

void MainForm::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        try {
            load();
        } catch (const DriverError &e) {
            showFailure(e.description());
        }
    }
    QMainWindow::showEvent(event);
}

void MainForm::closeEvent(QCloseEvent *event)
{
    deinitDevice();
    QMainWindow::closeEvent(event);
}

void MainForm::deinitDevice()
{
    if (m_deinitDone || !m_tarvik)
        return;
    m_deinitDone = true;
    try {
        m_tarvik->call(u"DeinitDevice"_s);
    } catch (const DriverError &) {
        // The program is ending; there is no one left to tell.
    }
}

void MainForm::setStatus(const QString &text)
{
    StatusLine::show(StatusText, text);
}

void MainForm::showResult(int code)
{
    StatusLine::showResult(StatusText, m_tarvik->errorComment(code));
}

void MainForm::showFailure(const QString &description)
{
    StatusLine::showFailure(StatusText, description);
}

void MainForm::load()
{
    Driver &d = *m_tarvik;
    setStatus(u"Получение данных..."_s);
    refreshCounters();

    m_MajorVersion = toInt32(d.deviceInfo(201));
    m_MinorVersion = toInt32(d.deviceInfo(202));
    if (m_MajorVersion < 4) {
        CmdExtraInfo->setEnabled(false);
        CmdEKLZ->setEnabled(false);
    }
    if (m_MajorVersion < 3)
        CmdExtraDocData->setEnabled(false);
    const bool lineDisplay = m_MajorVersion < 4 || (m_MajorVersion == 4 && m_MinorVersion == 3);
    m_eklzOrLineDisplay->setCurrentWidget(lineDisplay ? CmdLineDisplay : CmdEKLZ);

    bSessionOpen = toInt32(d.deviceInfo(4)) != 0;
    setStatus(QString());
    if (bSessionOpen) {
        CmdCloseSession->setEnabled(true);
        CmdOpenSession->setEnabled(false);
        CmdOpenDoc->setEnabled(true);
    } else {
        CmdPrintDuplicate->setEnabled(false);
    }
    if (m_MajorVersion < 4)
        Option1Button[7]->setEnabled(false);
}

void MainForm::refreshCounters()
{
    Driver &d = *m_tarvik;
    setStatus(u"Получение данных..."_s);
    TxtSessionsCount->setText(QString::number(toInt32(d.deviceInfo(27))));
    TxtAllDocs->setText(d.deviceInfo(26).toString());
    TxtFscDocs->setText(d.deviceInfo(24).toString());
    TxtNFiscDocs->setText(d.deviceInfo(25).toString());
    TxtItogSale->setText(d.textDeviceInfo(23));
    for (QLineEdit *e : {TxtSessionsCount, TxtAllDocs, TxtFscDocs, TxtNFiscDocs, TxtItogSale})
        e->setCursorPosition(0);
    setStatus(QString());
}

void MainForm::onCmdDeviceData()
{
    try {
        refreshCounters();
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdOpenSession()
{
    const std::optional<qint32> number = NumberConversions::wholeNumber32(TxtSessPosIS->text());
    if (!number) {
        setStatus(NumberConversions::notWholeNumber(u"N кассы"_s));
        return;
    }
    try {
        setStatus(u"Открытие смены..."_s);
        const int r = m_tarvik->call(u"StartSession"_s, TxtSessClerkID->text(), *number);
        showResult(r);
        if (r == 0) {
            CmdOpenSession->setEnabled(false);
            CmdCloseSession->setEnabled(true);
            CmdOpenDoc->setEnabled(true);
            CmdPrintDuplicate->setEnabled(true);
            bSessionOpen = true;
        }
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdCloseSession()
{
    try {
        setStatus(u"Закрытие смены..."_s);
        const int r = m_tarvik->call(u"EndSession"_s);
        showResult(r);
        if (r == 0) {
            CmdOpenSession->setEnabled(true);
            CmdCloseSession->setEnabled(false);
            CmdOpenDoc->setEnabled(false);
            bSessionOpen = false;
        }
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdOpenDrawer()
{
    try {
        setStatus(u"Открытие ящика..."_s);
        int r = m_tarvik->call(u"SetClerk"_s, TxtSessClerkID->text());
        if (r == 0)
            r = m_tarvik->call(u"OpenDrawer"_s);
        showResult(r);
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdPrintDuplicate()
{
    try {
        setStatus(u"Печать дубликата чека..."_s);
        showResult(m_tarvik->call(u"PrintDuplicate"_s));
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdGetExtendedError()
{
    // The status line is left as it is; a failure goes there all the same.
    try {
        const qint32 code = toInt32(m_tarvik->value(u"GetErrorCode2"_s));
        ExtendedErrorCodeText->setText(NumberConversions::numberDisplay(code));
        ExtendedErrorText->setText(m_tarvik->value(u"GetErrorComment2"_s, code).toString());
        ExtendedErrorText->setCursorPosition(0);
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onMnBaudRate()
{
    dlgBaudRate dlg(this);
    dlg.exec();
    if (!dlg.bOk)
        return;
    try {
        setStatus(u"Установка скорости обмена..."_s);
        showResult(m_tarvik->call(u"SetDeviceOpt"_s, qint16(101), dlg.Index));
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::onCmdOpenDoc()
{
    try {
        openDocument();
    } catch (const DriverError &e) {
        showFailure(e.description());
    }
}

void MainForm::openDocument()
{
    int kind = 0;
    for (int k = 1; k <= 9 && kind == 0; ++k)
        if (Option1Button[k]->isChecked())
            kind = k;
    if (kind == 0) {
        setStatus(u"Ошибка: не выбран вид документа."_s);
        return;
    }
    const QString order = TXTCustomerID->text();
    const QString clerk = TxtClerkID->text();
    const std::optional<qint16> section = NumberConversions::wholeNumber16(TxtSection->text());
    if (!section) {
        setStatus(NumberConversions::notWholeNumber16(u"N Отдела"_s));
        return;
    }
    m_nSection = *section;

    Driver &d = *m_tarvik;
    const qint32 major = toInt32(d.deviceInfo(201));
    if (major >= 3) {
        setStatus(u"Дополнительные данные документа..."_s);
        // A failure of the extra data does not stop the opening, whether the driver reports it with a
        // result code or fails the call.
        try {
            int r = 0;
            if (major < 4) {
                r = d.call(u"SetExtraDocData"_s, m_lValDesc42, m_lValDesc81, m_lValDesc82, m_sValDesc80);
            } else {
                r = d.call(u"SetExtraDocData2"_s, m_sValDesc42, m_sValDesc81, m_sValDesc82, m_sValDesc80);
            }
            showResult(r);
        } catch (const DriverError &e) {
            showFailure(e.description());
        }
    }

    setStatus(u"Открытие документа..."_s);
    const int r = d.call(u"StartDocument"_s, qint32(kind), m_nSection, order, clerk);
    showResult(r);
    if (r == 0)
        openDocumentWindow(kind);
}

void MainForm::openDocumentWindow(int kind)
{
    // Each window is modal, owned by this window; when it closes the command ends.
    switch (kind) {
    case 1: { // sale receipt
        DeviceContext context(m_tarvik, {m_MajorVersion, m_MinorVersion}, m_bCashPay);
        FormSale form(context, m_nSection, this);
        form.exec();
        break;
    }
    case 2: // annulment receipt: FormVoidItem
    case 3: // text document: FormTextDoc with m_DocumentType 3
    case 4: // cash-in: FormPay titled "Внесение"
    case 5: // cash-out: FormPay titled "Выплата"
    case 6: // payment for returned goods: FormPay titled "Возврат"
    case 7: // text document without a number: FormTextDoc with m_DocumentType 7
    case 8: // purchase receipt: FormPurchase
    case 9: // purchase return: FormVoidPurchase
    default:
        // No window for this kind yet: the document stays open in the registrar.
        break;
    }
}

// Buttons that open other windows, each modal and owned by this window.

void MainForm::onCmdInfo()
{
    // dlgInfo
}

void MainForm::onCmdStatus()
{
    const DeviceContext context(m_tarvik, {m_MajorVersion, m_MinorVersion}, m_bCashPay);
    dlgStatus status(context, this);
    status.m_bPrinterOnly = false;
    status.exec();
}

void MainForm::onCmdExtraInfo()
{
    const DeviceContext context(m_tarvik, {m_MajorVersion, m_MinorVersion}, m_bCashPay);
    dlgExtraInfo2 statistics(context, this);
    statistics.exec();
}

void MainForm::onCmdExtraDocData()
{
    // FormExtraDocData
}

void MainForm::onCmdSettings()
{
    // FormOptions
}

void MainForm::onCmdTaxes()
{
    // FormTaxes
}

void MainForm::onCmdPaymentMeans()
{
    // dlgPaymentMeans
}

void MainForm::onCmdReports()
{
    // FormReports
}

void MainForm::onCmdEKLZ()
{
    // dlgEKLZ
}

void MainForm::onCmdLineDisplay()
{
    // dlgLineDisplay
}

void MainForm::onCmdPrintDocumentCopyMode()
{
    // dlgPrintDocumentMode
}
