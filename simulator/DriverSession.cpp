/*
 * Implements the driver's own operations: language and error texts, password, start-up, log and
 * driver options, and connecting to and disconnecting from the device. The setters, InitDevice and
 * DeinitDevice run their work inside m_frame.run under an operation name with {.device = false},
 * and return an int result code, with failures built by fail(). The constructor attaches the
 * driver state to the frame and applies the log settings to the shared DriverLog. initDevice opens
 * the store, checks speed and password, changes the stored values in one transaction, mends the
 * tape and prints. commands() gives the rows of name, argument letters and handler that
 * DriverDispatcher looks up.
 */
#include "DriverSession.h"

#include "TarvikDevice.h"

#include "TapeKeeper.h"

using namespace Qt::StringLiterals;

// The driver state is attached to the frame before any operation can run through it.
DriverSession::DriverSession(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame)
{
    m_frame.attachDriver(m_driverState);
    DriverLog &log = m_state.log();
    log.setEnabled(settings().enableLog);
    log.setMaxSize(settings().logFileSize);
    log.setCutSize(settings().logFileSizeDelta);
    // An empty name leaves that log without a path, so DriverLog::write writes nothing to it. A
    // name that setFile refuses also leaves the path unset, and its return value is not checked
    // here.
    if (!settings().hlLogFileName.isEmpty())
        log.setFile(DriverLog::HighLevel, settings().hlLogFileName);
    if (!settings().llLogFileName.isEmpty())
        log.setFile(DriverLog::LowLevel, settings().llLogFileName);
}

// ---------------------------------------------------------------------------------------------------
// Languages and texts

bool DriverSession::language(int index, QString *name, QString *second, int *id, int *isDefault) const
{
    // There are only two languages: index 1 is Russian and 2 is English. Any other index returns
    // false with the outputs untouched, and the GetLanguage row turns that into BadParameter.
    if (index < 1 || index > 2)
        return false;
    const bool russian = index == 1;
    *name = russian ? QStringLiteral("Русский") : QStringLiteral("English");
    *second = russian ? QStringLiteral("ru") : QStringLiteral("en");
    *id = russian ? ResultCode::Russian : ResultCode::English;
    *isDefault = (*id == m_driverState.language()) ? 1 : 0;
    return true;
}

int DriverSession::setLanguage(int id)
{
    return m_frame.run("SetLanguage", {.device = false}, [&] {
        // Only the two language codes are accepted. The rejected id goes into the failure text.
        if (id != ResultCode::Russian && id != ResultCode::English)
            return fail(ResultCode::UnknownLanguage, QString::number(id));
        m_driverState.m_language = static_cast<ResultCode::Language>(id);
        return int(ResultCode::Ok);
    });
}

QString DriverSession::errorComment(int code) const
{
    return ResultCode::text(code, m_driverState.language());
}

QString DriverSession::errorComment2(int code) const
{
    // Code 0 always gets the stock text, so a stored text from an earlier failure never shows for
    // success.
    if (code == 0)
        return ResultCode::text(0, m_driverState.language());
    // The detailed text of the last failure is preferred when the code asked about is that
    // failure's code.
    if (code == m_driverState.lastErrorCode() && !m_driverState.lastErrorText().isEmpty())
        return m_driverState.lastErrorText();
    // A code ending in 01 whose hundreds part is a known code gets the text of that part. For
    // example, 4501 gets the text of 45 when 45 is known.
    if (code % 100 == 1 && ResultCode::isKnown(code / 100))
        return ResultCode::text(code / 100, m_driverState.language());
    return ResultCode::text(code, m_driverState.language());
}

// ---------------------------------------------------------------------------------------------------
// Connection, logging, driver options

int DriverSession::setPassword(const QString &password)
{
    return m_frame.run("SetPassword", {.device = false}, [&] {
        // The limit counts UTF-16 code units. The stored password is only compared with the
        // settings in initDevice.
        if (password.size() > 16)
            return fail(ResultCode::BadParameter,
                        tr(u"пароль длиннее 16 символов", u"password longer than 16 characters"));
        m_password = password;
        return int(ResultCode::Ok);
    });
}

