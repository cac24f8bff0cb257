#include "StartForm.h"

#include "DefaultLogPaths.h"
#include "Driver.h"
#include "FieldLabel.h"
#include "MainForm.h"
#include "NumberConversions.h"
#include "Prompts.h"
#include "StatusLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Result of InitDevice when the open shift has lasted longer than the device allows.
constexpr int ShiftDurationExceeded = 20;

} // namespace

StartForm::StartForm(DriverFactory factory, QWidget *parent)
    : QWidget(parent), quitProgram([](int exitCode) { QCoreApplication::exit(exitCode); }),
      m_factory(std::move(factory))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Инициализация"_s);

    InitCommand = new QPushButton(u"Инициализация устройства Tarvik"_s, this);
    InitCommand->setObjectName(u"InitCommand"_s);
    InitCommand->setDefault(true);

    TxtComPort = new QLineEdit(u"1"_s, this);
    TxtComPort->setObjectName(u"TxtComPort"_s);

    TxtPasswrd = new QLineEdit(QStringLiteral(TARVIK_DEFAULT_PASSWORD), this);
    TxtPasswrd->setObjectName(u"TxtPasswrd"_s);
    TxtPasswrd->setEchoMode(QLineEdit::Password);

    cbBaudRate = new QComboBox(this);
    cbBaudRate->setObjectName(u"cbBaudRate"_s);
    const QStringList speeds{u"4800"_s,  u"9600"_s,   u"19200"_s, u"38400"_s, u"57600"_s,
                             u"76800"_s, u"115200"_s, u"0.25M"_s, u"0.5M"_s,  u"1M"_s};
    for (int i = 0; i < speeds.size(); ++i)
        cbBaudRate->addItem(speeds.at(i), i);
    cbBaudRate->setCurrentIndex(1);

    CheckCash = new QCheckBox(u"Кэшировать операции оплаты"_s, this);
    CheckCash->setObjectName(u"CheckCash"_s);

    cbLanguages = new QComboBox(this);
    cbLanguages->setObjectName(u"cbLanguages"_s);
    cbLanguages->setEditable(false);
    cbLanguages->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    CheckEnableLog = new QCheckBox(u"Вести лог"_s, this);
    CheckEnableLog->setObjectName(u"CheckEnableLog"_s);
    CheckEnableLog->setChecked(true);

    TxtHLLog = new QLineEdit(DefaultLogPaths::highLevel(), this);
    TxtHLLog->setObjectName(u"TxtHLLog"_s);
    CmdHLLog = new QPushButton(u"..."_s, this);
    CmdHLLog->setObjectName(u"CmdHLLog"_s);
    TxtLLLog = new QLineEdit(DefaultLogPaths::lowLevel(), this);
    TxtLLLog->setObjectName(u"TxtLLLog"_s);
    CmdLLLog = new QPushButton(u"..."_s, this);
    CmdLLLog->setObjectName(u"CmdLLLog"_s);
    for (QPushButton *b : {CmdHLLog, CmdLLLog}) {
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(u"..."_s) + 24);
    }
    for (QLineEdit *e : {TxtHLLog, TxtLLLog})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    StatusText = new QLineEdit(this);
    StatusText->setObjectName(u"StatusText"_s);
    StatusText->setReadOnly(true);
    // A long message (a driver's reason, a path) can be read in full from the tooltip.
    connect(StatusText, &QLineEdit::textChanged, StatusText, &QLineEdit::setToolTip);
    ExtendedErrorText = new QLineEdit(this);
    ExtendedErrorText->setObjectName(u"ExtendedErrorText"_s);
    ExtendedErrorText->setReadOnly(true);

    // Connection settings.
    auto *connection = new QGroupBox(u"Подключение"_s, this);
    auto *cg = new QGridLayout(connection);
    cg->addWidget(labelFor(u"COM - порт"_s, TxtComPort, connection), 0, 0);
    cg->addWidget(TxtComPort, 0, 1);
    cg->addWidget(labelFor(u"Скорость обмена"_s, cbBaudRate, connection), 1, 0);
    cg->addWidget(cbBaudRate, 1, 1);
    cg->addWidget(labelFor(u"Пароль"_s, TxtPasswrd, connection), 2, 0);
    cg->addWidget(TxtPasswrd, 2, 1);
    cg->addWidget(labelFor(u"Язык сообщений"_s, cbLanguages, connection), 3, 0);
    cg->addWidget(cbLanguages, 3, 1);
    cg->addWidget(CheckCash, 4, 0, 1, 2);
    cg->setColumnStretch(1, 1);

    // The driver's log files.
    auto *logging = new QGroupBox(u"Лог драйвера"_s, this);
    auto *lg = new QGridLayout(logging);
    lg->addWidget(CheckEnableLog, 0, 0, 1, 3);
    lg->addWidget(labelFor(u"Лог-файл ошибок высокого уровня"_s, TxtHLLog, logging), 1, 0);
    lg->addWidget(TxtHLLog, 1, 1);
    lg->addWidget(CmdHLLog, 1, 2);
    lg->addWidget(labelFor(u"Лог-файл низкого уровня"_s, TxtLLLog, logging), 2, 0);
    lg->addWidget(TxtLLLog, 2, 1);
    lg->addWidget(CmdLLLog, 2, 2);
    lg->setColumnStretch(1, 1);

    auto *command = new QHBoxLayout;
    command->addStretch();
    command->addWidget(InitCommand);

    auto *status = new QGridLayout;
    status->addWidget(labelFor(u"Статус"_s, StatusText, this), 0, 0);
    status->addWidget(StatusText, 0, 1);
    status->addWidget(labelFor(u"Описание"_s, ExtendedErrorText, this), 1, 0);
    status->addWidget(ExtendedErrorText, 1, 1);
    status->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(logging);
    layout->addLayout(command);
    layout->addStretch();
    layout->addLayout(status);

    connect(InitCommand, &QPushButton::clicked, this, &StartForm::onInitCommand);
    connect(CmdHLLog, &QPushButton::clicked, this, &StartForm::onCmdHLLog);
    connect(CmdLLLog, &QPushButton::clicked, this, &StartForm::onCmdLLLog);
}

