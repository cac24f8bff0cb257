#include "MainForm.h"

#include "CallLogWindow.h"
#include "CallWaiter.h"
#include "ChildWindow.h"
#include "Controls.h"
#include "Driver.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "Form.h"
#include "FormExtraDocData.h"
#include "FormOptions.h"
#include "FormPay.h"
#include "FormPurchase.h"
#include "FormReports.h"
#include "FormSale.h"
#include "FormTaxes.h"
#include "FormTextDoc.h"
#include "FormVoidItem.h"
#include "FormVoidPurchase.h"
#include "NumberConversions.h"
#include "Prompts.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "dlgBaudRate.h"
#include "dlgEKLZ.h"
#include "dlgExtraInfo2.h"
#include "dlgInfo.h"
#include "dlgLineDisplay.h"
#include "dlgPaymentMeans.h"
#include "dlgPrintDocumentMode.h"
#include "dlgStatus.h"

#include "ui_MainForm.h"
#include <QLayout>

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

// The caption of a document kind as a phrase (without the option's leading full stop).
QString kindCaption(int kind)
{
    if (kind < 1 || kind > kDocumentKindCount)
        return u"вид %1"_s.arg(kind);
    QString caption = QString::fromUtf16(kDocumentKinds[kind - 1]);
    if (caption.startsWith(u'.'))
        caption.remove(0, 1);
    return u"«%1»"_s.arg(caption);
}

// The payment document window's title by document kind (4, 5, 6).
QString paymentTitle(int kind)
{
    return kind == 4 ? u"Внесение"_s : kind == 5 ? u"Выплата"_s : u"Возврат"_s;
}

} // namespace

MainForm::MainForm(std::shared_ptr<Driver> driver, bool cashPay, QWidget *parent)
    : QMainWindow(parent), ui(setUpForm<Ui::MainForm>(this)), m_context(std::move(driver), {}, cashPay),
      m_run(ui->StatusText, m_context.GetTarvik())
{
    WindowPlacement::placeOnFirstShow(this);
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
    m_run.bind(ui->CmdResumeDocument, [this] { resumeOpenDocument(); });
    m_run.bind(ui->CmdCancelOpenDocument, [this] { cancelOpenDocument(); });
    connect(ui->mnCallLog, &QAction::triggered, this, [] { CallLogWindow::showProgramJournal(); });

    // The buttons that open other windows, each over this one (see ChildWindow), with what it is given.
    using Make = std::function<std::unique_ptr<QDialog>()>;
    const std::pair<QPushButton *, Make> opens[] = {
        {ui->cmdInfo, [this] { return std::make_unique<dlgInfo>(m_context, this); }},
        {ui->CmdStatus,
         [this] {
             auto status = std::make_unique<dlgStatus>(m_context, this);
             status->m_bPrinterOnly = false;
             return status;
         }},
        {ui->CmdExtraInfo, [this] { return std::make_unique<dlgExtraInfo2>(m_context, this); }},
        {ui->CmdExtraDocData, [this] { return std::make_unique<FormExtraDocData>(m_context, this); }},
        {ui->CmdSettings, [this] { return std::make_unique<FormOptions>(m_context, this); }},
        {ui->CmdTaxes, [this] { return std::make_unique<FormTaxes>(m_context, this); }},
        {ui->CmdPaymentMeans, [this] { return std::make_unique<dlgPaymentMeans>(m_context, this); }},
        {ui->CmdReports,
         [this] {
             return std::make_unique<FormReports>(m_context, bSessionOpen, ui->TxtSessClerkID->text(), this);
         }},
        {ui->CmdEKLZ, [this] { return std::make_unique<dlgEKLZ>(m_context, this); }},
        {ui->CmdLineDisplay, [this] { return std::make_unique<dlgLineDisplay>(m_context, this); }},
        {ui->CmdPrintDocumentCopyMode,
         [this] { return std::make_unique<dlgPrintDocumentMode>(m_context, ui->TxtClerkID->text(), this); }},
    };
    for (const auto &[button, make] : opens)
        m_run.bind(button, [make] {
            const std::unique_ptr<QDialog> window = make();
            ChildWindow::open(*window);
        });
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
    // The program is ending; the result is of no use to anyone. No event is handled meanwhile: the
    // window may be on its way out.
    const CallWaiter::Blocking blocking;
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

    // A document left open (by a window closed with its close box, or a program that ended) is shown
    // with the way out of it.
    checkOpenDocument();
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
    FieldReader in(m_run);
    const qint32 number = in.whole32(ui->TxtSessPosIS, u"N кассы"_s);
    if (!in.ok())
        return;
    const int r =
        m_run.command(u"Открытие смены..."_s, u"StartSession"_s, ui->TxtSessClerkID->text(), number);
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
    m_run.commandsInTurn(u"Открытие ящика..."_s,
                         {{u"SetClerk"_s, {ui->TxtSessClerkID->text()}}, {u"OpenDrawer"_s, {}}});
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
    ChildWindow::open(dlg);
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
    FieldReader in(m_run);
    const qint16 section = in.whole16(ui->TxtSection, u"N Отдела"_s);
    if (!in.ok())
        return;
    m_nSection = section;

    sendExtraDocData();

    const int r =
        m_run.command(u"Открытие документа..."_s, u"StartDocument"_s, qint32(kind), m_nSection, order, clerk);
    if (r == 0)
        openDocumentWindow(kind);
}

