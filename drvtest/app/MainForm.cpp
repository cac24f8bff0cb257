#include "MainForm.h"

#include "Controls.h"
#include "Driver.h"
#include "DriverValue.h"
#include "Form.h"
#include "FormSale.h"
#include "InfoNumbers.h"
#include "NumberConversions.h"
#include "dlgBaudRate.h"
#include "dlgExtraInfo2.h"
#include "dlgStatus.h"
#include "ui_MainForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

// The document kinds of the option group Option1, by document type code (1 to 9).
const char16_t *const kDocumentKinds[] = {
    u"Чек продаж",
    u".Чек аннулирования продаж",
    u"Текстовый документ",
    u".Чек внесения в кассу",
    u"Чек выплаты из кассы",
    u"Чек выплаты за возвращенный товар",
    u"Текстовый документ без номера",
    u"Покупка",
    u"Возврат покупки",
};
constexpr int kDocumentKindCount = int(std::size(kDocumentKinds));

} // namespace

MainForm::MainForm(std::shared_ptr<Driver> driver, bool cashPay, QWidget *parent)
    : QMainWindow(parent), ui(setUpForm<Ui::MainForm>(this)), m_context(std::move(driver), {}, cashPay),
      m_run(ui->StatusText, m_context.GetTarvik())
{
    buildDocumentKinds();
    // Counters wide enough for their values; the extended code as narrow as a code.
    for (QLineEdit *e :
         {ui->TxtItogSale, ui->TxtAllDocs, ui->TxtFscDocs, ui->TxtNFiscDocs, ui->TxtSessionsCount})
        Controls::fitDigits(e, 13);
    ui->ExtendedErrorCodeText->setMaximumWidth(
        ui->ExtendedErrorCodeText->fontMetrics().horizontalAdvance(u"-00000000000"_s));
    bindCommands();
    m_run.onFirstShow(this, [this] { load(); });

    // Quitting the application without closing the window still releases the device.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MainForm::deinitDevice);
}

MainForm::~MainForm()
{
    deinitDevice();
}

void MainForm::buildDocumentKinds()
{
    // Option ids are the document type codes; the options follow "Открытие документа" in the tab order.
    auto *group = new QButtonGroup(this);
    group->setObjectName(u"Option1"_s);
    QWidget *previous = ui->CmdOpenDoc;
    for (int kind = 1; kind <= kDocumentKindCount; ++kind) {
        auto *option = new QRadioButton(QString::fromUtf16(kDocumentKinds[kind - 1]), ui->FrameDocument);
        option->setObjectName(u"Option1_%1"_s.arg(kind));
        group->addButton(option, kind);
        ui->documentKinds->addWidget(option);
        setTabOrder(previous, option);
        previous = option;
    }
    group->button(1)->setChecked(true);
}

QRadioButton *MainForm::documentKind(int kind) const
{
    return findChild<QRadioButton *>(u"Option1_%1"_s.arg(kind));
}

void MainForm::bindCommands()
{
    m_run.bind(ui->CmdDeviceData, [this] { refreshCounters(); });
    m_run.bind(ui->CmdOpenSession, [this] { openSession(); });
    m_run.bind(ui->CmdCloseSession, [this] { closeSession(); });
    m_run.bind(ui->CmdOpenDrawer, [this] { openDrawer(); });
    m_run.bind(ui->CmdPrintDuplicate,
               [this] { m_run.command(u"Печать дубликата чека..."_s, u"PrintDuplicate"_s); });
    m_run.bind(ui->CmdGetExtendedError, [this] { readExtendedError(); });
    m_run.bind(ui->mnBaudRate, [this] { setBaudRate(); });
    m_run.bind(ui->CmdOpenDoc, [this] { openDocument(); });

    const std::pair<QPushButton *, void (MainForm::*)()> opens[] = {
        {ui->cmdInfo, &MainForm::onCmdInfo},
        {ui->CmdStatus, &MainForm::onCmdStatus},
        {ui->CmdExtraInfo, &MainForm::onCmdExtraInfo},
        {ui->CmdExtraDocData, &MainForm::onCmdExtraDocData},
        {ui->CmdSettings, &MainForm::onCmdSettings},
        {ui->CmdTaxes, &MainForm::onCmdTaxes},
        {ui->CmdPaymentMeans, &MainForm::onCmdPaymentMeans},
        {ui->CmdReports, &MainForm::onCmdReports},
        {ui->CmdEKLZ, &MainForm::onCmdEKLZ},
        {ui->CmdLineDisplay, &MainForm::onCmdLineDisplay},
        {ui->CmdPrintDocumentCopyMode, &MainForm::onCmdPrintDocumentCopyMode},
    };
    for (const auto &[button, slot] : opens)
        connect(button, &QPushButton::clicked, this, slot);
}

