#include "StartForm.h"

#include "CallLogWindow.h"
#include "Controls.h"
#include "DefaultLogPaths.h"
#include "Driver.h"
#include "ExchangeSpeeds.h"
#include "FieldReader.h"
#include "FirstShow.h"
#include "Form.h"
#include "MainForm.h"
#include "Prompts.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_StartForm.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// Result of InitDevice when the open shift has lasted longer than the device allows.
constexpr int ShiftDurationExceeded = 20;

} // namespace

StartForm::StartForm(DriverFactory factory, QWidget *parent)
    : QWidget(parent), quitProgram([](int exitCode) { QCoreApplication::exit(exitCode); }),
      ui(setUpForm<Ui::StartForm>(this)), m_run(ui->StatusText, nullptr), m_factory(std::move(factory))
{
    WindowPlacement::placeOnFirstShow(this);
    setAttribute(Qt::WA_DeleteOnClose);

    // Values known only when the program runs: the configured password, the user's log folder.
    ui->TxtPasswrd->setText(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    ui->TxtHLLog->setText(DefaultLogPaths::highLevel());
    ui->TxtLLLog->setText(DefaultLogPaths::lowLevel());

    // The speed list: each entry carries its position, the value sent to the device.
    const QStringList speeds = ExchangeSpeeds::all();
    for (int i = 0; i < speeds.size(); ++i)
        ui->cbBaudRate->addItem(speeds.at(i), i);
    ui->cbBaudRate->setCurrentIndex(1);
    // A drop-down list's entries open in a window of their own; screen readers name it as the list.
    ui->cbBaudRate->view()->setAccessibleName(ui->lblBaudRate->text());
    ui->cbLanguages->view()->setAccessibleName(ui->lblLanguages->text());

    // Wide enough for a path; the browse buttons as narrow as their "...".
    for (QLineEdit *e : {ui->TxtHLLog, ui->TxtLLLog})
        Controls::fitDigits(e, 40);
    for (QPushButton *b : {ui->CmdHLLog, ui->CmdLLLog})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(u"..."_s) + 24);

    m_run.bind(ui->InitCommand, [this] {
        if (m_run.hasDriver())
            initialise();
    });
    connect(ui->CmdHLLog, &QPushButton::clicked, this,
            [this] { browseLog(ui->TxtHLLog, u"High level log file"_s); });
    connect(ui->CmdLLLog, &QPushButton::clicked, this,
            [this] { browseLog(ui->TxtLLLog, u"Low level log file"_s); });
    connect(ui->CmdCallLog, &QPushButton::clicked, this, [] { CallLogWindow::showProgramJournal(); });
    m_run.onFirstShow(this, [this] { load(); });
}

StartForm::~StartForm() = default;