int DriverSession::setStartupOpt(int option, int value)
{
    return m_frame.run("SetStartupOpt", {.device = false}, [&] {
        // Option 1 is the port (1..255), 101 the exchange speed (0..9), and 2 payment caching (0
        // or 1).
        switch (option) {
        case 1:
            if (value < 1 || value > 255)
                return fail(ResultCode::BadParameter, tr(u"номер порта 1..255", u"port number 1..255"));
            m_port = value;
            return int(ResultCode::Ok);
        case 101:
            if (value < 0 || value > 9)
                return fail(ResultCode::BadParameter, tr(u"скорость обмена 0..9", u"exchange speed 0..9"));
            m_driverState.setSpeed(value);
            return int(ResultCode::Ok);
        case 2:
            if (value != 0 && value != 1)
                return fail(ResultCode::BadParameter);
            // Caching can be switched off only while no open document holds cached payments.
            // Switching it on is never refused.
            if (m_document.isOpen() && !m_driverState.cachedPayments().empty() && value == 0)
                return fail(ResultCode::PaymentStarted);
            m_driverState.m_cachePayments = value == 1;
            return int(ResultCode::Ok);
        default:
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестный параметр запуска ", u"unknown start-up option ") +
                            QString::number(option));
        }
    });
}

int DriverSession::setLogOpt(int parameter, int value)
{
    return m_frame.run("SetLogOpt", {.device = false}, [&] {
        DriverLog &log = m_state.log();
        switch (parameter) {
        // Parameter 1 switches logging, 2 sets the size limit (> 0), and 3 sets the cut size (>=
        // 0). The DriverLog setters would silently keep the old value for the rejected values, so
        // they are rejected here with BadParameter.
        case 1:
            log.setEnabled(value != 0);
            return int(ResultCode::Ok);
        case 2:
            if (value <= 0)
                return fail(ResultCode::BadParameter);
            log.setMaxSize(value);
            return int(ResultCode::Ok);
        case 3:
            if (value < 0)
                return fail(ResultCode::BadParameter);
            log.setCutSize(value);
            return int(ResultCode::Ok);
        default:
            return fail(ResultCode::BadParameter);
        }
    });
}

int DriverSession::setLogFile(int kind, const QString &path)
{
    return m_frame.run("SetLogFile", {.device = false}, [&] {
        // Only 1 and 2 are valid DriverLog::Kind values, which makes the cast below sound.
        if (kind != DriverLog::LowLevel && kind != DriverLog::HighLevel)
            return fail(ResultCode::BadParameter, tr(u"вид лога 1 или 2", u"log kind 1 or 2"));
        // The failure text joins the given path with DriverLog's own reason, e.g. a folder that
        // does not exist.
        if (!m_state.log().setFile(static_cast<DriverLog::Kind>(kind), path))
            return fail(ResultCode::LogFileError, path + QStringLiteral(": ") + m_state.log().errorString());
        return int(ResultCode::Ok);
    });
}

int DriverSession::setDriverOpt(int option, int value)
{
    return m_frame.run("SetDriverOpt", {.device = false}, [&] {
        // hi is the largest value allowed: option 11 takes 0..2, and options 13 to 16 take 0 or 1.
        int hi = 1;
        switch (option) {
        case 11:
            hi = 2;
            break;
        case 13:
        case 14:
        case 15:
        case 16:
            break;
        default:
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестная опция драйвера ", u"unknown driver option ") +
                            QString::number(option));
        }
        if (value < 0 || value > hi)
            return fail(ResultCode::BadParameter);
        // The value is stored under its option number, and getDriverOpt reads it back.
        m_driverState.m_options[option] = value;
        return int(ResultCode::Ok);
    });
}

int DriverSession::getDriverOpt(int option) const
{
    return m_driverState.driverOption(option);
}