void MainForm::closeEvent(QCloseEvent *event)
{
    deinitDevice();
    QMainWindow::closeEvent(event);
}

void MainForm::deinitDevice()
{
    if (m_deinitDone || !m_run.hasDriver())
        return;
    m_deinitDone = true;
    // The program is ending; the result is of no use to anyone.
    m_run.run([this] { m_run.driver().call(u"DeinitDevice"_s); });
}

void MainForm::load()
{
    Driver &d = m_run.driver();
    m_run.show(u"Получение данных..."_s);
    refreshCounters();

    m_context.version = ModelVersion::read(d);
    const ModelVersion &version = m_context.version;
    if (!version.hasStatistics())
        ui->CmdExtraInfo->setEnabled(false);
    if (!version.hasEklz())
        ui->CmdEKLZ->setEnabled(false);
    if (!version.hasExtraDocData())
        ui->CmdExtraDocData->setEnabled(false);
    // The ЭКЛЗ and line display buttons share one place; only one of them is shown.
    ui->stkEklzOrLineDisplay->setCurrentWidget(version.hasLineDisplay() ? ui->CmdLineDisplay : ui->CmdEKLZ);

    // Any value other than 0 counts as an open shift.
    bSessionOpen = DriverValue::whole32(d.deviceInfo(DeviceInfo::SessionOpen)) != 0;
    m_run.show(QString());
    if (bSessionOpen) {
        ui->CmdCloseSession->setEnabled(true);
        ui->CmdOpenSession->setEnabled(false);
        ui->CmdOpenDoc->setEnabled(true);
    } else {
        ui->CmdPrintDuplicate->setEnabled(false);
    }
    if (!version.hasStatistics())
        documentKind(7)->setEnabled(false); // text document without a number
}

void MainForm::refreshCounters()
{
    Driver &d = m_run.driver();
    m_run.show(u"Получение данных..."_s);
    ui->TxtSessionsCount->setText(QString::number(DriverValue::whole32(d.deviceInfo(DeviceInfo::Sessions))));
    ui->TxtAllDocs->setText(d.deviceInfo(DeviceInfo::AllDocuments).toString());
    ui->TxtFscDocs->setText(d.deviceInfo(DeviceInfo::FiscalDocuments).toString());
    ui->TxtNFiscDocs->setText(d.deviceInfo(DeviceInfo::NonFiscalDocuments).toString());
    ui->TxtItogSale->setText(d.textDeviceInfo(DeviceInfo::SalesTotal));
    for (QLineEdit *e :
         {ui->TxtSessionsCount, ui->TxtAllDocs, ui->TxtFscDocs, ui->TxtNFiscDocs, ui->TxtItogSale})
        e->setCursorPosition(0);
    m_run.show(QString());
}

void MainForm::openSession()
{
    const std::optional<qint32> number = NumberConversions::wholeNumber32(ui->TxtSessPosIS->text());
    if (!number) {
        m_run.show(NumberConversions::notWholeNumber(u"N кассы"_s));
        return;
    }
    const int r =
        m_run.command(u"Открытие смены..."_s, u"StartSession"_s, ui->TxtSessClerkID->text(), *number);
    if (r == 0) {
        ui->CmdOpenSession->setEnabled(false);
        ui->CmdCloseSession->setEnabled(true);
        ui->CmdOpenDoc->setEnabled(true);
        ui->CmdPrintDuplicate->setEnabled(true);
        bSessionOpen = true;
    }
}