void StartForm::keyPressEvent(QKeyEvent *event)
{
    // InitCommand is the window's default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->InitCommand->isEnabled()) {
        ui->InitCommand->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StartForm::load()
{
    ui->cbBaudRate->setCurrentIndex(1);
    DefaultLogPaths::ensureStateDirectory();

    std::shared_ptr<Driver> driver;
    const bool created = m_run.run([&] {
        driver = m_factory();
        if (!driver)
            throw DriverError(u"драйвер не создан"_s);
    });
    if (!created) {
        ui->InitCommand->setEnabled(false);
        emit loaded();
        return;
    }
    m_run.setDriver(std::move(driver));
    fillLanguages();
    emit loaded();
}

void StartForm::fillLanguages()
{
    Driver &d = m_run.driver();
    int selected = -1;
    // Whatever was read is kept, with the flagged entry selected, even when a call fails half-way.
    auto select = qScopeGuard([&] { ui->cbLanguages->setCurrentIndex(selected); });
    const int count = d.value(u"GetLanguagesCount"_s).toInt();
    for (int i = 1; i <= count; ++i) {
        // index; out: name, a second text, identifier, default flag
        QVariantList args{QVariant::fromValue(qint32(i)), QString(), QString(),
                          QVariant::fromValue(qint32(0)), QVariant::fromValue(qint32(0))};
        d.dynamicCall(u"GetLanguage"_s, args);
        ui->cbLanguages->addItem(args.value(1).toString(), args.value(3).toInt());
        if (args.value(4).toInt() == 1)
            selected = i - 1; // a later flagged entry wins
    }
}

void StartForm::initialise()
{
    // Text that does not convert never reaches the driver: check the fields before the first call.
    const QString password = ui->TxtPasswrd->text();
    FieldReader in(m_run);
    const qint32 port = in.whole32(ui->TxtComPort, u"COM - порт"_s);
    if (!in.ok())
        return;
    const int speed = ui->cbBaudRate->currentIndex();
    if (speed < 0) {
        m_run.show(u"Ошибка: не выбрана скорость обмена."_s);
        return;
    }

    // This window shows the driver's texts without the "Статус: " prefix.
    Driver &d = m_run.driver();
    m_run.show(u"Инициализация..."_s);

    int r = d.call(u"SetPassword"_s, password);
    if (r != 0) {
        m_run.showComment(r);
        return;
    }

    r = d.call(u"SetStartupOpt"_s, StartupOption::ComPort, port);
    if (r != 0) {
        m_run.showComment(r);
        return;
    }

    if (ui->cbLanguages->currentIndex() >= 0) {
        r = d.call(u"SetLanguage"_s, qint32(ui->cbLanguages->currentData().toInt()));
        if (r != 0) {
            m_run.showComment(r);
            return;
        }
    }

    d.call(u"SetStartupOpt"_s, StartupOption::BaudRate, qint32(ui->cbBaudRate->itemData(speed).toInt()));

    if (ui->CheckEnableLog->isChecked()) {
        d.call(u"SetLogOpt"_s, qint32(1), qint32(1));
        d.call(u"SetLogOpt"_s, qint32(3), qint32(100000));
        d.call(u"SetLogOpt"_s, qint32(2), qint32(10000000));
        const std::pair<qint32, QLineEdit *> logs[] = {{LogFile::LowLevel, ui->TxtLLLog},
                                                       {LogFile::HighLevel, ui->TxtHLLog}};
        for (const auto &[kind, field] : logs) {
            r = d.call(u"SetLogFile"_s, kind, field->text());
            if (r != 0) {
                m_run.show(u"Ошибка при задании log-файла: "_s + d.errorComment(r));
                return;
            }
        }
    }

    m_bCashPay = false;
    if (ui->CheckCash->isChecked()) {
        d.call(u"SetStartupOpt"_s, StartupOption::PaymentCaching, qint32(1));
        m_bCashPay = true;
    }

    r = m_run.commandComment(QString(), u"InitDevice"_s);
    if (r == ShiftDurationExceeded) {
        closeShiftAndStop();
    } else if (r == 0) {
        showMainWindow();
    } else {
        // The status line already holds the driver's text for r; add the extended error.
        const qint32 code2 = d.value(u"GetErrorCode2"_s).toInt();
        ui->ExtendedErrorText->setText(d.value(u"GetErrorComment2"_s, code2).toString());
        ui->ExtendedErrorText->setCursorPosition(0);
    }
}

void StartForm::closeShiftAndStop()
{
    Prompts &prompts = Prompts::instance();
    const auto answer =
        prompts.question(this, u"Информация"_s, u"Превышена продолжительность смены. Закрыть смену?"_s,
                         QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        prompts.information(this, Prompts::programTitle(),
                            u"Необходимо закрыть смену для продолжения работы. Приложение будет закрыто."_s);
        quitProgram(0);
        close();
        return;
    }

    Driver &d = m_run.driver();
    const int r2 = d.call(u"EndSession"_s);
    const QString comment = d.errorComment(r2);
    m_run.show(comment);
    if (r2 != 0) {
        prompts.critical(this, Prompts::programTitle(),
                         u"Ошибка при закрытии смены: "_s + comment +
                             u". Возможно, требуется ручное вмешательство в работу устройства. "
                             u"Приложение будет закрыто."_s);
        quitProgram(1);
        close();
        return;
    }
    prompts.information(this, Prompts::programTitle(),
                        u"Смена закрыта. Необходимо заново подать команду инициализации устройства."_s);
}

void StartForm::showMainWindow()
{
    auto *mainForm = new MainForm(m_run.GetTarvik(), m_bCashPay);
    mainForm->setAttribute(Qt::WA_DeleteOnClose);
    // This window takes nothing more while the main window loads (its loading may wait for the registrar).
    setEnabled(false);
    showThenLoad(mainForm);
    emit mainWindowShown(mainForm);
    close();
}

void StartForm::browseLog(QLineEdit *target, const QString &title)
{
    Prompts::FileDialog dialog;
    dialog.title = title;
    dialog.directory = u"."_s;
    dialog.filter = u"Log Files(*.log)|*.log|All Files (*.*)|*.*"_s;
    dialog.defaultSuffix = u"log"_s;
    dialog.mustExist = true;
    const QString path = Prompts::instance().openFileName(this, dialog);
    if (!path.isEmpty())
        target->setText(path);
}