void MainForm::sendExtraDocData()
{
    // The registrar's version is read again for each document, not taken from the load.
    const ModelVersion version = ModelVersion::readMajorOnly(m_run.driver());
    if (!version.hasExtraDocData())
        return;
    // A failure of the extra data does not stop the opening, whether the driver reports it with a result
    // code or fails the call.
    const QString progress = u"Дополнительные данные документа..."_s;
    const DocumentDataStore &data = m_context.documentData;
    m_run.run([&] {
        if (version.hasExtraDocData2())
            m_run.command(progress, u"SetExtraDocData2"_s, data.m_sValDesc42, data.m_sValDesc81,
                          data.m_sValDesc82, data.m_sValDesc80);
        else
            m_run.command(progress, u"SetExtraDocData"_s, data.m_lValDesc42, data.m_lValDesc81,
                          data.m_lValDesc82, data.m_sValDesc80);
    });
}

void MainForm::openDocumentWindow(int kind, bool resumed)
{
    // Each window opens over this one; when it closes the command ends.
    std::unique_ptr<QDialog> window;
    switch (kind) {
    case 1:
        window = std::make_unique<FormSale>(m_context, m_nSection, this);
        break;
    case 2: {
        auto annulment = std::make_unique<FormVoidItem>(m_context, this);
        if (resumed)
            annulment->resumeDocument();
        window = std::move(annulment);
        break;
    }
    case 3:
    case 7: {
        auto text = std::make_unique<FormTextDoc>(m_context, this);
        text->m_DocumentType = kind;
        window = std::move(text);
        break;
    }
    case 4:
    case 5:
    case 6: {
        auto pay = std::make_unique<FormPay>(m_context, this);
        pay->setWindowTitle(paymentTitle(kind));
        if (resumed)
            pay->resumeDocument();
        window = std::move(pay);
        break;
    }
    case 8:
        window = std::make_unique<FormPurchase>(m_context, m_nSection, this);
        break;
    case 9: {
        auto purchaseReturn = std::make_unique<FormVoidPurchase>(m_context, m_nSection, this);
        if (resumed)
            purchaseReturn->resumeDocument();
        window = std::move(purchaseReturn);
        break;
    }
    default:
        break;
    }
    if (window)
        ChildWindow::open(*window);
    checkOpenDocument();
}

void MainForm::checkOpenDocument()
{
    int kind = 0;
    m_run.run([&] {
        Driver &d = m_run.driver();
        if (DriverValue::whole32(d.deviceInfo(DeviceInfo::DocumentOpen)) != 0)
            kind = std::max(-1, DriverValue::whole32(d.docInfo(DocInfo::DocumentType)));
    });
    m_openDocumentKind = kind;
    showOpenDocumentNotice(kind != 0);
    // A new document cannot be opened over the open one: it is continued or cancelled from the notice.
    ui->CmdOpenDoc->setEnabled(kind == 0 && bSessionOpen);
    if (kind == 0)
        return;
    // The notice may wrap, but never inside the kind's name.
    QString caption = kind > 0 ? kindCaption(kind) : u"вид неизвестен"_s;
    caption.replace(u' ', QChar::Nbsp);
    ui->lblOpenDocument->setText(u"В регистраторе открыт документ: "_s + caption);
    // Only a kind this program has a window for can be continued; any open document can be cancelled.
    ui->CmdResumeDocument->setEnabled(kind >= 1 && kind <= kDocumentKindCount);
}

void MainForm::showOpenDocumentNotice(bool show)
{
    if (show == ui->FrameOpenDocument->isVisibleTo(this))
        return;
    if (show) {
        m_heightWithoutNotice = height();
        ui->FrameOpenDocument->setVisible(true);
        if (QLayout *l = layout())
            l->activate(); // the window grows for the notice now
        // Grown, it still stands wholly on its screen.
        if (isVisible())
            WindowPlacement::keepOnScreen(this);
        m_heightWithNotice = height();
        return;
    }
    ui->FrameOpenDocument->setVisible(false);
    // The layouts from the notice's up take its going now, so the window's minimum no longer counts it.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_heightWithNotice > m_heightWithoutNotice && height() == m_heightWithNotice)
        resize(width(), std::max(m_heightWithoutNotice, minimumSizeHint().height()));
}

void MainForm::resumeOpenDocument()
{
    // The department the document was opened with is not known after a restart: the field's number
    // stands in for it until a document is opened here.
    if (m_nSection == 0)
        m_nSection = NumberConversions::wholeNumber16(ui->TxtSection->text()).value_or(0);
    openDocumentWindow(m_openDocumentKind, true);
}

void MainForm::cancelOpenDocument()
{
    const auto answer = Prompts::instance().question(
        this, u"Отменить документ"_s,
        u"Отменить документ, открытый в регистраторе (%1)? Все, что в нем зарегистрировано, будет аннулировано."_s
            .arg(m_openDocumentKind > 0 ? kindCaption(m_openDocumentKind) : u"вид неизвестен"_s),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_run.command(u"Отмена документа..."_s, u"CancelDocument"_s);
    checkOpenDocument();
}