void MainForm::closeSession()
{
    const int r = m_run.command(u"Закрытие смены..."_s, u"EndSession"_s);
    if (r == 0) {
        ui->CmdOpenSession->setEnabled(true);
        ui->CmdCloseSession->setEnabled(false);
        ui->CmdOpenDoc->setEnabled(false);
        bSessionOpen = false;
    }
}

void MainForm::openDrawer()
{
    // The drawer opens only for a clerk the registrar accepted; the status shows the last result.
    Driver &d = m_run.driver();
    m_run.show(u"Открытие ящика..."_s);
    int r = d.call(u"SetClerk"_s, ui->TxtSessClerkID->text());
    if (r == 0)
        r = d.call(u"OpenDrawer"_s);
    m_run.showResult(r);
}

void MainForm::readExtendedError()
{
    // The status line is left as it is (a failure goes there all the same).
    Driver &d = m_run.driver();
    const qint32 code = DriverValue::whole32(d.value(u"GetErrorCode2"_s));
    ui->ExtendedErrorCodeText->setText(NumberConversions::numberDisplay(code));
    ui->ExtendedErrorText->setText(d.value(u"GetErrorComment2"_s, code).toString());
    ui->ExtendedErrorText->setCursorPosition(0);
}

void MainForm::setBaudRate()
{
    dlgBaudRate dlg(this);
    dlg.exec();
    if (!dlg.bOk)
        return;
    m_run.command(u"Установка скорости обмена..."_s, u"SetDeviceOpt"_s, DeviceOption::BaudRate, dlg.Index);
}

void MainForm::openDocument()
{
    int kind = 0;
    for (int k = 1; k <= kDocumentKindCount && kind == 0; ++k)
        if (documentKind(k)->isChecked())
            kind = k;
    if (kind == 0) {
        m_run.show(u"Ошибка: не выбран вид документа."_s);
        return;
    }
    const QString order = ui->TXTCustomerID->text();
    const QString clerk = ui->TxtClerkID->text();
    const std::optional<qint16> section = NumberConversions::wholeNumber16(ui->TxtSection->text());
    if (!section) {
        m_run.show(NumberConversions::notWholeNumber16(u"N Отдела"_s));
        return;
    }
    m_nSection = *section;

    sendExtraDocData();

    const int r =
        m_run.command(u"Открытие документа..."_s, u"StartDocument"_s, qint32(kind), m_nSection, order, clerk);
    if (r == 0)
        openDocumentWindow(kind);
}

void MainForm::sendExtraDocData()
{
    // The registrar's version is read again for each document, not taken from the load.
    ModelVersion version;
    version.m_MajorVersion = ModelVersion::readMajor(m_run.driver());
    if (!version.hasExtraDocData())
        return;
    // A failure of the extra data does not stop the opening, whether the driver reports it with a result
    // code or fails the call.
    const QString progress = u"Дополнительные данные документа..."_s;
    const DocumentDataStore &data = m_context.documentData;
    m_run.run([&] {
        if (version.atLeast(4))
            m_run.command(progress, u"SetExtraDocData2"_s, data.m_sValDesc42, data.m_sValDesc81,
                          data.m_sValDesc82, data.m_sValDesc80);
        else
            m_run.command(progress, u"SetExtraDocData"_s, data.m_lValDesc42, data.m_lValDesc81,
                          data.m_lValDesc82, data.m_sValDesc80);
    });
}

void MainForm::openDocumentWindow(int kind)
{
    // Each window is modal, owned by this window; when it closes the command ends.
    switch (kind) {
    case 1: { // sale receipt
        FormSale form(m_context, m_nSection, this);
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
    dlgStatus status(m_context, this);
    status.m_bPrinterOnly = false;
    status.exec();
}

void MainForm::onCmdExtraInfo()
{
    dlgExtraInfo2 statistics(m_context, this);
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