StartForm::~StartForm() = default;

void StartForm::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
    QWidget::showEvent(event);
}

void StartForm::keyPressEvent(QKeyEvent *event)
{
    // InitCommand is the window's default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && InitCommand->isEnabled()) {
        InitCommand->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StartForm::setStatus(const QString &text)
{
    StatusLine::show(StatusText, text);
}

void StartForm::load()
{
    cbBaudRate->setCurrentIndex(1);
    DefaultLogPaths::ensureStateDirectory();

    try {
        m_tarvik = m_factory();
        if (!m_tarvik)
            throw DriverError(u"драйвер не создан"_s);
    } catch (const DriverError &e) {
        m_tarvik.reset();
        StatusLine::showFailure(StatusText, e.description());
    } catch (const std::exception &e) {
        m_tarvik.reset();
        StatusLine::showFailure(StatusText, QString::fromLocal8Bit(e.what()));
    }
    if (!m_tarvik) {
        InitCommand->setEnabled(false);
        return;
    }

    try {
        fillLanguages();
    } catch (const DriverError &e) {
        StatusLine::showFailure(StatusText, e.description());
    }
}

void StartForm::fillLanguages()
{
    Driver &d = *m_tarvik;
    int selected = -1;
    // Whatever was read is kept, with the flagged entry selected, even when a call fails half-way.
    auto select = qScopeGuard([&] { cbLanguages->setCurrentIndex(selected); });
    const int count = d.value(u"GetLanguagesCount"_s).toInt();
    for (int i = 1; i <= count; ++i) {
        // index; out: name, a second text, identifier, default flag
        QVariantList args{QVariant::fromValue(qint32(i)), QString(), QString(),
                          QVariant::fromValue(qint32(0)), QVariant::fromValue(qint32(0))};
        d.dynamicCall(u"GetLanguage"_s, args);
        cbLanguages->addItem(args.value(1).toString(), args.value(3).toInt());
        if (args.value(4).toInt() == 1)
            selected = i - 1; // a later flagged entry wins
    }
}

void StartForm::onInitCommand()
{
    if (!m_tarvik)
        return;
    try {
        initialise();
    } catch (const DriverError &e) {
        StatusLine::showFailure(StatusText, e.description());
    }
}

void StartForm::initialise()
{
    // Text that does not convert never reaches the driver: check the fields before the first call.
    const QString password = TxtPasswrd->text();
    const std::optional<qint32> port = NumberConversions::wholeNumber32(TxtComPort->text());
    if (!port) {
        setStatus(NumberConversions::notWholeNumber(u"COM - порт"_s));
        return;
    }
    const int speed = cbBaudRate->currentIndex();
    if (speed < 0) {
        setStatus(u"Ошибка: не выбрана скорость обмена."_s);
        return;
    }

    Driver &d = *m_tarvik;
    setStatus(u"Инициализация..."_s);

    int r = d.call(u"SetPassword"_s, password);
    if (r != 0) {
        StatusLine::show(StatusText, d.errorComment(r));
        return;
    }

    r = d.call(u"SetStartupOpt"_s, qint32(1), *port);
    if (r != 0) {
        StatusLine::show(StatusText, d.errorComment(r));
        return;
    }

    if (cbLanguages->currentIndex() >= 0) {
        r = d.call(u"SetLanguage"_s, qint32(cbLanguages->currentData().toInt()));
        if (r != 0) {
            StatusLine::show(StatusText, d.errorComment(r));
            return;
        }
    }

    d.call(u"SetStartupOpt"_s, qint32(101), qint32(cbBaudRate->itemData(speed).toInt()));

    if (CheckEnableLog->isChecked()) {
        d.call(u"SetLogOpt"_s, qint32(1), qint32(1));
        d.call(u"SetLogOpt"_s, qint32(3), qint32(100000));
        d.call(u"SetLogOpt"_s, qint32(2), qint32(10000000));
        const std::pair<qint32, QLineEdit *> logs[] = {{1, TxtLLLog}, {2, TxtHLLog}};
        for (const auto &[kind, field] : logs) {
            r = d.call(u"SetLogFile"_s, kind, field->text());
            if (r != 0) {
                setStatus(u"Ошибка при задании log-файла: "_s + d.errorComment(r));
                return;
            }
        }
    }

    m_bCashPay = false;
    if (CheckCash->isChecked()) {
        d.call(u"SetStartupOpt"_s, qint32(2), qint32(1));
        m_bCashPay = true;
    }

    r = d.call(u"InitDevice"_s);
    StatusLine::show(StatusText, d.errorComment(r));

    if (r == ShiftDurationExceeded) {
        closeShiftAndStop();
    } else if (r == 0) {
        showMainWindow();
    } else {
        // The status line already holds the driver's text for r; add the extended error.
        const qint32 code2 = d.value(u"GetErrorCode2"_s).toInt();
        ExtendedErrorText->setText(d.value(u"GetErrorComment2"_s, code2).toString());
        ExtendedErrorText->setCursorPosition(0);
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

    Driver &d = *m_tarvik;
    const int r2 = d.call(u"EndSession"_s);
    const QString comment = d.errorComment(r2);
    setStatus(comment);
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
    auto *mainForm = new MainForm(m_tarvik, m_bCashPay);
    mainForm->setAttribute(Qt::WA_DeleteOnClose);
    mainForm->show();
    emit mainWindowShown(mainForm);
    close();
}

void StartForm::onCmdHLLog()
{
    browseLog(TxtHLLog, u"High level log file"_s);
}

void StartForm::onCmdLLLog()
{
    browseLog(TxtLLLog, u"Low level log file"_s);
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