void DriverSession::logCall(const QString &operation, const QString &arguments, const QString &result)
{
    DriverLog &log = m_state.log();
    // A disabled log skips building the texts as well as writing them.
    if (!log.isEnabled())
        return;
    log.write(DriverLog::HighLevel, operation + u'(' + arguments + u") = "_s + result);
    // The exchange with the device: a framed request and its answer, as the serial line carries them.
    const QByteArray request = (operation + u' ' + arguments).toUtf8();
    quint8 sum = 0;
    for (char c : request)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    const QString port = QString::number(m_port);
    // Both lines go through the span overload, so they share one timestamp and one write.
    log.write(DriverLog::LowLevel,
              {u"COM"_s + port + u" -> STX "_s + QString::number(m_driverState.speed()) + u" LEN "_s +
                   QString::number(request.size()) + u' ' + QString::fromLatin1(request.toHex(' ')) +
                   u" CRC "_s + QString::number(sum, 16).rightJustified(2, u'0'),
               u"COM"_s + port + u" <- ACK "_s + result});
}

// ---------------------------------------------------------------------------------------------------
// Connecting to the device

int DriverSession::initDevice()
{
    return m_frame.run("InitDevice", {.device = false}, [&] {
        DeviceStore &store = m_state.store();
        PaperTape &tape = m_state.tape();
        // An open store is closed and the state forgotten first, so a repeated InitDevice starts
        // from the data folder again.
        if (store.isOpen()) {
            m_state.closeDevice();
            m_state.forget();
        }
        // A registry file that does not parse would make the device another one (its data folder, serial
        // number and faults are there): the device does not start.
        const QString broken = m_frame.reloadSettings();
        if (!broken.isEmpty())
            return fail(ResultCode::NoLink, broken);
        if (settings().faultNoLink)
            return fail(ResultCode::NoLink, tr(u"устройство не отвечает", u"the device does not answer"));
        // The port chosen with SetStartupOpt must match the configured one, otherwise the failure
        // names that COM port.
        if (m_port != settings().port)
            return fail(ResultCode::PortUnavailable, QStringLiteral("COM%1").arg(m_port));
        const QString dir = settings().effectiveDataDirectory();
        // Only synchronous == 1 selects Normal durability. Any other value selects Full.
        const auto durability =
            settings().synchronous == 1 ? DeviceStore::Durability::Normal : DeviceStore::Durability::Full;
        switch (store.open(dir, durability)) {
        case DeviceStore::Busy:
            return fail(ResultCode::DeviceBusy, dir);
        case DeviceStore::Failed:
            return fail(ResultCode::StorageError, store.errorString());
        case DeviceStore::Opened:
            break;
        }
        // The tape file lives in the device's data folder, so it follows a change of folder in the
        // settings.
        tape.setFile(dir + QStringLiteral("/tape.txt"));
        m_state.loadState();
        m_driverState.setDocumentFromEarlierSession(m_document.isOpen());
        // The device's speed comes from its stored values, falling back to the settings. A
        // mismatch with the driver's speed closes the store before failing.
        const int deviceSpeed = static_cast<int>(m_values.get(Key::deviceSpeed, settings().speed));
        if (m_driverState.speed() != deviceSpeed) {
            store.close();
            return fail(ResultCode::NoLinkAtSpeed);
        }
        if (m_password != settings().password) {
            store.close();
            return fail(ResultCode::WrongPassword);
        }
        // From here, each failure ends the value changes, discards pending tape lines and closes
        // the store without committing.
        if (!store.begin()) {
            store.close();
            return fail(ResultCode::StorageError, store.errorString());
        }
        m_values.beginChanges();
        // A missing creation time marks a new device: the creation and activation times are set,
        // and the activation slip is queued for printing in the same transaction.
        if (!m_values.contains(Key::created)) {
            m_values.set(Key::created, m_clock.nowText());
            m_values.set(Key::eklzActivated, m_clock.nowText());
            tape.print(PaperTape::rule(u'='));
            tape.print(PaperTape::centred(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")));
            tape.print(PaperTape::twoColumns(QStringLiteral("ЗАВ. N"), settings().serialNumber));
            tape.print(PaperTape::twoColumns(QStringLiteral("РЕГ. N"), settings().registrationNumber));
            tape.print(PaperTape::twoColumns(QStringLiteral("ИНН"), settings().taxNumber));
            tape.print(PaperTape::dateTimeLine(m_clock.now()));
            tape.print(PaperTape::rule(u'='));
        }
        // The tape as the device accepted it: mended from the printed lines the device stores (after an
        // unclean end from where it was last synced, its end after a clean one); the activation of a new
        // device prints.
        TapeKeeper keeper(m_state);
        // When the tape check succeeds, the result is that of printing the pending lines. When it
        // fails, it is a PrinterError that names the tape file and the keeper's reason.
        int printed = keeper.check(store.checkedAtOpen())
                          ? m_frame.printPending()
                          : fail(ResultCode::PrinterError, tr(u"лента ", u"the tape ") + tape.file() +
                                                               QStringLiteral(": ") + keeper.errorString());
        if (printed != ResultCode::Ok) {
            tape.discard();
            m_values.endChanges();
            store.close();
            return printed;
        }
        // The commit is skipped when storing the values failed. endChanges runs in both cases.
        bool ok = m_values.storeChanges();
        ok = ok && store.commit();
        m_values.endChanges();
        if (!ok) {
            // The error text is taken while the store is still open.
            const QString why = store.errorString();
            tape.discard();
            store.close();
            return fail(ResultCode::StorageError, why);
        }
        // The pending tape lines are made final only after the commit succeeded.
        m_frame.printCommitted();
        // An overdue business day is reported as SessionTooLong, with the time the shift opened.
        // The device stays open and the changes stay committed.
        if (m_clock.businessDayOverdue())
            return fail(ResultCode::SessionTooLong, tr(u"смена открыта ", u"shift opened ") +
                                                        DeviceClock::parseTime(m_values.get(Key::dayStart))
                                                            .toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        return int(ResultCode::Ok);
    });
}

int DriverSession::deinitDevice()
{
    return m_frame.run("DeinitDevice", {.device = false}, [&] {
        m_state.closeDevice();
        m_state.forget();
        // Cached payments and the report data are dropped along with the device state, so a later
        // InitDevice starts without them.
        m_driverState.clearCachedPayments();
        m_driverState.clearEklzReport();
        return int(ResultCode::Ok);
    });
}

DriverCommands DriverSession::commands()
{
    // Each row holds an operation name, one argument letter per argument as
    // DriverDispatcher::signature describes, and a handler. The array is static, so the returned
    // rows outlive the call.
    static const DriverCommand rows[] = {
        {"GetLanguagesCount", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.driver().languagesCount()); }},
        {"GetLanguage", "ioooo",
         [](TarvikDevice &d, DriverArgs &a) {
             QString name, second;
             int id = 0, isDefault = 0;
             if (!d.driver().language(a.n(0), &name, &second, &id, &isDefault))
                 return resultCode(ResultCode::BadParameter);
             a.raw[1] = name;
             a.raw[2] = second;
             a.raw[3] = id;
             a.raw[4] = isDefault;
             return resultCode(ResultCode::Ok);
         }},
        {"SetLanguage", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setLanguage(a.n(0))); }},
        {"GetErrorComment", "i",
         [](TarvikDevice &d, DriverArgs &a) { return QVariant(d.driver().errorComment(a.n(0))); }},
        {"GetErrorCode2", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.driver().errorCode2()); }},
        {"GetErrorComment2", "i",
         [](TarvikDevice &d, DriverArgs &a) { return QVariant(d.driver().errorComment2(a.n(0))); }},
        {"SetPassword", "s",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setPassword(a.s(0))); }},
        {"SetStartupOpt", "ii",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setStartupOpt(a.n(0), a.n(1))); }},
        {"SetLogOpt", "ii",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setLogOpt(a.n(0), a.n(1))); }},
        {"SetLogFile", "is",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setLogFile(a.n(0), a.s(1))); }},
        {"InitDevice", "", [](TarvikDevice &d, DriverArgs &) { return resultCode(d.driver().initDevice()); }},
        {"DeinitDevice", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.driver().deinitDevice()); }},
        {"SetDriverOpt", "ii",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().setDriverOpt(a.n(0), a.n(1))); }},
        {"GetDriverOpt", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.driver().getDriverOpt(a.n(0))); }},
    };
    // The returned DriverCommands refers to the static array above.
    return rows;
}
