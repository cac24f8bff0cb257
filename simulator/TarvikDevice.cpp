#include "TarvikDevice.h"

#include "BmpImage.h"
#include "TaxChain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace {
constexpr int kMaxLines = 5000;              // positions a document holds
constexpr qint64 kDocMemory = 512 * 1024;    // bytes of document memory
constexpr qint64 kMaxAmount = 99999999999LL; // kopecks
constexpr int kFiscalMemoryShifts = 2000;

bool isSumCounter(int k)
{
    if (k >= 1 && k <= 8)
        return true;
    if (k >= 23 && k <= 26)
        return true;
    switch (k) {
    case 10:
    case 12:
    case 14:
    case 16:
    case 18:
    case 20:
    case 22:
    case 28:
    case 30:
    case 32:
    case 34:
    case 36:
    case 38:
    case 40:
    case 43:
    case 45:
    case 47:
    case 48:
    case 50:
    case 52:
    case 54:
    case 56:
        return true;
    default:
        return false;
    }
}
} // namespace

TarvikDevice::TarvikDevice(const SimulatorSettings &settings, bool followRegistry)
    : m_settings(settings), m_followRegistry(followRegistry)
{
    m_registryStamp = SimulatorSettings::registryStamp();
    m_password.clear();
    m_port = 1;
    m_speed = 1;
    m_driverOptions = {{11, 1}, {13, 0}, {14, 0}, {15, 0}, {16, 0}};
    m_log.setEnabled(m_settings.enableLog);
    m_log.setMaxSize(m_settings.logFileSize);
    m_log.setCutSize(m_settings.logFileSizeDelta);
    if (!m_settings.hlLogFileName.isEmpty())
        m_log.setFile(DriverLog::HighLevel, m_settings.hlLogFileName);
    if (!m_settings.llLogFileName.isEmpty())
        m_log.setFile(DriverLog::LowLevel, m_settings.llLogFileName);
}

TarvikDevice::TarvikDevice() : TarvikDevice(SimulatorSettings::load(), true) {}

TarvikDevice::~TarvikDevice()
{
    m_store.close();
}

// ---------------------------------------------------------------------------------------------------
// Command frame

QString TarvikDevice::tr(const char16_t *ru, const char16_t *en) const
{
    return QString::fromUtf16(m_language == ResultCode::English ? en : ru);
}

int TarvikDevice::fail(int code, const QString &detail)
{
    m_extCode = code * 100 + 1;
    m_extText = ResultCode::text(code, m_language);
    if (!detail.isEmpty())
        m_extText += QStringLiteral(": ") + detail;
    return code;
}

void TarvikDevice::reloadFaults()
{
    if (!m_followRegistry)
        return;
    const QString stamp = SimulatorSettings::registryStamp();
    if (stamp == m_registryStamp)
        return;
    m_registryStamp = stamp;
    const SimulatorSettings fresh = SimulatorSettings::load();
    m_settings.faultPaperEnd = fresh.faultPaperEnd;
    m_settings.faultPaperNearEnd = fresh.faultPaperNearEnd;
    m_settings.faultPrinterError = fresh.faultPrinterError;
    m_settings.faultNoLink = fresh.faultNoLink;
    m_settings.failCommands = fresh.failCommands;
}

int TarvikDevice::printerFault()
{
    if (m_settings.faultPrinterError)
        return fail(ResultCode::PrinterError,
                    tr(u"неисправность печатающего механизма", u"print mechanism fault"));
    if (m_settings.faultPaperEnd)
        return fail(ResultCode::PaperEnd,
                    tr(u"вставьте бумагу и сбросьте ошибку", u"load paper and reset the error"));
    return ResultCode::Ok;
}

int TarvikDevice::command(const char *name, const std::function<int()> &body, bool needsDevice)
{
    const QString op = QString::fromLatin1(name);
    m_extCode = 0;
    m_extText.clear();
    if (needsDevice) {
        if (!m_store.isOpen())
            return fail(ResultCode::NotInitialised);
        reloadFaults();
        if (m_settings.faultNoLink)
            return fail(ResultCode::NoLink, tr(u"устройство не отвечает", u"the device does not answer"));
    }
    for (const QString &f : std::as_const(m_settings.failCommands)) {
        if (f.compare(op, Qt::CaseInsensitive) == 0)
            return fail(ResultCode::InjectedFault,
                        tr(u"сбой задан в настройках имитатора: ", u"fault set in the simulator settings: ") +
                            op);
    }
    if (!needsDevice)
        return body();

    m_drawerOpen = false;
    if (!m_store.begin()) {
        return fail(ResultCode::StorageError, m_store.errorString());
    }
    m_inCommand = true;
    m_undo.clear();
    m_dirty.clear();
    const size_t lines = m_lines.size();
    const size_t payments = m_payments.size();
    m_remainingUndo.clear();
    int r = body();
    if (r == ResultCode::Ok) {
        bool ok = true;
        for (const QString &key : std::as_const(m_dirty)) {
            if (!m_store.putValue(key, m_values.value(key))) {
                ok = false;
                break;
            }
        }
        if (ok)
            ok = m_store.commit();
        else
            m_store.rollback();
        if (!ok) {
            const QString why = m_store.errorString();
            m_tape.discard();
            loadState();
            r = fail(ResultCode::StorageError, why);
        } else {
            if (!m_tape.flush())
                m_log.write(DriverLog::HighLevel, QStringLiteral("tape: cannot write %1").arg(m_tape.file()));
        }
    } else {
        m_store.rollback();
        for (auto it = m_undo.cbegin(); it != m_undo.cend(); ++it) {
            if (it.value())
                m_values.insert(it.key(), *it.value());
            else
                m_values.remove(it.key());
        }
        if (m_lines.size() > lines)
            m_lines.resize(lines);
        if (m_payments.size() > payments)
            m_payments.resize(payments);
        for (auto it = m_remainingUndo.cbegin(); it != m_remainingUndo.cend(); ++it) {
            if (it.value())
                m_remaining.insert(it.key(), *it.value());
            else
                m_remaining.remove(it.key());
        }
        m_tape.discard();
        if (m_extCode == 0)
            fail(r);
        if (m_markDocError && docOpen() && m_store.begin()) {
            m_values.insert(QStringLiteral("doc.error"), QStringLiteral("1"));
            if (!m_store.putValue(QStringLiteral("doc.error"), QStringLiteral("1")) || !m_store.commit())
                m_store.rollback();
        }
    }
    m_markDocError = false;
    m_undo.clear();
    m_dirty.clear();
    m_inCommand = false;
    return r;
}

// ---------------------------------------------------------------------------------------------------
// State

qint64 TarvikDevice::num(const QString &key, qint64 fallback) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return fallback;
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    return ok ? v : fallback;
}

QString TarvikDevice::text(const QString &key, const QString &fallback) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? fallback : *it;
}

void TarvikDevice::remember(const QString &key)
{
    if (!m_undo.contains(key)) {
        auto it = m_values.constFind(key);
        m_undo.insert(key, it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    m_dirty.insert(key);
}

qint64 &TarvikDevice::remainingFor(const QString &key)
{
    if (m_inCommand && !m_remainingUndo.contains(key)) {
        auto it = m_remaining.constFind(key);
        m_remainingUndo.insert(key, it == m_remaining.constEnd() ? std::nullopt : std::optional<qint64>(*it));
    }
    return m_remaining[key];
}

void TarvikDevice::setNum(const QString &key, qint64 value)
{
    remember(key);
    m_values.insert(key, QString::number(value));
}

void TarvikDevice::setText(const QString &key, const QString &value)
{
    remember(key);
    m_values.insert(key, value);
}

void TarvikDevice::addCounter(int k, qint64 value)
{
    if (value == 0 && k != 9)
        return;
    setNum(QStringLiteral("sc.%1").arg(k), num(QStringLiteral("sc.%1").arg(k)) + value);
    setNum(QStringLiteral("tc.%1").arg(k), num(QStringLiteral("tc.%1").arg(k)) + value);
}

QDateTime TarvikDevice::now() const
{
    const QDateTime base = m_clock ? m_clock() : QDateTime::currentDateTime();
    return base.addSecs(num(QStringLiteral("clock.offset")));
}

QString TarvikDevice::nowText() const
{
    return now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

void TarvikDevice::loadState()
{
    m_values = m_store.loadValues();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    for (const Line &l : m_store.documentLines())
        applyLine(l, false);
    m_payments = m_store.documentPayments();
}

// ---------------------------------------------------------------------------------------------------
// Driver side

bool TarvikDevice::language(int index, QString *name, QString *second, int *id, int *isDefault) const
{
    if (index < 1 || index > 2)
        return false;
    const bool russian = index == 1;
    *name = russian ? QStringLiteral("Русский") : QStringLiteral("English");
    *second = russian ? QStringLiteral("ru") : QStringLiteral("en");
    *id = russian ? ResultCode::Russian : ResultCode::English;
    *isDefault = (*id == m_language) ? 1 : 0;
    return true;
}

int TarvikDevice::setLanguage(int id)
{
    return command(
        "SetLanguage",
        [&] {
            if (id != ResultCode::Russian && id != ResultCode::English)
                return fail(ResultCode::UnknownLanguage, QString::number(id));
            m_language = static_cast<ResultCode::Language>(id);
            return int(ResultCode::Ok);
        },
        false);
}

QString TarvikDevice::errorComment(int code) const
{
    return ResultCode::text(code, m_language);
}

QString TarvikDevice::errorComment2(int code) const
{
    if (code == 0)
        return ResultCode::text(0, m_language);
    if (code == m_extCode && !m_extText.isEmpty())
        return m_extText;
    if (code % 100 == 1 && ResultCode::isKnown(code / 100))
        return ResultCode::text(code / 100, m_language);
    return ResultCode::text(code, m_language);
}

int TarvikDevice::setPassword(const QString &password)
{
    return command(
        "SetPassword",
        [&] {
            if (password.size() > 16)
                return fail(ResultCode::BadParameter,
                            tr(u"пароль длиннее 16 символов", u"password longer than 16 characters"));
            m_password = password;
            return int(ResultCode::Ok);
        },
        false);
}

int TarvikDevice::setStartupOpt(int option, int value)
{
    return command(
        "SetStartupOpt",
        [&] {
            switch (option) {
            case 1:
                if (value < 1 || value > 255)
                    return fail(ResultCode::BadParameter, tr(u"номер порта 1..255", u"port number 1..255"));
                m_port = value;
                return int(ResultCode::Ok);
            case 101:
                if (value < 0 || value > 9)
                    return fail(ResultCode::BadParameter,
                                tr(u"скорость обмена 0..9", u"exchange speed 0..9"));
                m_speed = value;
                return int(ResultCode::Ok);
            case 2:
                if (value != 0 && value != 1)
                    return fail(ResultCode::BadParameter);
                if (docOpen() && !m_cache.empty() && value == 0)
                    return fail(ResultCode::PaymentStarted);
                m_cachePayments = value == 1;
                return int(ResultCode::Ok);
            default:
                return fail(ResultCode::BadParameter,
                            tr(u"неизвестный параметр запуска ", u"unknown start-up option ") +
                                QString::number(option));
            }
        },
        false);
}

int TarvikDevice::setLogOpt(int parameter, int value)
{
    return command(
        "SetLogOpt",
        [&] {
            switch (parameter) {
            case 1:
                m_log.setEnabled(value != 0);
                return int(ResultCode::Ok);
            case 2:
                if (value <= 0)
                    return fail(ResultCode::BadParameter);
                m_log.setMaxSize(value);
                return int(ResultCode::Ok);
            case 3:
                if (value < 0)
                    return fail(ResultCode::BadParameter);
                m_log.setCutSize(value);
                return int(ResultCode::Ok);
            default:
                return fail(ResultCode::BadParameter);
            }
        },
        false);
}

int TarvikDevice::setLogFile(int kind, const QString &path)
{
    return command(
        "SetLogFile",
        [&] {
            if (kind != DriverLog::LowLevel && kind != DriverLog::HighLevel)
                return fail(ResultCode::BadParameter, tr(u"вид лога 1 или 2", u"log kind 1 or 2"));
            if (!m_log.setFile(static_cast<DriverLog::Kind>(kind), path))
                return fail(ResultCode::LogFileError, path);
            return int(ResultCode::Ok);
        },
        false);
}

void TarvikDevice::logCall(const QString &operation, const QString &arguments, const QString &result)
{
    if (!m_log.isEnabled())
        return;
    m_log.write(DriverLog::HighLevel, QStringLiteral("%1(%2) = %3").arg(operation, arguments, result));
    // The exchange with the device: a framed request and its answer, as the serial line carries them.
    const QByteArray request = (operation + u' ' + arguments).toUtf8();
    quint8 sum = 0;
    for (char c : request)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    m_log.write(DriverLog::LowLevel, QStringLiteral("COM%1 -> STX %2 LEN %3 %4 CRC %5")
                                         .arg(m_port)
                                         .arg(m_speed)
                                         .arg(request.size())
                                         .arg(QString::fromLatin1(request.toHex(' ')))
                                         .arg(sum, 2, 16, QLatin1Char('0')));
    m_log.write(DriverLog::LowLevel, QStringLiteral("COM%1 <- ACK %2").arg(m_port).arg(result));
}

int TarvikDevice::initDevice()
{
    return command(
        "InitDevice",
        [&] {
            if (m_store.isOpen()) {
                m_store.close();
                m_values.clear();
                m_lines.clear();
                m_payments.clear();
                m_remaining.clear();
            }
            if (m_followRegistry) {
                m_registryStamp = QStringLiteral("?");
                reloadFaults();
            }
            if (m_settings.faultNoLink)
                return fail(ResultCode::NoLink, tr(u"устройство не отвечает", u"the device does not answer"));
            if (m_port != m_settings.port)
                return fail(ResultCode::PortUnavailable, QStringLiteral("COM%1").arg(m_port));
            const QString dir = m_settings.effectiveDataDirectory();
            switch (m_store.open(dir)) {
            case DeviceStore::Busy:
                return fail(ResultCode::DeviceBusy, dir);
            case DeviceStore::Failed:
                return fail(ResultCode::StorageError, m_store.errorString());
            case DeviceStore::Opened:
                break;
            }
            m_tape.setFile(dir + QStringLiteral("/tape.txt"));
            loadState();
            m_docFromEarlierSession = docOpen();
            const int deviceSpeed = static_cast<int>(num(QStringLiteral("dev.speed"), m_settings.speed));
            if (m_speed != deviceSpeed) {
                m_store.close();
                return fail(ResultCode::NoLinkAtSpeed);
            }
            if (m_password != m_settings.password) {
                m_store.close();
                return fail(ResultCode::WrongPassword);
            }
            if (!m_store.begin()) {
                m_store.close();
                return fail(ResultCode::StorageError, m_store.errorString());
            }
            m_inCommand = true;
            m_dirty.clear();
            m_undo.clear();
            if (!m_values.contains(QStringLiteral("dev.created"))) {
                setText(QStringLiteral("dev.created"), nowText());
                setText(QStringLiteral("eklz.activated"), nowText());
                m_tape.print(PaperTape::rule(u'='));
                m_tape.print(PaperTape::centred(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")));
                m_tape.print(PaperTape::twoColumns(QStringLiteral("ЗАВ. N"), m_settings.serialNumber));
                m_tape.print(PaperTape::twoColumns(QStringLiteral("РЕГ. N"), m_settings.registrationNumber));
                m_tape.print(PaperTape::twoColumns(QStringLiteral("ИНН"), m_settings.taxNumber));
                m_tape.print(PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                                   now().toString(QStringLiteral("HH:mm"))));
                m_tape.print(PaperTape::rule(u'='));
            }
            bool ok = true;
            for (const QString &key : std::as_const(m_dirty))
                ok = ok && m_store.putValue(key, m_values.value(key));
            ok = ok && m_store.commit();
            m_dirty.clear();
            m_undo.clear();
            m_inCommand = false;
            if (!ok) {
                m_store.close();
                return fail(ResultCode::StorageError);
            }
            m_tape.flush();
            if (businessDayOverdue())
                return fail(ResultCode::SessionTooLong,
                            tr(u"смена открыта ", u"shift opened ") +
                                QDateTime::fromString(text(QStringLiteral("bday.start")),
                                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                    .toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            return int(ResultCode::Ok);
        },
        false);
}

int TarvikDevice::deinitDevice()
{
    return command(
        "DeinitDevice",
        [&] {
            m_store.close();
            m_values.clear();
            m_lines.clear();
            m_payments.clear();
            m_remaining.clear();
            m_cache.clear();
            m_reportLines.clear();
            return int(ResultCode::Ok);
        },
        false);
}

// ---------------------------------------------------------------------------------------------------
// Shift

bool TarvikDevice::businessDayOverdue() const
{
    if (!num(QStringLiteral("bday.open")))
        return false;
    const QDateTime start =
        QDateTime::fromString(text(QStringLiteral("bday.start")), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!start.isValid())
        return false;
    const qint64 limit =
        qBound<qint64>(qint64(1), num(QStringLiteral("opt.37"), optionDefault(37)), qint64(24)) * 3600;
    return start.secsTo(now()) > limit;
}

void TarvikDevice::openBusinessDayIfNeeded()
{
    if (num(QStringLiteral("bday.open")))
        return;
    setNum(QStringLiteral("bday.open"), 1);
    setText(QStringLiteral("bday.start"), nowText());
    setNum(QStringLiteral("bday.number"), num(QStringLiteral("dev.zcount")) + 1);
}

int TarvikDevice::startSession(const QString &clerk, int registerNumber)
{
    return command("StartSession", [&] {
        if (num(QStringLiteral("shift.open")))
            return fail(ResultCode::SessionOpen);
        if (clerk.trimmed().isEmpty() || clerk.size() > 24)
            return fail(ResultCode::BadParameter,
                        tr(u"имя кассира: 1..24 символа", u"clerk name: 1..24 characters"));
        if (registerNumber < 1 || registerNumber > 9999)
            return fail(ResultCode::BadParameter,
                        tr(u"номер кассы 1..9999", u"cash register number 1..9999"));
        if (businessDayOverdue())
            return fail(ResultCode::SessionTooLong);
        if (num(QStringLiteral("dev.zcount")) >= kFiscalMemoryShifts)
            return fail(ResultCode::FiscalMemoryFull);
        if (int f = printerFault())
            return f;
        setNum(QStringLiteral("shift.open"), 1);
        setText(QStringLiteral("shift.start"), nowText());
        setNum(QStringLiteral("shift.register"), registerNumber);
        setText(QStringLiteral("clerk"), clerk);
        openBusinessDayIfNeeded();
        m_tape.print(PaperTape::rule());
        m_tape.print(
            PaperTape::centred(QStringLiteral("ОТКРЫТИЕ СМЕНЫ %1").arg(num(QStringLiteral("bday.number")))));
        m_tape.print(PaperTape::twoColumns(QStringLiteral("КАССА N"), QString::number(registerNumber)));
        m_tape.print(PaperTape::twoColumns(QStringLiteral("КАССИР"), clerk));
        m_tape.print(PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                           now().toString(QStringLiteral("HH:mm"))));
        m_tape.print(PaperTape::rule());
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::endSession()
{
    return command("EndSession", [&] {
        if (!num(QStringLiteral("shift.open")) && !businessDayOverdue())
            return fail(ResultCode::SessionClosed);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (int f = printerFault())
            return f;
        if (num(QStringLiteral("bday.open")) &&
            (num(QStringLiteral("opt.27"), optionDefault(27)) || businessDayOverdue())) {
            if (int r = doZReport())
                return r;
        }
        setNum(QStringLiteral("shift.open"), 0);
        m_tape.print(PaperTape::rule());
        m_tape.print(PaperTape::centred(QStringLiteral("ЗАКРЫТИЕ СМЕНЫ")));
        m_tape.print(PaperTape::twoColumns(QStringLiteral("КАССИР"), text(QStringLiteral("clerk"))));
        m_tape.print(PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                           now().toString(QStringLiteral("HH:mm"))));
        m_tape.print(PaperTape::rule());
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setClerk(const QString &clerk)
{
    return command("SetClerk", [&] {
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (clerk.trimmed().isEmpty() || clerk.size() > 24)
            return fail(ResultCode::NoClerk,
                        tr(u"имя кассира: 1..24 символа", u"clerk name: 1..24 characters"));
        setText(QStringLiteral("clerk"), clerk);
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Documents

bool TarvikDevice::isFiscalKind(int type)
{
    return type == 1 || type == 2 || type == 6 || type == 8 || type == 9;
}

bool TarvikDevice::hasPositions(int type)
{
    return type == 1 || type == 2 || type == 8 || type == 9;
}

int TarvikDevice::moneyDirection(int type)
{
    return (type == 1 || type == 4 || type == 9) ? 1 : -1;
}

QString TarvikDevice::docTitle(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("ПРОДАЖА");
    case 2:
        return QStringLiteral("АННУЛИРОВАНИЕ");
    case 3:
        return QStringLiteral("ТЕКСТОВЫЙ ДОКУМЕНТ");
    case 4:
        return QStringLiteral("ВНЕСЕНИЕ");
    case 5:
        return QStringLiteral("ВЫПЛАТА");
    case 6:
        return QStringLiteral("ВОЗВРАТ");
    case 7:
        return QStringLiteral("ТЕКСТ");
    case 8:
        return QStringLiteral("ПОКУПКА");
    case 9:
        return QStringLiteral("ВОЗВРАТ ПОКУПКИ");
    default:
        return QString();
    }
}

QStringList TarvikDevice::headerLines()
{
    QStringList out;
    const bool centre = num(QStringLiteral("opt.11"), optionDefault(11)) != 0;
    for (int i = 1; i <= 8; ++i) {
        const QString line =
            text(QStringLiteral("hdr.%1").arg(i), i == 1 ? QStringLiteral("Tarvik 402") : QString());
        if (line.isEmpty())
            continue;
        QString shown = centre ? PaperTape::centred(line) : line;
        if (num(QStringLiteral("hdrb.%1").arg(i)))
            shown += QStringLiteral("  [Ж]");
        out << shown;
    }
    return out;
}

QStringList TarvikDevice::barCodeMark(bool start)
{
    QStringList out;
    const int height = static_cast<int>(num(start ? QStringLiteral("opt.38") : QStringLiteral("opt.39")));
    if (height <= 0)
        return out;
    const QString mask = text(QStringLiteral("bc.mask"));
    const QString code = text(QStringLiteral("bc.code"));
    if (mask.isEmpty() && code.isEmpty())
        return out;
    QString bars;
    if (!mask.isEmpty()) {
        for (QChar c : mask)
            bars += c == u'1' ? u'|' : u' ';
    } else {
        for (QChar c : code) {
            const int v = c.unicode() % 16;
            for (int b = 3; b >= 0; --b)
                bars += (v >> b) & 1 ? u'|' : u' ';
            bars += u'|';
        }
    }
    bars = bars.left(PaperTape::Width);
    static const char16_t *types[] = {u"UPC A", u"UPC E",   u"JAN 13",  u"JAN 8",  u"CODE 39",
                                      u"ITF",   u"CODABAR", u"CODE 93", u"CODE128"};
    const int type = static_cast<int>(num(QStringLiteral("bc.type")));
    out << (mask.isEmpty()
                ? QStringLiteral("[ШТРИХ-КОД %1]").arg(QString::fromUtf16(types[qBound(0, type, 8)]))
                : QStringLiteral("[ШТРИХ-КОД МАСКА]"));
    if (!mask.isEmpty() || num(QStringLiteral("bc.before")))
        if (mask.isEmpty())
            out << code;
    for (int i = 0; i < height; ++i)
        out << bars;
    if (mask.isEmpty() && num(QStringLiteral("bc.after")))
        out << code;
    return out;
}

QStringList TarvikDevice::imageMark(int n, const QString &title)
{
    const auto image = m_store.imageSize(n);
    if (!image)
        return {};
    return {QStringLiteral("[РИСУНОК %1: %2x%3 точек, %4 бит]")
                .arg(title)
                .arg(image->width)
                .arg(image->height)
                .arg(image->bitsPerPixel)};
}

void TarvikDevice::printDocLine(const QString &line)
{
    m_tape.print(line);
    m_store.appendDocumentPrint(line);
}

void TarvikDevice::printDocLines(const QStringList &lines)
{
    for (const QString &l : lines)
        printDocLine(l);
}

int TarvikDevice::startDocument(int type, int section, const QString &order, const QString &clerk)
{
    return command("StartDocument", [&] {
        if (docOpen() && m_docFromEarlierSession && type == docType()) {
            // The program that opened this document ended without finishing it: the same kind of
            // document opened again continues it, so it can be paid, ended or cancelled.
            m_docFromEarlierSession = false;
            printDocLine(
                PaperTape::centred(QStringLiteral("ПРОДОЛЖЕНИЕ ДОКУМЕНТА N %1")
                                       .arg(num(QStringLiteral("doc.number")), 4, 10, QLatin1Char('0'))));
            return int(ResultCode::Ok);
        }
        if (docOpen())
            return fail(
                ResultCode::DocumentOpen,
                QStringLiteral("%1 N %2").arg(docTitle(docType())).arg(num(QStringLiteral("doc.number"))) +
                    (m_docFromEarlierSession ? tr(u": документ открыт прежним сеансом работы; откройте "
                                                  u"документ этого вида, чтобы продолжить его или отменить",
                                                  u": opened by an earlier session; open a document of this "
                                                  u"kind to continue or cancel it")
                                             : QString()));
        if (type < 1 || type > 9)
            return fail(ResultCode::BadParameter, tr(u"тип документа 1..9", u"document type 1..9"));
        if (type == 7 && m_settings.majorVersion < 4)
            return fail(ResultCode::NotSupported, tr(u"документ без номера", u"document without a number"));
        if (section < 1 || section > 99)
            return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
        if (clerk.size() > 24 || order.size() > 40)
            return fail(ResultCode::BadParameter, tr(u"кассир до 24, заказ до 40 символов",
                                                     u"clerk up to 24, order up to 40 characters"));
        if (type != 3 && type != 7 && !num(QStringLiteral("shift.open")))
            return fail(ResultCode::SessionClosed);
        if ((type == 8 || type == 9) && m_settings.majorVersion == 6 &&
            !num(QStringLiteral("opt.46"), optionDefault(46)))
            return fail(ResultCode::PurchaseModeOff);
        if (isFiscalKind(type)) {
            if (businessDayOverdue())
                return fail(ResultCode::SessionTooLong);
            if (num(QStringLiteral("dev.zcount")) >= kFiscalMemoryShifts)
                return fail(ResultCode::FiscalMemoryFull);
            if (hasEklz() && num(QStringLiteral("eklz.count")) >= m_settings.eklzCapacity)
                return fail(ResultCode::EklzFull);
        }
        if (int f = printerFault())
            return f;
        if (isFiscalKind(type))
            openBusinessDayIfNeeded();
        m_store.clearDocument();
        const QString who = clerk.trimmed().isEmpty() ? text(QStringLiteral("clerk")) : clerk;
        setNum(QStringLiteral("doc.open"), 1);
        setNum(QStringLiteral("doc.type"), type);
        setNum(QStringLiteral("doc.section"), section);
        setText(QStringLiteral("doc.order"), order);
        setText(QStringLiteral("doc.clerk"), who);
        setNum(QStringLiteral("doc.number"), type == 7 ? 0 : num(QStringLiteral("cnt.all")) + 1);
        for (const char *k :
             {"doc.total",   "doc.paid",     "doc.paycount", "doc.records", "doc.units",   "doc.unique",
              "doc.mem",     "doc.subtotal", "doc.error",    "doc.change",  "doc.tax1",    "doc.tax2",
              "doc.tax3",    "doc.tax4",     "doc.disc.n",   "doc.disc.s",  "doc.surch.n", "doc.surch.s",
              "doc.void.n",  "doc.void.s",   "doc.corr.n",   "doc.corr.s",  "doc.tare.n",  "doc.tare.s",
              "doc.rtare.n", "doc.rtare.s",  "doc.lastline"})
            setNum(QString::fromLatin1(k), k == std::string_view("doc.lastline") ? -1 : 0);
        setText(QStringLiteral("doc.start"), nowText());
        m_cache.clear();

        QStringList head;
        head << PaperTape::rule(u'=');
        const int current = static_cast<int>(num(QStringLiteral("image.current"), -1));
        if (current >= 0)
            head << imageMark(current, QString::number(current));
        if (m_settings.majorVersion == 6) {
            for (int p = 1; p <= 3; ++p)
                if (num(QStringLiteral("opt.%1").arg(48 + p)))
                    head << imageMark(1000 + p, QStringLiteral("ЛМ470Д %1").arg(p));
        }
        head << headerLines();
        if (m_settings.majorVersion >= 4) {
            if (num(QStringLiteral("extra.start.n")) > 0)
                head << text(QStringLiteral("extra.start")).split(u'\n');
        }
        head << PaperTape::twoColumns(QStringLiteral("ИНН %1").arg(m_settings.taxNumber),
                                      QStringLiteral("ЗАВ.N %1").arg(m_settings.serialNumber));
        const QString dateFormat = [this] {
            switch (num(QStringLiteral("opt.22"), optionDefault(22))) {
            case 1:
                return QStringLiteral("yy.MM.dd");
            case 2:
                return QStringLiteral("MM.dd.yy");
            default:
                return QStringLiteral("dd.MM.yy");
            }
        }();
        head << PaperTape::twoColumns(
            now().toString(dateFormat) + u' ' + now().toString(QStringLiteral("HH:mm")),
            type == 7 ? QString()
                      : QStringLiteral("ДОК. N %1")
                            .arg(num(QStringLiteral("doc.number")), 4, 10, QLatin1Char('0')));
        head << PaperTape::twoColumns(QStringLiteral("КАССИР %1").arg(who),
                                      QStringLiteral("ОТД %1").arg(section, 2, 10, QLatin1Char('0')));
        if (!order.isEmpty())
            head << PaperTape::twoColumns(descriptorDefault(42).isEmpty()
                                              ? QStringLiteral("ЗАКАЗ")
                                              : text(QStringLiteral("desc.42"), descriptorDefault(42)),
                                          order);
        const QString ex42 = text(QStringLiteral("xd.42")), ex80 = text(QStringLiteral("xd.80")),
                      ex81 = text(QStringLiteral("xd.81")), ex82 = text(QStringLiteral("xd.82"));
        const std::pair<int, QString> extras[] = {{42, ex42}, {80, ex80}, {81, ex81}, {82, ex82}};
        for (const auto &[d, v] : extras) {
            if (!v.isEmpty() && v != QStringLiteral("0"))
                head << PaperTape::twoColumns(text(QStringLiteral("desc.%1").arg(d), descriptorDefault(d)),
                                              v);
        }
        head << PaperTape::centred(docTitle(type));
        if (num(QStringLiteral("opt.25"), optionDefault(25)))
            head << PaperTape::rule();
        head << barCodeMark(true);
        printDocLines(head);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setExtraDocData(int value42, int value81, int value82, const QString &value80)
{
    return command("SetExtraDocData", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (value80.size() > 40)
            return fail(ResultCode::BadParameter);
        setText(QStringLiteral("xd.42"), value42 ? QString::number(value42) : QString());
        setText(QStringLiteral("xd.81"), value81 ? QString::number(value81) : QString());
        setText(QStringLiteral("xd.82"), value82 ? QString::number(value82) : QString());
        setText(QStringLiteral("xd.80"), value80);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setExtraDocData2(const QString &value42, const QString &value81, const QString &value82,
                                   const QString &value80)
{
    return command("SetExtraDocData2", [&] {
        if (m_settings.majorVersion < 4)
            return fail(ResultCode::NotSupported);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        for (const QString *v : {&value42, &value81, &value82, &value80})
            if (v->size() > 40)
                return fail(ResultCode::BadParameter,
                            tr(u"значение длиннее 40 символов", u"value longer than 40 characters"));
        setText(QStringLiteral("xd.42"), value42);
        setText(QStringLiteral("xd.81"), value81);
        setText(QStringLiteral("xd.82"), value82);
        setText(QStringLiteral("xd.80"), value80);
        return int(ResultCode::Ok);
    });
}

qint64 TarvikDevice::drawerCash() const
{
    qint64 cash = num(QStringLiteral("sc.48"));
    for (int m = 1; m <= 8; ++m)
        if (num(QStringLiteral("pm.%1.cash").arg(m), m == 8 ? 1 : 0))
            cash += num(QStringLiteral("sc.%1").arg(m));
    return cash;
}

QString TarvikDevice::paymentName(int type) const
{
    static const char16_t *defaults[] = {u"КАРТА 1", u"КАРТА 2", u"КАРТА 3", u"КАРТА 4",
                                         u"КАРТА 5", u"ЧЕК",     u"КРЕДИТ",  u"НАЛИЧНЫЕ РУБ."};
    return text(QStringLiteral("pm.%1.name").arg(type), QString::fromUtf16(defaults[qBound(1, type, 8) - 1]));
}

int TarvikDevice::checkPositionAllowed(std::initializer_list<int> kinds)
{
    if (!docOpen())
        return fail(ResultCode::NoDocument);
    if (num(QStringLiteral("doc.error")))
        return fail(ResultCode::DocumentInError);
    bool allowed = false;
    for (int k : kinds)
        allowed = allowed || k == docType();
    if (!allowed)
        return fail(ResultCode::NotInThisDocument, docTitle(docType()));
    if (!m_payments.empty() || !m_cache.empty())
        return fail(ResultCode::PaymentStarted);
    if (isFiscalKind(docType()) && businessDayOverdue())
        return fail(ResultCode::SessionTooLong);
    if (int f = printerFault()) {
        m_markDocError = true; // the document keeps the error state although the command fails
        return f;
    }
    return ResultCode::Ok;
}

qint64 TarvikDevice::roundDiv(qint64 numerator, qint64 denominator) const
{
    const int mode = static_cast<int>(num(QStringLiteral("opt.23"), optionDefault(23)));
    const bool negative = (numerator < 0) != (denominator < 0);
    const qint64 a = numerator < 0 ? -numerator : numerator;
    const qint64 b = denominator < 0 ? -denominator : denominator;
    qint64 q = a / b;
    const qint64 r = a % b;
    if (mode == 2 && r > 0)
        ++q;
    else if (mode == 1 && r * 2 >= b)
        ++q;
    return negative ? -q : q;
}

qint64 TarvikDevice::positionAmount(qint64 quantity, qint64 price) const
{
    return roundDiv(quantity * price, 1000);
}

std::array<qint64, 4> TarvikDevice::taxesOf(qint64 amount, int group, qint64 *added) const
{
    std::array<qint64, 4> out{};
    *added = 0;
    if (group <= 0)
        return out;
    std::array<int, 4> rates{};
    for (int i = 0; i < 4; ++i)
        rates[i] = getTaxRate(i + 1);
    if (m_settings.majorVersion >= 3 && num(QStringLiteral("opt.7"))) {
        const QString chain = getTaxChain(group);
        const TaxChain::Result r = TaxChain::compute(chain, amount, rates);
        *added = r.added;
        return r.tax;
    }
    if (group <= 4)
        out[group - 1] = TaxChain::includedTax(amount, rates[group - 1]);
    return out;
}

QString TarvikDevice::lineKey(int op, const QString &name, qint64 price, int tax, int section) const
{
    const int kind =
        (op == OpTare || op == OpVoidTare) ? 2 : ((op == OpReturnTare || op == OpVoidReturnTare) ? 3 : 1);
    return QStringLiteral("%1|%2|%3|%4|%5").arg(kind).arg(price).arg(tax).arg(section).arg(name);
}

// Applies a line to the document's running figures (and, when persist, to the store and counters).
int TarvikDevice::applyLine(const Line &in, bool persist)
{
    Line line = in;
    const qint64 index = static_cast<qint64>(m_lines.size());
    auto units = [](qint64 q) { return q <= 0 ? 0 : (q + 999) / 1000; };
    switch (line.op) {
    case OpItem:
    case OpTare:
    case OpReturnTare:
    case OpPurchase: {
        const QString key = lineKey(line.op, line.name, line.price, line.tax, line.section);
        qint64 &left = remainingFor(key);
        if (persist) {
            if (left == 0)
                setNum(QStringLiteral("doc.unique"), num(QStringLiteral("doc.unique")) + 1);
            setNum(QStringLiteral("doc.units"),
                   num(QStringLiteral("doc.units")) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpVoidItem:
    case OpVoidTare:
    case OpVoidReturnTare: {
        const QString key = lineKey(line.op, line.name, line.price, line.tax, line.section);
        qint64 &left = remainingFor(key);
        if (persist) {
            if (left + line.quantity == 0)
                setNum(QStringLiteral("doc.unique"), num(QStringLiteral("doc.unique")) - 1);
            setNum(QStringLiteral("doc.units"),
                   num(QStringLiteral("doc.units")) - units(left) + units(left + line.quantity));
        }
        left += line.quantity;
        break;
    }
    case OpCancelLast: {
        if (line.target >= 0 && line.target < index) {
            Line &t = m_lines[static_cast<size_t>(line.target)];
            t.cancelled = true;
            if (t.op != OpCorrection) {
                const QString key = lineKey(t.op, t.name, t.price, t.tax, t.section);
                qint64 &left = remainingFor(key);
                if (persist) {
                    if (left > 0 && left - t.quantity <= 0)
                        setNum(QStringLiteral("doc.unique"), num(QStringLiteral("doc.unique")) - 1);
                    else if (left <= 0 && left - t.quantity > 0)
                        setNum(QStringLiteral("doc.unique"), num(QStringLiteral("doc.unique")) + 1);
                    setNum(QStringLiteral("doc.units"),
                           num(QStringLiteral("doc.units")) - units(left) + units(left - t.quantity));
                }
                left -= t.quantity;
            }
        }
        break;
    }
    default:
        break;
    }
    m_lines.push_back(line);
    if (!persist)
        return ResultCode::Ok;
    setNum(QStringLiteral("doc.total"), num(QStringLiteral("doc.total")) + line.amount);
    setNum(QStringLiteral("doc.records"), num(QStringLiteral("doc.records")) + 1);
    setNum(QStringLiteral("doc.mem"), num(QStringLiteral("doc.mem")) + 24 + line.name.toUtf8().size());
    setNum(QStringLiteral("doc.subtotal"), 0);
    if (line.op != OpCancelLast)
        setNum(QStringLiteral("doc.lastline"), index);
    m_store.appendDocumentLine(line);
    return ResultCode::Ok;
}

int TarvikDevice::addPosition(int op, qint64 quantity, qint64 price, const QString &name, int tax,
                              int section)
{
    const int sec = section < 0 ? static_cast<int>(num(QStringLiteral("doc.section"))) : section;
    if (quantity <= 0 || quantity > 99999999)
        return fail(ResultCode::BadParameter,
                    tr(u"количество в тысячных: 1..99999999", u"quantity in thousandths: 1..99999999"));
    if (price < 0 || price > 9999999999LL)
        return fail(ResultCode::BadParameter,
                    tr(u"цена в копейках: 0..9999999999", u"price in kopecks: 0..9999999999"));
    if (name.size() > 40)
        return fail(ResultCode::BadParameter,
                    tr(u"название длиннее 40 символов", u"name longer than 40 characters"));
    const int maxTax = (m_settings.majorVersion >= 3 && num(QStringLiteral("opt.7"))) ? 8 : 4;
    if (tax < 0 || tax > maxTax)
        return fail(ResultCode::BadParameter,
                    tr(u"налоговая группа 0..", u"tax group 0..") + QString::number(maxTax));
    if (sec < 1 || sec > 99)
        return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
    if (static_cast<int>(m_lines.size()) >= kMaxLines)
        return fail(ResultCode::DocumentFull);
    if (num(QStringLiteral("doc.mem")) + 24 + name.toUtf8().size() > kDocMemory)
        return fail(ResultCode::DocumentFull, tr(u"нет памяти документа", u"document memory exhausted"));
    qint64 added = 0;
    qint64 amount = positionAmount(quantity, price);
    const auto taxes = taxesOf(amount, tax, &added);
    amount += added;
    const qint64 signedAmount = op == OpReturnTare ? -amount : amount;
    const qint64 total = num(QStringLiteral("doc.total")) + signedAmount;
    if (total > kMaxAmount)
        return fail(ResultCode::Overflow);
    if (total < 0)
        return fail(ResultCode::BadParameter,
                    tr(u"итог документа стал бы отрицательным", u"the document total would become negative"));
    Line line;
    line.op = op;
    line.quantity = quantity;
    line.price = price;
    line.amount = signedAmount;
    line.name = name;
    line.tax = tax;
    line.section = sec;
    applyLine(line, true);
    const int sign = op == OpReturnTare ? -1 : 1;
    for (int i = 0; i < 4; ++i)
        if (taxes[i])
            setNum(QStringLiteral("doc.tax%1").arg(i + 1),
                   num(QStringLiteral("doc.tax%1").arg(i + 1)) + sign * taxes[i]);
    if (op == OpTare) {
        setNum(QStringLiteral("doc.tare.n"), num(QStringLiteral("doc.tare.n")) + 1);
        setNum(QStringLiteral("doc.tare.s"), num(QStringLiteral("doc.tare.s")) + amount);
    } else if (op == OpReturnTare) {
        setNum(QStringLiteral("doc.rtare.n"), num(QStringLiteral("doc.rtare.n")) + 1);
        setNum(QStringLiteral("doc.rtare.s"), num(QStringLiteral("doc.rtare.s")) + amount);
    }
    const QString prefix = op == OpTare ? QStringLiteral("ТАРА ")
                                        : (op == OpReturnTare ? QStringLiteral("ВОЗВРАТ ТАРЫ ") : QString());
    QStringList out;
    if (quantity != 1000 || num(QStringLiteral("opt.8"), optionDefault(8)))
        out << QStringLiteral("  %1 x %2")
                   .arg(QString::number(quantity / 1000.0, 'f', 3), PaperTape::money(price));
    QString right = PaperTape::money(signedAmount);
    if (tax > 0)
        right += u'_' + QString(QChar(u'А' + qMin(tax, 8) - 1));
    QString left = prefix + name;
    if (num(QStringLiteral("opt.9"), optionDefault(9)) || sec != num(QStringLiteral("doc.section")))
        left = QStringLiteral("%1 ").arg(sec, 2, 10, QLatin1Char('0')) + left;
    out.prepend(PaperTape::twoColumns(left, right));
    if (num(QStringLiteral("opt.36")))
        out << PaperTape::rule(u'.');
    printDocLines(out);
    return ResultCode::Ok;
}

int TarvikDevice::item(qint64 quantity, qint64 price, const QString &name, int tax, int section)
{
    return command(section < 0 ? "Item" : "ItemEx", [&] {
        if (int r = checkPositionAllowed({1, 2}))
            return r;
        return addPosition(OpItem, quantity, price, name, tax, section);
    });
}

int TarvikDevice::itemTare(qint64 quantity, qint64 price, const QString &name, int tax, int section)
{
    return command(section < 0 ? "ItemTare" : "ItemTareEx", [&] {
        if (int r = checkPositionAllowed({1}))
            return r;
        return addPosition(OpTare, quantity, price, name, tax, section);
    });
}

int TarvikDevice::returnTare(qint64 price, qint64 quantity)
{
    return command("ReturnTare", [&] {
        if (int r = checkPositionAllowed({1}))
            return r;
        return addPosition(OpReturnTare, quantity, price, QString(), 0, -1);
    });
}

int TarvikDevice::itemPurchase(qint64 quantity, qint64 price, const QString &name, int section)
{
    return command("ItemPurchase", [&] {
        if (int r = checkPositionAllowed({8, 9}))
            return r;
        if (section < 1 || section > 99)
            return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
        return addPosition(OpPurchase, quantity, price, name, 0, section);
    });
}

bool TarvikDevice::parseWhole(const QString &textValue, qint64 *value) const
{
    QString t = textValue.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e15)
        return false;
    if (d != std::floor(d))
        return false;
    *value = static_cast<qint64>(d);
    return true;
}

int TarvikDevice::addVoid(int op, const QString &quantityText, qint64 price, const QString &name, int tax,
                          int section)
{
    qint64 quantity = 0;
    if (!parseWhole(quantityText, &quantity) || quantity <= 0)
        return fail(ResultCode::BadParameter, tr(u"количество \"", u"quantity \"") + quantityText +
                                                  tr(u"\" не является целым числом тысячных",
                                                     u"\" is not a whole number of thousandths"));
    const int sec = section < 0 ? static_cast<int>(num(QStringLiteral("doc.section"))) : section;
    const int positionOp = op == OpVoidItem ? (docType() == 8 || docType() == 9 ? OpPurchase : OpItem)
                                            : (op == OpVoidTare ? OpTare : OpReturnTare);
    const QString key = lineKey(positionOp, name, price, tax, sec);
    const qint64 left = m_remaining.value(key);
    if (left <= 0)
        return fail(ResultCode::NotFound,
                    tr(u"позиция \"", u"position \"") + name +
                        tr(u"\" по этой цене не зарегистрирована", u"\" at this price is not registered"));
    if (quantity > left)
        return fail(ResultCode::BadParameter,
                    tr(u"отменяется больше, чем зарегистрировано: ", u"voiding more than registered: ") +
                        QString::number(left));
    if (static_cast<int>(m_lines.size()) >= kMaxLines)
        return fail(ResultCode::DocumentFull);
    qint64 added = 0;
    qint64 amount = positionAmount(quantity, price);
    const auto taxes = taxesOf(amount, tax, &added);
    amount += added;
    const qint64 signedAmount = positionOp == OpReturnTare ? amount : -amount;
    if (num(QStringLiteral("doc.total")) + signedAmount < 0)
        return fail(ResultCode::BadParameter,
                    tr(u"итог документа стал бы отрицательным", u"the document total would become negative"));
    Line line;
    line.op = op;
    line.quantity = -quantity;
    line.price = price;
    line.amount = signedAmount;
    line.name = name;
    line.tax = tax;
    line.section = sec;
    applyLine(line, true);
    const int sign = positionOp == OpReturnTare ? 1 : -1;
    for (int i = 0; i < 4; ++i)
        if (taxes[i])
            setNum(QStringLiteral("doc.tax%1").arg(i + 1),
                   num(QStringLiteral("doc.tax%1").arg(i + 1)) + sign * taxes[i]);
    setNum(QStringLiteral("doc.void.n"), num(QStringLiteral("doc.void.n")) + 1);
    setNum(QStringLiteral("doc.void.s"), num(QStringLiteral("doc.void.s")) + amount);
    printDocLines({PaperTape::twoColumns(QStringLiteral("СТОРНО ") + name, PaperTape::money(signedAmount)),
                   QStringLiteral("  %1 x %2")
                       .arg(QString::number(quantity / 1000.0, 'f', 3), PaperTape::money(price))});
    return ResultCode::Ok;
}

int TarvikDevice::voidItem(const QString &quantity, qint64 price, const QString &name, int tax, int section)
{
    return command(section < 0 ? "VoidItem" : "VoidItemEx", [&] {
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        return addVoid(OpVoidItem, quantity, price, name, tax, section);
    });
}

int TarvikDevice::voidItemTare(const QString &quantity, qint64 price, const QString &name, int tax,
                               int section)
{
    return command(section < 0 ? "VoidItemTare" : "VoidItemTareEx", [&] {
        if (int r = checkPositionAllowed({1}))
            return r;
        return addVoid(OpVoidTare, quantity, price, name, tax, section);
    });
}

int TarvikDevice::voidReturnTare(qint64 price, const QString &quantity)
{
    return command("VoidReturnTare", [&] {
        if (int r = checkPositionAllowed({1}))
            return r;
        return addVoid(OpVoidReturnTare, quantity, price, QString(), 0, -1);
    });
}

int TarvikDevice::correctLastItem()
{
    return command("CorrectLastItem", [&] {
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        const qint64 last = num(QStringLiteral("doc.lastline"), -1);
        if (last < 0 || last >= static_cast<qint64>(m_lines.size()) ||
            m_lines[static_cast<size_t>(last)].cancelled)
            return fail(ResultCode::NothingToCorrect);
        const Line target = m_lines[static_cast<size_t>(last)];
        if (num(QStringLiteral("doc.total")) - target.amount < 0)
            return fail(ResultCode::BadParameter, tr(u"итог документа стал бы отрицательным",
                                                     u"the document total would become negative"));
        Line line;
        line.op = OpCancelLast;
        line.amount = -target.amount;
        line.name = target.name;
        line.target = last;
        applyLine(line, true);
        setNum(QStringLiteral("doc.lastline"), -1);
        if (target.op != OpCorrection) {
            qint64 added = 0;
            const auto taxes = taxesOf(std::llabs(target.amount), target.tax, &added);
            const int sign = target.amount >= 0 ? -1 : 1;
            for (int i = 0; i < 4; ++i)
                if (taxes[i])
                    setNum(QStringLiteral("doc.tax%1").arg(i + 1),
                           num(QStringLiteral("doc.tax%1").arg(i + 1)) + sign * taxes[i]);
        }
        setNum(QStringLiteral("doc.corr.n"), num(QStringLiteral("doc.corr.n")) + 1);
        setNum(QStringLiteral("doc.corr.s"), num(QStringLiteral("doc.corr.s")) + std::llabs(target.amount));
        printDocLine(PaperTape::twoColumns(QStringLiteral("КОРРЕКЦИЯ ") + target.name,
                                           PaperTape::money(-target.amount)));
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::repeatItem()
{
    return command("RepeatItem", [&] {
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        const qint64 last = num(QStringLiteral("doc.lastline"), -1);
        if (last < 0 || last >= static_cast<qint64>(m_lines.size()))
            return fail(ResultCode::NothingToCorrect);
        const Line l = m_lines[static_cast<size_t>(last)];
        if (l.cancelled || (l.op != OpItem && l.op != OpTare && l.op != OpReturnTare && l.op != OpPurchase))
            return fail(ResultCode::NothingToCorrect, tr(u"последняя операция не является позицией",
                                                         u"the last operation is not a position"));
        return addPosition(l.op, l.quantity, l.price, l.name, l.tax, l.section);
    });
}

int TarvikDevice::addCorrection(qint64 amount, const QString &note, int percent)
{
    const qint64 last = num(QStringLiteral("doc.lastline"), -1);
    qint64 base = 0;
    qint64 target = -1;
    int tax = 0;
    if (num(QStringLiteral("doc.subtotal"))) {
        base = num(QStringLiteral("doc.total"));
    } else if (last >= 0 && last < static_cast<qint64>(m_lines.size())) {
        const Line &l = m_lines[static_cast<size_t>(last)];
        if (l.cancelled || (l.op != OpItem && l.op != OpPurchase && l.op != OpTare))
            return fail(ResultCode::NothingToCorrect,
                        tr(u"скидка/наценка относится к позиции или к промежуточному итогу",
                           u"a discount/surcharge applies to a position or to the subtotal"));
        base = l.amount;
        target = last;
        tax = l.tax;
    } else {
        return fail(ResultCode::NothingToCorrect);
    }
    if (percent != 0) {
        if (percent < -100 || percent > 100)
            return fail(ResultCode::BadParameter, tr(u"процент -100..100", u"per cent -100..100"));
        amount = roundDiv(base * percent, 100);
    }
    if (amount == 0)
        return fail(ResultCode::BadParameter, tr(u"нулевая скидка/наценка", u"zero discount/surcharge"));
    if (base + amount < 0)
        return fail(ResultCode::BadParameter, tr(u"скидка больше суммы", u"discount larger than the amount"));
    if (num(QStringLiteral("doc.total")) + amount > kMaxAmount)
        return fail(ResultCode::Overflow);
    if (note.size() > 40)
        return fail(ResultCode::BadParameter,
                    tr(u"текст длиннее 40 символов", u"text longer than 40 characters"));
    Line line;
    line.op = OpCorrection;
    line.amount = amount;
    line.name = note;
    line.target = target;
    line.tax = tax;
    applyLine(line, true);
    if (target >= 0) {
        qint64 added = 0;
        const auto taxes = taxesOf(std::llabs(amount), tax, &added);
        const int sign = amount >= 0 ? 1 : -1;
        for (int i = 0; i < 4; ++i)
            if (taxes[i])
                setNum(QStringLiteral("doc.tax%1").arg(i + 1),
                       num(QStringLiteral("doc.tax%1").arg(i + 1)) + sign * taxes[i]);
    }
    const bool discount = amount < 0;
    const QString k = discount ? QStringLiteral("doc.disc") : QStringLiteral("doc.surch");
    setNum(k + QStringLiteral(".n"), num(k + QStringLiteral(".n")) + 1);
    setNum(k + QStringLiteral(".s"), num(k + QStringLiteral(".s")) + std::llabs(amount));
    QString label = discount ? QStringLiteral("СКИДКА") : QStringLiteral("НАЦЕНКА");
    if (percent != 0)
        label += QStringLiteral(" %1%").arg(std::abs(percent));
    if (target < 0)
        label += QStringLiteral(" НА ЧЕК");
    QStringList out;
    if (!note.isEmpty())
        out << note;
    out << PaperTape::twoColumns(label, PaperTape::money(amount));
    printDocLines(out);
    return ResultCode::Ok;
}

int TarvikDevice::absoluteCorrection(qint64 amount, const QString &note)
{
    return command("AbsoluteCorrection", [&] {
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        return addCorrection(amount, note, 0);
    });
}

int TarvikDevice::absoluteCorrectionText(qint64 amount, const QString &note)
{
    return command("AbsoluteCorrectionText", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        return addCorrection(amount, note, 0);
    });
}

int TarvikDevice::percentCorrection(int percent)
{
    return command("PercentCorrection", [&] {
        if (int r = checkPositionAllowed({1, 2, 8, 9}))
            return r;
        if (percent == 0)
            return fail(ResultCode::BadParameter, tr(u"нулевой процент", u"zero per cent"));
        return addCorrection(0, QString(), percent);
    });
}

int TarvikDevice::printResult()
{
    return command("PrintResult", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        if (!hasPositions(docType()))
            return fail(ResultCode::NotInThisDocument);
        if (int f = printerFault())
            return f;
        setNum(QStringLiteral("doc.subtotal"), 1);
        printDocLine(PaperTape::twoColumns(QStringLiteral("ПОДИТОГ"),
                                           PaperTape::money(num(QStringLiteral("doc.total")))));
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::resetError()
{
    return command("ResetError", [&] {
        if (int f = printerFault())
            return f;
        if (docOpen() && num(QStringLiteral("doc.error"))) {
            // The interrupted document cannot go on: the device cancels it.
            const qint64 total = num(QStringLiteral("doc.total"));
            printDocLines(
                {PaperTape::centred(QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")), PaperTape::rule(u'=')});
            addCounter(29, 1);
            addCounter(30, total);
            setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + (docType() == 7 ? 0 : 1));
            setNum(QStringLiteral("cnt.nonfiscal"),
                   num(QStringLiteral("cnt.nonfiscal")) + (docType() == 7 ? 0 : 1));
            clearDocument();
        }
        return int(ResultCode::Ok);
    });
}

void TarvikDevice::clearDocument()
{
    m_store.clearDocument();
    m_lines.clear();
    m_payments.clear();
    m_remaining.clear();
    m_cache.clear();
    setNum(QStringLiteral("doc.open"), 0);
    setNum(QStringLiteral("doc.error"), 0);
    m_docFromEarlierSession = false;
    setText(QStringLiteral("extra.end"), QString());
}

// ---------------------------------------------------------------------------------------------------
// Payment

int TarvikDevice::registerPayment(const Payment &p, bool fromCache)
{
    const int type = docType();
    if (p.type < 1 || p.type > 8)
        return fail(ResultCode::BadParameter, tr(u"тип оплаты 1..8", u"payment type 1..8"));
    if (p.amount <= 0 || p.amount > kMaxAmount)
        return fail(ResultCode::BadParameter,
                    tr(u"сумма оплаты должна быть больше нуля", u"the payment amount must be above zero"));
    if (p.card.size() > 40 || p.authorisation.size() > 40)
        return fail(ResultCode::BadParameter);
    const qint64 due = num(QStringLiteral("doc.total"));
    const qint64 paid = num(QStringLiteral("doc.paid"));
    const bool isCash = num(QStringLiteral("pm.%1.cash").arg(p.type), p.type == 8 ? 1 : 0) != 0;
    qint64 change = 0;
    if (hasPositions(type)) {
        if (paid >= due && due > 0)
            return fail(ResultCode::Overpaid, tr(u"документ уже оплачен", u"the document is already paid"));
        if (paid + p.amount > due) {
            if (moneyDirection(type) < 0)
                return fail(ResultCode::Overpaid,
                            tr(u"к выплате ", u"to pay out ") + PaperTape::money(due - paid));
            if (!num(QStringLiteral("pm.%1.change").arg(p.type), p.type == 8 ? 1 : 0))
                return fail(ResultCode::NoChangeForMean, paymentName(p.type));
            change = paid + p.amount - due;
        }
    }
    // Money leaving the drawer must be there.
    qint64 cashDelta = 0; // effect of this payment on the drawer
    if (isCash)
        cashDelta = moneyDirection(type) * p.amount;
    if (moneyDirection(type) < 0 && isCash &&
        drawerCash() + num(QStringLiteral("doc.cashdelta")) + cashDelta < 0)
        return fail(ResultCode::NoCashInDrawer,
                    tr(u"в кассе ", u"in the drawer ") + PaperTape::money(drawerCash()));
    if (change > 0 && num(QStringLiteral("opt.15"), optionDefault(15)) &&
        drawerCash() + num(QStringLiteral("doc.cashdelta")) + cashDelta - change < 0)
        return fail(ResultCode::NoCashInDrawer, tr(u"сдача ", u"change ") + PaperTape::money(change));
    if (change > 0)
        cashDelta -= change;
    setNum(QStringLiteral("doc.cashdelta"), num(QStringLiteral("doc.cashdelta")) + cashDelta);
    setNum(QStringLiteral("doc.paid"), paid + p.amount);
    setNum(QStringLiteral("doc.paycount"), num(QStringLiteral("doc.paycount")) + 1);
    setNum(QStringLiteral("doc.change"), change);
    m_payments.push_back(p);
    m_store.appendDocumentPayment(p);
    Q_UNUSED(fromCache);
    return ResultCode::Ok;
}

int TarvikDevice::tender2(double amount, int type, const QString &card, const QString &authorisation)
{
    return command("Tender2", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        if (num(QStringLiteral("doc.error")))
            return fail(ResultCode::DocumentInError);
        const int kind = docType();
        if (kind == 3 || kind == 7)
            return fail(ResultCode::NotInThisDocument, docTitle(kind));
        if (!std::isfinite(amount) || amount <= 0 || amount > double(kMaxAmount))
            return fail(ResultCode::BadParameter, tr(u"сумма оплаты должна быть больше нуля",
                                                     u"the payment amount must be above zero"));
        const Payment p{type, static_cast<qint64>(std::nearbyint(amount)), card, authorisation};
        if (m_cachePayments) {
            // The driver keeps the payment until the document ends.
            if (p.type < 1 || p.type > 8)
                return fail(ResultCode::BadParameter, tr(u"тип оплаты 1..8", u"payment type 1..8"));
            if (p.amount <= 0)
                return fail(ResultCode::BadParameter);
            m_cache.push_back(p);
            return int(ResultCode::Ok);
        }
        if (isFiscalKind(kind) && businessDayOverdue())
            return fail(ResultCode::SessionTooLong);
        if (int f = printerFault()) {
            m_markDocError = true;
            return f;
        }
        if (int r = registerPayment(p, false))
            return r;
        const bool paidUp = num(QStringLiteral("doc.paid")) >= num(QStringLiteral("doc.total"));
        const bool autoClose =
            hasPositions(kind) && paidUp &&
            (kind == 2 || kind == 9 || m_settings.majorVersion < 6 || m_driverOptions.value(16) != 0);
        if (autoClose)
            return finishDocument(true);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::resetPayInfo()
{
    return command("ResetPayInfo", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        m_cache.clear();
        if (!m_payments.empty()) {
            m_store.clearDocumentPayments();
            m_payments.clear();
            setNum(QStringLiteral("doc.paid"), 0);
            setNum(QStringLiteral("doc.paycount"), 0);
            setNum(QStringLiteral("doc.change"), 0);
            setNum(QStringLiteral("doc.cashdelta"), 0);
            printDocLine(QStringLiteral("ОПЛАТА СБРОШЕНА"));
        }
        return int(ResultCode::Ok);
    });
}

void TarvikDevice::journal(int docType, qint64 total, const QStringList &lines)
{
    // A model without ЭКЛЗ still keeps the journal: the reports are what it lacks.
    const qint64 kpk = num(QStringLiteral("eklz.kpk")) + 1;
    setNum(QStringLiteral("eklz.kpk"), kpk);
    setNum(QStringLiteral("eklz.count"), num(QStringLiteral("eklz.count")) + 1);
    const QDateTime t = now();
    setText(QStringLiteral("eklz.last"), t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    m_store.appendJournal({kpk, num(QStringLiteral("bday.number")), num(QStringLiteral("cnt.all")), docType,
                           t.toString(QStringLiteral("yyyy-MM-dd")), t.toString(QStringLiteral("HH:mm")),
                           total, lines.join(u'\n')});
}

int TarvikDevice::finishDocument(bool automatic)
{
    const int kind = docType();
    const qint64 total = num(QStringLiteral("doc.total"));
    const qint64 paid = num(QStringLiteral("doc.paid"));
    if (hasPositions(kind)) {
        if (paid < total)
            return fail(ResultCode::NotFullyPaid,
                        tr(u"к оплате ", u"to pay ") + PaperTape::money(total - paid));
        if (total == 0 && kind == 1 && !num(QStringLiteral("opt.16"), optionDefault(16)))
            return fail(ResultCode::ZeroTotal);
    } else if (kind == 4 || kind == 5 || kind == 6) {
        if (m_payments.empty())
            return fail(ResultCode::NotFullyPaid, tr(u"нет ни одной оплаты", u"no payment registered"));
    }
    const qint64 change = num(QStringLiteral("doc.change"));
    const qint64 amount = hasPositions(kind) ? total : paid;
    QStringList out;
    if (hasPositions(kind)) {
        if (num(QStringLiteral("opt.25"), optionDefault(25)))
            out << PaperTape::rule();
        const QString star =
            num(QStringLiteral("opt.14"), optionDefault(14)) ? QStringLiteral("*") : QString();
        QString totalLine = PaperTape::twoColumns(QStringLiteral("ИТОГ"), star + PaperTape::money(total));
        if (num(QStringLiteral("opt.13"), optionDefault(13)))
            totalLine += QStringLiteral("  [Ж]");
        out << totalLine;
        const bool detailed =
            num(QStringLiteral("opt.3"), optionDefault(3)) || num(QStringLiteral("opt.4"), optionDefault(4));
        for (int i = 1; i <= 4 && detailed; ++i) {
            const qint64 t = num(QStringLiteral("doc.tax%1").arg(i));
            if (t == 0)
                continue;
            QString label = QStringLiteral("В Т.Ч. НАЛОГ %1").arg(QChar(u'А' + i - 1));
            if (num(QStringLiteral("opt.5"), optionDefault(5)))
                label += QStringLiteral(" %1%").arg(QString::number(getTaxRate(i) / 100.0, 'f', 2));
            out << PaperTape::twoColumns(label, PaperTape::money(t));
        }
    }
    for (const Payment &p : m_payments) {
        out << PaperTape::twoColumns(paymentName(p.type), PaperTape::money(p.amount));
        if (!p.card.isEmpty())
            out << PaperTape::twoColumns(QStringLiteral("  КАРТА"), p.card);
        if (!p.authorisation.isEmpty())
            out << PaperTape::twoColumns(QStringLiteral("  ДОКУМЕНТ"), p.authorisation);
    }
    if (change > 0)
        out << PaperTape::twoColumns(QStringLiteral("СДАЧА"), PaperTape::money(change));
    if (m_settings.majorVersion >= 6) {
        const QString end = text(QStringLiteral("extra.end"));
        if (!end.isEmpty())
            out << end.split(u'\n');
    }
    out << barCodeMark(false);
    const qint64 kpk = num(QStringLiteral("eklz.kpk")) + 1;
    if (isFiscalKind(kind)) {
        out << PaperTape::twoColumns(QStringLiteral("ЭКЛЗ %1").arg(getTextDeviceInfo(26)),
                                     QStringLiteral("КПК %1").arg(kpk, 8, 10, QLatin1Char('0')));
        out << PaperTape::centred(QStringLiteral("ФП"));
    }
    if (automatic)
        out << PaperTape::centred(QStringLiteral("ЧЕК ЗАВЕРШЕН АВТОМАТИЧЕСКИ"));
    out << PaperTape::rule(u'=');
    printDocLines(out);

    // Counters.
    const int dir = moneyDirection(kind);
    for (const Payment &p : m_payments) {
        qint64 net = p.amount;
        if (&p == &m_payments.back())
            net -= change;
        addCounter(p.type, dir * net);
    }
    if (kind == 1 || kind == 2 || kind == 8 || kind == 9) {
        for (int i = 1; i <= 4; ++i)
            addCounter(22 + i, (kind == 1 || kind == 9 ? 1 : -1) * num(QStringLiteral("doc.tax%1").arg(i)));
        const bool storno = num(QStringLiteral("opt.28"), optionDefault(28)) != 0;
        if (storno) {
            addCounter(31, num(QStringLiteral("doc.void.n")));
            addCounter(32, num(QStringLiteral("doc.void.s")));
            addCounter(33, num(QStringLiteral("doc.corr.n")));
            addCounter(34, num(QStringLiteral("doc.corr.s")));
        }
        addCounter(15, num(QStringLiteral("doc.surch.n")));
        addCounter(16, num(QStringLiteral("doc.surch.s")));
        addCounter(17, num(QStringLiteral("doc.disc.n")));
        addCounter(18, num(QStringLiteral("doc.disc.s")));
        if (kind == 1) {
            addCounter(49, num(QStringLiteral("doc.surch.n")));
            addCounter(50, num(QStringLiteral("doc.surch.s")));
            addCounter(51, num(QStringLiteral("doc.disc.n")));
            addCounter(52, num(QStringLiteral("doc.disc.s")));
            addCounter(35, num(QStringLiteral("doc.tare.n")));
            addCounter(36, num(QStringLiteral("doc.tare.s")));
            addCounter(37, num(QStringLiteral("doc.rtare.n")));
            addCounter(38, num(QStringLiteral("doc.rtare.s")));
        } else if (kind == 8) {
            addCounter(53, num(QStringLiteral("doc.surch.n")));
            addCounter(54, num(QStringLiteral("doc.surch.s")));
            addCounter(55, num(QStringLiteral("doc.disc.n")));
            addCounter(56, num(QStringLiteral("doc.disc.s")));
        }
    }
    switch (kind) {
    case 1:
        addCounter(10, amount);
        addCounter(41, 1);
        break;
    case 2:
        addCounter(13, 1);
        addCounter(14, amount);
        break;
    case 4:
        addCounter(19, 1);
        addCounter(20, amount);
        break;
    case 5:
        addCounter(21, 1);
        addCounter(22, amount);
        break;
    case 6:
        addCounter(11, 1);
        addCounter(12, amount);
        addCounter(44, 1);
        addCounter(45, amount);
        break;
    case 8:
        addCounter(42, 1);
        addCounter(43, amount);
        break;
    case 9:
        addCounter(11, 1);
        addCounter(12, amount);
        addCounter(46, 1);
        addCounter(47, amount);
        break;
    default:
        break;
    }
    // The slip printer prints its copies of the document on the inserted form.
    if (num(QStringLiteral("slip.mode")) == 2 && kind != 7) {
        const QStringList doc = m_store.documentPrint();
        const int copies = static_cast<int>(num(QStringLiteral("slip.copies")));
        for (int k = 1; k <= copies; ++k) {
            const qint64 blank = num(k == 1 ? QStringLiteral("slip.before") : QStringLiteral("slip.between"));
            for (qint64 r = 0; r < blank; ++r)
                m_tape.print(QString());
            m_tape.print(
                QStringLiteral("[ПОДКЛАДНОЙ ДОКУМЕНТ: КОПИЯ %1%2, %3]")
                    .arg(k)
                    .arg(k == num(QStringLiteral("slip.fiscal")) ? QStringLiteral(" ФИСКАЛЬНАЯ") : QString())
                    .arg(num(QStringLiteral("slip.side")) == 2 ? QStringLiteral("С ЛЕВОЙ СТОРОНЫ")
                                                               : QStringLiteral("С ПРАВОЙ СТОРОНЫ")));
            m_tape.print(doc);
        }
    }
    const int section = static_cast<int>(num(QStringLiteral("doc.section")));
    if (kind == 1)
        setNum(QStringLiteral("ss.%1").arg(section), num(QStringLiteral("ss.%1").arg(section)) + amount);
    if (kind != 7)
        setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
    if (isFiscalKind(kind)) {
        setNum(QStringLiteral("cnt.fiscal"), num(QStringLiteral("cnt.fiscal")) + 1);
        journal(kind, amount, m_store.documentPrint());
        setNum(QStringLiteral("last.receipt"),
               kind == 1 ? num(QStringLiteral("eklz.kpk")) : num(QStringLiteral("last.receipt")));
    } else if (kind != 7) {
        setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
    }
    clearDocument();
    return ResultCode::Ok;
}

int TarvikDevice::endDocument()
{
    return command("EndDocument", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        if (num(QStringLiteral("doc.error")))
            return fail(ResultCode::DocumentInError);
        if (int f = printerFault())
            return f;
        if (isFiscalKind(docType()) && businessDayOverdue())
            return fail(ResultCode::SessionTooLong);
        // Cached payments reach the device now, all or none.
        const std::vector<Payment> cached = m_cache;
        for (const Payment &p : cached) {
            if (int r = registerPayment(p, true))
                return r;
        }
        m_cache.clear();
        const int r = finishDocument(false);
        if (r != ResultCode::Ok)
            m_cache = cached;
        return r;
    });
}

int TarvikDevice::cancelDocument()
{
    return command("CancelDocument", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        if (int f = printerFault())
            return f;
        const qint64 total =
            hasPositions(docType()) ? num(QStringLiteral("doc.total")) : num(QStringLiteral("doc.paid"));
        printDocLines({PaperTape::centred(QStringLiteral("ЧЕК АННУЛИРОВАН")), PaperTape::rule(u'=')});
        if (docType() != 3 && docType() != 7) {
            addCounter(27, 1);
            addCounter(28, total);
        }
        if (docType() != 7) {
            setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
            setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
        }
        clearDocument();
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::openDrawer()
{
    return command("OpenDrawer", [&] {
        if (num(QStringLiteral("opt.30")))
            return fail(ResultCode::DrawerLocked);
        if (text(QStringLiteral("clerk")).isEmpty())
            return fail(ResultCode::NoClerk);
        m_drawerOpen = true;
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::printDuplicate()
{
    return command("PrintDuplicate", [&] {
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const qint64 kpk = num(QStringLiteral("last.receipt"));
        const auto receipt = m_store.journalEntry(kpk);
        if (kpk <= 0 || !receipt)
            return fail(ResultCode::NotFound, tr(u"нет чека для дубликата", u"no receipt to duplicate"));
        if (int f = printerFault())
            return f;
        m_tape.print(PaperTape::centred(QStringLiteral("ДУБЛИКАТ")));
        m_tape.print(receipt->text.split(u'\n'));
        m_tape.print(PaperTape::centred(QStringLiteral("ДУБЛИКАТ")));
        addCounter(39, 1);
        addCounter(40, receipt->total);
        setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
        setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Text

int TarvikDevice::textLine(const QString &line)
{
    return command("TextLine", [&] {
        if (!docOpen())
            return fail(ResultCode::NoDocument);
        const int kind = docType();
        if (kind != 3 && kind != 7 && m_settings.majorVersion < 5)
            return fail(ResultCode::NotSupported, tr(u"текст в чеке", u"text in a receipt"));
        if (line.size() > PaperTape::Width)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
        if (num(QStringLiteral("doc.error")))
            return fail(ResultCode::DocumentInError);
        if (int f = printerFault())
            return f;
        QString shown = line;
        if (kind == 7) {
            if (m_driverOptions.value(13)) {
                QString wide;
                for (QChar c : line.left(PaperTape::Width / 2))
                    wide += QString(c) + u' ';
                shown = wide.trimmed();
            }
            if (m_driverOptions.value(14))
                shown += QStringLiteral("  [ВЫС]");
            if (m_driverOptions.value(15)) {
                printDocLine(shown);
                shown = QString(
                    qMin<qsizetype>(line.size() * (m_driverOptions.value(13) ? 2 : 1), PaperTape::Width),
                    u'_');
            }
        }
        printDocLine(shown);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::addExtraString(const QString &line)
{
    return command("AddExtraString", [&] {
        if (m_settings.majorVersion < 4)
            return fail(ResultCode::NotSupported);
        if (line.size() > 80)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 80 символов", u"line longer than 80 characters"));
        const QString current = text(QStringLiteral("extra.start"));
        const int count = static_cast<int>(num(QStringLiteral("extra.start.n")));
        if (count >= 20)
            return fail(ResultCode::BadParameter, tr(u"не более 20 строк", u"at most 20 lines"));
        setText(QStringLiteral("extra.start"), count == 0 ? line : current + u'\n' + line);
        setNum(QStringLiteral("extra.start.n"), count + 1);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::clearExtraStrings()
{
    return command("ClearExtraStrings", [&] {
        if (m_settings.majorVersion < 4)
            return fail(ResultCode::NotSupported);
        setText(QStringLiteral("extra.start"), QString());
        setNum(QStringLiteral("extra.start.n"), 0);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::addExtraString2(const QString &line, const QString &number)
{
    return command("AddExtraString2", [&] {
        if (m_settings.majorVersion != 6)
            return fail(ResultCode::NotSupported);
        if (line.size() > PaperTape::Width)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
        QStringList lines = text(QStringLiteral("extra.end")).isEmpty()
                                ? QStringList()
                                : text(QStringLiteral("extra.end")).split(u'\n');
        qint64 n = 0;
        if (number.trimmed().isEmpty()) {
            n = lines.size() + 1;
        } else if (!parseWhole(number, &n) || n < 1 || n > 10) {
            return fail(ResultCode::BadParameter,
                        tr(u"номер строки 1..10 или пусто", u"line number 1..10 or empty"));
        }
        if (n > 10)
            return fail(ResultCode::BadParameter, tr(u"не более 10 строк", u"at most 10 lines"));
        while (lines.size() < n)
            lines << QStringLiteral(" ");
        lines[n - 1] = line.isEmpty() ? QStringLiteral(" ") : line;
        setText(QStringLiteral("extra.end"), lines.join(u'\n'));
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::clearExtraStrings2()
{
    return command("ClearExtraStrings2", [&] {
        if (m_settings.majorVersion != 6)
            return fail(ResultCode::NotSupported);
        setText(QStringLiteral("extra.end"), QString());
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Reports

QStringList TarvikDevice::shiftReportLines(bool zReport)
{
    static const char16_t *labels[] = {u"ПЛАТЕЖНОЕ СРЕДСТВО 1",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 2",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 3",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 4",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 5",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 6",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 7",
                                       u"ПЛАТЕЖНОЕ СРЕДСТВО 8",
                                       u"ПОСЛЕДНИЙ Z-ОТЧЕТ",
                                       u"ПРОДАЖИ",
                                       u"ВОЗВРАТЫ",
                                       u"СУММА ВОЗВРАТОВ",
                                       u"АННУЛИРОВАНИЯ",
                                       u"СУММА АННУЛИРОВАНИЙ",
                                       u"НАЦЕНКИ",
                                       u"СУММА НАЦЕНОК",
                                       u"СКИДКИ",
                                       u"СУММА СКИДОК",
                                       u"ВНЕСЕНИЯ",
                                       u"СУММА ВНЕСЕНИЙ",
                                       u"ВЫПЛАТЫ",
                                       u"СУММА ВЫПЛАТ",
                                       u"НАЛОГ А",
                                       u"НАЛОГ Б",
                                       u"НАЛОГ В",
                                       u"НАЛОГ Г",
                                       u"ОТМЕНЫ ЧЕКА",
                                       u"СУММА ОТМЕН",
                                       u"АВАРИЙНЫЕ ОТМЕНЫ",
                                       u"СУММА АВАРИЙНЫХ ОТМЕН",
                                       u"СТОРНО",
                                       u"СУММА СТОРНО",
                                       u"КОРРЕКЦИИ",
                                       u"СУММА КОРРЕКЦИЙ",
                                       u"ПРОДАЖИ ТАРЫ",
                                       u"СУММА ПРОДАЖ ТАРЫ",
                                       u"ВОЗВРАТЫ ТАРЫ",
                                       u"СУММА ВОЗВРАТОВ ТАРЫ",
                                       u"ДУБЛИКАТЫ",
                                       u"СУММА ДУБЛИКАТОВ",
                                       u"ЧЕКОВ ПРОДАЖ",
                                       u"ПОКУПКИ",
                                       u"СУММА ПОКУПОК",
                                       u"ВОЗВРАТЫ ПРОДАЖ",
                                       u"СУММА ВОЗВРАТОВ ПРОДАЖ",
                                       u"ВОЗВРАТЫ ПОКУПОК",
                                       u"СУММА ВОЗВРАТОВ ПОКУПОК",
                                       u"ОСТАТОК НА НАЧАЛО СМЕНЫ",
                                       u"НАЦЕНКИ ПРОДАЖ",
                                       u"СУММА НАЦЕНОК ПРОДАЖ",
                                       u"СКИДКИ ПРОДАЖ",
                                       u"СУММА СКИДОК ПРОДАЖ",
                                       u"НАЦЕНКИ ПОКУПОК",
                                       u"СУММА НАЦЕНОК ПОКУПОК",
                                       u"СКИДКИ ПОКУПОК",
                                       u"СУММА СКИДОК ПОКУПОК"};
    QStringList out;
    out << PaperTape::rule(u'=');
    out << headerLines();
    out << PaperTape::centred(zReport ? QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")
                                      : QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"));
    out << PaperTape::twoColumns(
        QStringLiteral("СМЕНА N %1")
            .arg(num(QStringLiteral("bday.number"), num(QStringLiteral("dev.zcount")) + 1)),
        now().toString(QStringLiteral("dd.MM.yy HH:mm")));
    out << PaperTape::twoColumns(QStringLiteral("КАССИР"), text(QStringLiteral("clerk")));
    if (num(QStringLiteral("opt.26"), optionDefault(26)) && num(QStringLiteral("bday.open")))
        out << PaperTape::twoColumns(
            QStringLiteral("НАЧАЛО СМЕНЫ"),
            QDateTime::fromString(text(QStringLiteral("bday.start")), QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                .toString(QStringLiteral("dd.MM.yy HH:mm")));
    out << PaperTape::rule();
    for (int k = 1; k <= 56; ++k) {
        if (k == 9)
            continue;
        const qint64 v = num(QStringLiteral("sc.%1").arg(k));
        const bool taxLine = k >= 23 && k <= 26;
        if (v == 0 && !(taxLine && num(QStringLiteral("opt.%1").arg(31 + k - 23))) && k != 10)
            continue;
        if (taxLine && !num(QStringLiteral("opt.6"), optionDefault(6)) && v == 0)
            continue;
        QString label = QString::fromUtf16(labels[k - 1]);
        if (k <= 8)
            label = paymentName(k);
        out << PaperTape::twoColumns(label, isSumCounter(k) ? PaperTape::money(v) : QString::number(v));
    }
    out << PaperTape::twoColumns(QStringLiteral("НАЛИЧНЫХ В КАССЕ"), PaperTape::money(drawerCash()));
    out << PaperTape::twoColumns(QStringLiteral("НАРАСТАЮЩИЙ ИТОГ"),
                                 PaperTape::money(num(QStringLiteral("tc.10"))));
    return out;
}

int TarvikDevice::doZReport()
{
    const qint64 z = num(QStringLiteral("dev.zcount")) + 1;
    QStringList out = shiftReportLines(true);
    const qint64 sales = num(QStringLiteral("sc.10"));
    const QString opened = text(QStringLiteral("bday.start"), nowText());
    if (num(QStringLiteral("opt.24"), optionDefault(24)) && hasEklz()) {
        out << PaperTape::centred(QStringLiteral("КОНТРОЛЬНАЯ ЛЕНТА ЭКЛЗ"));
        for (const JournalEntry &e : m_store.journalOfShift(num(QStringLiteral("bday.number"))))
            out << PaperTape::twoColumns(
                QStringLiteral("КПК %1 %2").arg(e.kpk, 8, 10, QLatin1Char('0')).arg(docTitle(e.documentType)),
                PaperTape::money(e.total));
    }
    out << PaperTape::twoColumns(QStringLiteral("Z-ОТЧЕТ N"), QString::number(z));
    out << PaperTape::centred(QStringLiteral("ФП"));
    out << PaperTape::rule(u'=');
    m_tape.print(out);
    setNum(QStringLiteral("dev.zcount"), z);
    setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
    setNum(QStringLiteral("cnt.fiscal"), num(QStringLiteral("cnt.fiscal")) + 1);
    journal(100, sales, out);
    const qint64 cash = drawerCash();
    m_store.appendZReport(
        {num(QStringLiteral("bday.number"), z), opened, nowText(), num(QStringLiteral("eklz.kpk")), sales,
         num(QStringLiteral("sc.45")), num(QStringLiteral("sc.14")), num(QStringLiteral("sc.43")),
         num(QStringLiteral("sc.47")), num(QStringLiteral("sc.20")), num(QStringLiteral("sc.22")),
         num(QStringLiteral("tc.10")), num(QStringLiteral("cnt.all"))});
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it.key().startsWith(QStringLiteral("sc.")) || it.key().startsWith(QStringLiteral("ss.")))
            remember(it.key());
    }
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("sc.")) || it.key().startsWith(QStringLiteral("ss.")))
            keys << it.key();
    for (const QString &k : keys)
        setNum(k, 0);
    setNum(QStringLiteral("sc.48"), num(QStringLiteral("opt.45")) ? cash : 0);
    setNum(QStringLiteral("sc.9"), z);
    setNum(QStringLiteral("tc.9"), z);
    setNum(QStringLiteral("tc.48"), num(QStringLiteral("sc.48")));
    setNum(QStringLiteral("bday.open"), 0);
    return ResultCode::Ok;
}

int TarvikDevice::printReport(int kind)
{
    return command("PrintReport", [&] {
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (kind != 1 && kind != 2 && kind != 3 && kind != 11)
            return fail(ResultCode::BadParameter,
                        tr(u"вид отчета 1, 2, 3 или 11", u"report kind 1, 2, 3 or 11"));
        if ((kind == 1 || kind == 2 || kind == 3) && text(QStringLiteral("clerk")).isEmpty())
            return fail(ResultCode::NoClerk);
        if (int f = printerFault())
            return f;
        if (kind == 3) {
            if (!num(QStringLiteral("bday.open")))
                return fail(ResultCode::SessionClosed, tr(u"после последнего Z-отчета не было документов",
                                                          u"no documents since the last Z report"));
            return doZReport();
        }
        QStringList out;
        if (kind == 1) {
            out = shiftReportLines(false);
        } else if (kind == 2) {
            out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("ОТЧЕТ ПО ОТДЕЛАМ (X2)"));
            for (int s = 1; s <= 99; ++s) {
                const qint64 v = num(QStringLiteral("ss.%1").arg(s));
                if (v != 0)
                    out << PaperTape::twoColumns(QStringLiteral("ОТДЕЛ %1").arg(s, 2, 10, QLatin1Char('0')),
                                                 PaperTape::money(v));
            }
            out << PaperTape::twoColumns(QStringLiteral("ИТОГ"),
                                         PaperTape::money(num(QStringLiteral("sc.10"))));
        } else {
            out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("ОТЧЕТ ПО ПРОГРАММИРОВАНИЮ"));
            out << PaperTape::twoColumns(QStringLiteral("МОДЕЛЬ"), getTextDeviceInfo(24));
            for (int o = 3; o <= 51; ++o)
                if (optionSupported(o) == ResultCode::Ok)
                    out << PaperTape::twoColumns(
                        QStringLiteral("ОПЦИЯ %1").arg(o),
                        QString::number(num(QStringLiteral("opt.%1").arg(o), optionDefault(o))));
            out << PaperTape::twoColumns(QStringLiteral("ПРОДОЛЖИТЕЛЬНОСТЬ СМЕНЫ, Ч"),
                                         QString::number(num(QStringLiteral("opt.37"), optionDefault(37))));
            for (int i = 1; i <= 4; ++i)
                out << PaperTape::twoColumns(QStringLiteral("СТАВКА НАЛОГА %1").arg(i),
                                             QString::number(getTaxRate(i) / 100.0, 'f', 2) + u'%');
            for (int m = 1; m <= 8; ++m)
                out << PaperTape::twoColumns(QStringLiteral("ПЛ.СРЕДСТВО %1").arg(m), paymentName(m));
            out << headerLines();
        }
        out << PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                     now().toString(QStringLiteral("HH:mm")));
        out << PaperTape::rule(u'=');
        m_tape.print(out);
        setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
        setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::testPrinter(int kind)
{
    return command("TestPrinter", [&] {
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (kind < 1 || kind > 3)
            return fail(ResultCode::BadParameter, tr(u"вид теста 1..3", u"test kind 1..3"));
        if (kind != 3 && !num(QStringLiteral("shift.open")))
            return fail(ResultCode::SessionClosed);
        if (int f = printerFault())
            return f;
        QStringList out;
        out << PaperTape::rule(u'=');
        if (kind == 1) {
            out << headerLines() << PaperTape::centred(QStringLiteral("ПРОБНЫЙ ЧЕК"))
                << PaperTape::twoColumns(QStringLiteral("ТОВАР"), PaperTape::money(100))
                << PaperTape::twoColumns(QStringLiteral("ИТОГ"), PaperTape::money(100))
                << PaperTape::centred(QStringLiteral("НЕФИСКАЛЬНЫЙ ДОКУМЕНТ"));
        } else if (kind == 2) {
            out << PaperTape::centred(QStringLiteral("ТЕСТ ПЕЧАТИ"));
            QString all;
            for (char16_t c = 0x21; c < 0x7f; ++c)
                all += QChar(c);
            for (char16_t c = u'А'; c <= u'я'; ++c)
                all += QChar(c);
            for (qsizetype i = 0; i < all.size(); i += PaperTape::Width)
                out << all.mid(i, PaperTape::Width);
            out << PaperTape::rule(u'#');
        } else {
            out << PaperTape::centred(QStringLiteral("ТЕСТ ПРИНТЕРА"))
                << PaperTape::twoColumns(QStringLiteral("МОДЕЛЬ"), getTextDeviceInfo(24))
                << PaperTape::twoColumns(QStringLiteral("ЗАВ. N"), m_settings.serialNumber)
                << PaperTape::twoColumns(QStringLiteral("ПРИНТЕР"), QStringLiteral("НОРМА"))
                << PaperTape::twoColumns(QStringLiteral("БУМАГА"), m_settings.faultPaperNearEnd
                                                                       ? QStringLiteral("МАЛО")
                                                                       : QStringLiteral("НОРМА"));
        }
        out << PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                     now().toString(QStringLiteral("HH:mm")));
        out << PaperTape::rule(u'=');
        m_tape.print(out);
        setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
        setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::taxChainReport(int chain, int amount)
{
    return command("TaxChainReport", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (chain < 1 || chain > 8)
            return fail(ResultCode::BadParameter, tr(u"номер цепочки 1..8", u"chain number 1..8"));
        if (amount <= 0)
            return fail(ResultCode::BadParameter,
                        tr(u"сумма должна быть больше нуля", u"the amount must be above zero"));
        if (int f = printerFault())
            return f;
        const QString c = getTaxChain(chain);
        std::array<int, 4> rates{};
        for (int i = 0; i < 4; ++i)
            rates[i] = getTaxRate(i + 1);
        const TaxChain::Result r = TaxChain::compute(c, amount, rates);
        QStringList out;
        out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("НАЛОГОВАЯ ЦЕПОЧКА %1").arg(chain))
            << c << PaperTape::twoColumns(QStringLiteral("СУММА"), PaperTape::money(amount));
        for (int i = 0; i < 4; ++i)
            if (r.tax[i])
                out << PaperTape::twoColumns(QStringLiteral("НАЛОГ %1 (%2%)")
                                                 .arg(QChar(u'А' + i))
                                                 .arg(QString::number(rates[i] / 100.0, 'f', 2)),
                                             PaperTape::money(r.tax[i]));
        out << PaperTape::twoColumns(QStringLiteral("ИТОГ"), PaperTape::money(amount + r.added))
            << PaperTape::rule(u'=');
        m_tape.print(out);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::taxChainsReport()
{
    return command("TaxChainsReport", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        if (int f = printerFault())
            return f;
        QStringList out;
        out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("НАЛОГОВЫЕ ЦЕПОЧКИ"));
        out << PaperTape::twoColumns(QStringLiteral("ЦЕПОЧКИ"), num(QStringLiteral("opt.7"))
                                                                    ? QStringLiteral("ВКЛЮЧЕНЫ")
                                                                    : QStringLiteral("ВЫКЛЮЧЕНЫ"));
        for (int i = 1; i <= 4; ++i)
            out << PaperTape::twoColumns(QStringLiteral("СТАВКА %1").arg(i),
                                         QString::number(getTaxRate(i) / 100.0, 'f', 2) + u'%');
        for (int i = 1; i <= 8; ++i)
            out << PaperTape::twoColumns(QStringLiteral("ЦЕПОЧКА %1").arg(i), getTaxChain(i));
        out << PaperTape::rule(u'=');
        m_tape.print(out);
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// ЭКЛЗ

bool TarvikDevice::hasEklz() const
{
    return m_settings.majorVersion >= 5 || (m_settings.majorVersion == 4 && m_settings.minorVersion != 3);
}

bool TarvikDevice::hasLineDisplay() const
{
    return m_settings.majorVersion < 4 || (m_settings.majorVersion == 4 && m_settings.minorVersion == 3);
}

QStringList TarvikDevice::eklzShiftTotals(const ZReportRecord &r, bool full)
{
    const QDateTime closed = QDateTime::fromString(r.closed, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    QStringList out;
    out << PaperTape::twoColumns(QStringLiteral("СМЕНА %1").arg(r.shift, 4, 10, QLatin1Char('0')),
                                 closed.toString(QStringLiteral("dd.MM.yy HH:mm")));
    out << PaperTape::twoColumns(QStringLiteral("  ПРОДАЖИ"), PaperTape::money(r.sales));
    if (full) {
        out << PaperTape::twoColumns(QStringLiteral("  ВОЗВРАТЫ ПРОДАЖ"), PaperTape::money(r.returns));
        out << PaperTape::twoColumns(QStringLiteral("  АННУЛИРОВАНИЯ"), PaperTape::money(r.annulments));
        out << PaperTape::twoColumns(QStringLiteral("  ПОКУПКИ"), PaperTape::money(r.purchases));
        out << PaperTape::twoColumns(QStringLiteral("  ВОЗВРАТЫ ПОКУПОК"),
                                     PaperTape::money(r.purchaseReturns));
        out << PaperTape::twoColumns(QStringLiteral("  ВНЕСЕНИЯ"), PaperTape::money(r.cashIn));
        out << PaperTape::twoColumns(QStringLiteral("  ВЫПЛАТЫ"), PaperTape::money(r.cashOut));
        out << PaperTape::twoColumns(QStringLiteral("  НАРАСТАЮЩИЙ ИТОГ"), PaperTape::money(r.grandTotal));
        out << PaperTape::twoColumns(QStringLiteral("  КПК ЗАКРЫТИЯ"), QString::number(r.kpk));
    }
    return out;
}

int TarvikDevice::eklzReport(int code, const QStringList &body)
{
    const bool electronic = code > 100;
    QStringList lines;
    lines << PaperTape::centred(QStringLiteral("ЭКЛЗ %1").arg(getTextDeviceInfo(26)));
    lines << PaperTape::twoColumns(QStringLiteral("ИНН %1").arg(m_settings.taxNumber),
                                   QStringLiteral("ЗАВ.N %1").arg(m_settings.serialNumber));
    lines << body;
    lines << PaperTape::twoColumns(now().toString(QStringLiteral("dd.MM.yy")),
                                   now().toString(QStringLiteral("HH:mm")));
    for (QString &l : lines)
        if (l.trimmed().isEmpty())
            l = QStringLiteral("-"); // an empty line ends the electronic text
    if (electronic) {
        m_reportLines = lines;
        return ResultCode::Ok;
    }
    if (int f = printerFault())
        return f;
    m_tape.print(PaperTape::rule(u'='));
    m_tape.print(lines);
    m_tape.print(PaperTape::rule(u'='));
    setNum(QStringLiteral("cnt.all"), num(QStringLiteral("cnt.all")) + 1);
    setNum(QStringLiteral("cnt.nonfiscal"), num(QStringLiteral("cnt.nonfiscal")) + 1);
    return ResultCode::Ok;
}

int TarvikDevice::eklzReportByNum(int code, qint64 first, qint64 second, int third)
{
    m_reportLines.clear();
    return command("EKLZPrintReportByNum", [&] {
        Q_UNUSED(third);
        if (!hasEklz())
            return fail(ResultCode::NotSupported, tr(u"в этой модели нет ЭКЛЗ", u"this model has no ЭКЛЗ"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const int base = code > 100 ? code - 100 : code;
        QStringList body;
        switch (base) {
        case 1: {
            body << PaperTape::centred(QStringLiteral("ИТОГ АКТИВИЗАЦИИ"));
            const QDateTime a = QDateTime::fromString(text(QStringLiteral("eklz.activated")),
                                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            body << PaperTape::twoColumns(QStringLiteral("АКТИВИЗАЦИЯ"),
                                          a.toString(QStringLiteral("dd.MM.yy HH:mm")));
            body << PaperTape::twoColumns(QStringLiteral("РЕГ. N"), m_settings.registrationNumber);
            body << PaperTape::twoColumns(QStringLiteral("КПК АКТИВИЗАЦИИ"), QStringLiteral("00000000"));
            body << PaperTape::twoColumns(QStringLiteral("ЗАПИСЕЙ В ЭКЛЗ"),
                                          QString::number(num(QStringLiteral("eklz.count"))));
            break;
        }
        case 2: {
            const auto entries = m_store.journalOfShift(first);
            if (entries.empty())
                return fail(ResultCode::EklzNoData, tr(u"смена ", u"shift ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("КОНТРОЛЬНАЯ ЛЕНТА СМЕНЫ %1").arg(first));
            for (const JournalEntry &e : entries) {
                body << PaperTape::twoColumns(QStringLiteral("КПК %1").arg(e.kpk, 8, 10, QLatin1Char('0')),
                                              QDate::fromString(e.date, QStringLiteral("yyyy-MM-dd"))
                                                      .toString(QStringLiteral("dd.MM.yy")) +
                                                  u' ' + e.time);
                body << e.text.split(u'\n');
            }
            break;
        }
        case 3: {
            const auto record = m_store.zReport(first);
            if (!record)
                return fail(ResultCode::EklzNoData,
                            tr(u"смена не закрыта: ", u"shift not closed: ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("ИТОГИ СМЕНЫ %1").arg(first));
            body << eklzShiftTotals(*record, true);
            break;
        }
        case 4: {
            const auto entry = m_store.journalEntry(first);
            if (!entry)
                return fail(ResultCode::EklzNoData, tr(u"КПК ", u"КПК ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("ДОКУМЕНТ ПО НОМЕРУ КПК %1").arg(first));
            body << entry->text.split(u'\n');
            break;
        }
        case 5:
        case 6: {
            if (first < 1 || second < first)
                return fail(ResultCode::BadParameter,
                            tr(u"начальная смена больше конечной", u"first shift after the last one"));
            const auto rows = m_store.zReports(first, second);
            if (rows.empty())
                return fail(ResultCode::EklzNoData, QStringLiteral("%1..%2").arg(first).arg(second));
            body << PaperTape::centred(
                QStringLiteral("%1 ОТЧЕТ ПО СМЕНАМ %2-%3")
                    .arg(base == 5 ? QStringLiteral("КРАТКИЙ") : QStringLiteral("ПОЛНЫЙ"))
                    .arg(first)
                    .arg(second));
            qint64 sum = 0;
            for (const ZReportRecord &r : rows) {
                body << eklzShiftTotals(r, base == 6);
                sum += r.sales;
            }
            body << PaperTape::twoColumns(QStringLiteral("ИТОГО ПРОДАЖ"), PaperTape::money(sum));
            break;
        }
        default:
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестный отчет ЭКЛЗ ", u"unknown ЭКЛЗ report ") + QString::number(code));
        }
        return eklzReport(code, body);
    });
}

int TarvikDevice::eklzReportByDate(int code, int department, const QDate &from, const QDate &to)
{
    m_reportLines.clear();
    return command("EKLZPrintReportByDate", [&] {
        Q_UNUSED(department);
        if (!hasEklz())
            return fail(ResultCode::NotSupported, tr(u"в этой модели нет ЭКЛЗ", u"this model has no ЭКЛЗ"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const int base = code > 100 ? code - 100 : code;
        if (base != 9 && base != 10)
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестный отчет ЭКЛЗ ", u"unknown ЭКЛЗ report ") + QString::number(code));
        if (!from.isValid() || !to.isValid() || from > to)
            return fail(ResultCode::BadParameter,
                        tr(u"начальная дата позже конечной", u"start date after the end date"));
        const auto rows = m_store.zReportsClosedBetween(from, to);
        if (rows.empty())
            return fail(ResultCode::EklzNoData, from.toString(QStringLiteral("dd.MM.yyyy")) +
                                                    QStringLiteral(" - ") +
                                                    to.toString(QStringLiteral("dd.MM.yyyy")));
        QStringList body;
        body << PaperTape::centred(
            QStringLiteral("%1 ОТЧЕТ ПО ДАТАМ")
                .arg(base == 9 ? QStringLiteral("КРАТКИЙ") : QStringLiteral("ПОЛНЫЙ")));
        body << PaperTape::centred(from.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(" - ") +
                                   to.toString(QStringLiteral("dd.MM.yy")));
        qint64 sum = 0;
        for (const ZReportRecord &r : rows) {
            body << eklzShiftTotals(r, base == 10);
            sum += r.sales;
        }
        body << PaperTape::twoColumns(QStringLiteral("ИТОГО ПРОДАЖ"), PaperTape::money(sum));
        return eklzReport(code, body);
    });
}

// ---------------------------------------------------------------------------------------------------
// Configuration

int TarvikDevice::optionDefault(int option)
{
    switch (option) {
    case 4:
    case 8:
    case 10:
    case 11:
    case 13:
    case 14:
    case 25:
    case 26:
    case 28:
    case 29:
    case 43:
    case 44:
    case 46:
    case 47:
        return 1;
    case 23:
        return 1;
    case 37:
        return 24;
    default:
        return 0;
    }
}

int TarvikDevice::optionSupported(int option) const
{
    const int major = m_settings.majorVersion, minor = m_settings.minorVersion;
    if (option < 3 || (option > 51 && option != 101))
        return ResultCode::BadParameter;
    switch (option) {
    case 7:
    case 30:
    case 35:
    case 36:
    case 38:
    case 39:
        return major >= 3 ? ResultCode::Ok : ResultCode::NotSupported;
    case 10:
        return (major == 4 && (minor == 1 || minor == 2)) ? ResultCode::NotSupported : ResultCode::Ok;
    case 24:
        return hasEklz() ? ResultCode::Ok : ResultCode::NotSupported;
    case 40:
    case 41:
        return hasLineDisplay() ? ResultCode::Ok : ResultCode::NotSupported;
    case 42:
        return major >= 5 ? ResultCode::Ok : ResultCode::NotSupported;
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
        return major == 6 ? ResultCode::Ok : ResultCode::NotSupported;
    default:
        return ResultCode::Ok;
    }
}

int TarvikDevice::setDeviceOpt(int option, int value)
{
    return command("SetDeviceOpt", [&] {
        if (int r = optionSupported(option))
            return fail(r, tr(u"опция ", u"option ") + QString::number(option));
        if (option == 101) {
            if (value < 0 || value > 6)
                return fail(ResultCode::BadParameter, tr(u"скорость обмена 0..6", u"exchange speed 0..6"));
            if (docOpen())
                return fail(ResultCode::DocumentOpen);
            setNum(QStringLiteral("dev.speed"), value);
            m_speed = value; // the driver follows the device to the new speed
            return int(ResultCode::Ok);
        }
        int lo = 0, hi = 1;
        switch (option) {
        case 22:
        case 23:
        case 43:
        case 44:
            hi = 2;
            break;
        case 37:
            lo = 1;
            hi = 24;
            break;
        case 38:
        case 39:
            hi = 3;
            break;
        case 48:
            lo = -31;
            hi = 31;
            break;
        default:
            break;
        }
        if (value < lo || value > hi)
            return fail(
                ResultCode::BadParameter,
                tr(u"значение опции %1: %2..%3", u"option %1 value: %2..%3").arg(option).arg(lo).arg(hi));
        static const int betweenShifts[] = {3,  4,  5,  8,  9,  11, 12, 13, 14, 21, 22,
                                            23, 25, 26, 27, 28, 29, 31, 32, 33, 34, 37};
        const int current =
            static_cast<int>(num(QStringLiteral("opt.%1").arg(option), optionDefault(option)));
        if (value != current && num(QStringLiteral("shift.open")) &&
            std::find(std::begin(betweenShifts), std::end(betweenShifts), option) != std::end(betweenShifts))
            return fail(ResultCode::OnlyBetweenSessions, tr(u"опция ", u"option ") + QString::number(option));
        if (option >= 49 && option <= 51 && value == 1 && !m_store.hasImage(1000 + option - 48))
            return fail(ResultCode::NotFound,
                        tr(u"рисунок %1 не загружен", u"picture %1 not loaded").arg(option - 48));
        if (docOpen() && option != 41 && option != 40)
            return fail(ResultCode::DocumentOpen);
        setNum(QStringLiteral("opt.%1").arg(option), value);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::getDeviceOpt(int option)
{
    if (!m_store.isOpen()) {

        return -1;
    }
    if (option == 101)
        return static_cast<int>(num(QStringLiteral("dev.speed"), m_settings.speed));
    if (option < 3 || option > 51)
        return -1;
    if (option == 37 && m_settings.majorVersion == 1)
        return 0; // version 1 cannot tell its shift duration (the programming report prints it)
    return static_cast<int>(num(QStringLiteral("opt.%1").arg(option), optionDefault(option)));
}

int TarvikDevice::setDriverOpt(int option, int value)
{
    return command(
        "SetDriverOpt",
        [&] {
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
            m_driverOptions[option] = value;
            return int(ResultCode::Ok);
        },
        false);
}

int TarvikDevice::getDriverOpt(int option) const
{
    return m_driverOptions.value(option, -1);
}

int TarvikDevice::setPaperType(int type, int printer)
{
    return command("SetPaperType", [&] {
        if (m_settings.majorVersion != 6)
            return fail(ResultCode::NotSupported);
        if (printer != 0)
            return fail(ResultCode::BadParameter, tr(u"принтер 0", u"printer 0"));
        if (type != 0 && type != 1 && type != 4 && type != 5 && type != 255)
            return fail(ResultCode::BadParameter,
                        tr(u"тип бумаги 0, 1, 4, 5 или 255", u"paper type 0, 1, 4, 5 or 255"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setNum(QStringLiteral("paper.type"), type);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setDate(const QString &day, const QString &month, int year)
{
    return command("SetDate", [&] {
        qint64 d = 0, m = 0;
        if (!parseWhole(day, &d) || !parseWhole(month, &m))
            return fail(ResultCode::BadDateTime, day + u'.' + month + u'.' + QString::number(year));
        const int y = year < 100 ? 2000 + year : year;
        const QDate date(y, static_cast<int>(m), static_cast<int>(d));
        if (!date.isValid() || y < 2000 || y > 2099)
            return fail(ResultCode::BadDateTime, day + u'.' + month + u'.' + QString::number(year));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const QDateTime current = now();
        const QDateTime wanted(date, current.time());
        if (wanted < current && num(QStringLiteral("bday.open")))
            return fail(ResultCode::BadDateTime, tr(u"дату нельзя переводить назад при открытой смене",
                                                    u"the date cannot go back during a shift"));
        const QString last = text(QStringLiteral("eklz.last"));
        if (!last.isEmpty() && wanted < QDateTime::fromString(last, QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
            return fail(ResultCode::BadDateTime, tr(u"дата раньше последнего фискального документа",
                                                    u"date before the last fiscal document"));
        setNum(QStringLiteral("clock.offset"), num(QStringLiteral("clock.offset")) + current.secsTo(wanted));
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setTime(const QString &hours, const QString &minutes, int seconds)
{
    return command("SetTime", [&] {
        qint64 h = 0, m = 0;
        if (!parseWhole(hours, &h) || !parseWhole(minutes, &m))
            return fail(ResultCode::BadDateTime, hours + u':' + minutes + u':' + QString::number(seconds));
        const QTime time(static_cast<int>(h), static_cast<int>(m), seconds);
        if (!time.isValid())
            return fail(ResultCode::BadDateTime, hours + u':' + minutes + u':' + QString::number(seconds));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const QDateTime current = now();
        const QDateTime wanted(current.date(), time);
        if (wanted < current && num(QStringLiteral("bday.open")))
            return fail(ResultCode::BadDateTime, tr(u"время нельзя переводить назад при открытой смене",
                                                    u"the time cannot go back during a shift"));
        const QString last = text(QStringLiteral("eklz.last"));
        if (!last.isEmpty() && wanted < QDateTime::fromString(last, QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
            return fail(ResultCode::BadDateTime, tr(u"время раньше последнего фискального документа",
                                                    u"time before the last fiscal document"));
        setNum(QStringLiteral("clock.offset"), num(QStringLiteral("clock.offset")) + current.secsTo(wanted));
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setOrderHeader(int line, const QString &header, int bold)
{
    return command("SetOrderHeader", [&] {
        if (line < 1 || line > 8)
            return fail(ResultCode::BadParameter, tr(u"номер строки 1..8", u"line number 1..8"));
        if (header.size() > PaperTape::Width)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
        if (bold != 0 && bold != 1)
            return fail(ResultCode::BadParameter);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setText(QStringLiteral("hdr.%1").arg(line), header);
        setNum(QStringLiteral("hdrb.%1").arg(line), bold);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::getTaxRate(int n) const
{
    if (n < 1 || n > 4)
        return -1;
    return static_cast<int>(num(QStringLiteral("tax.%1").arg(n), n == 1 ? 1800 : (n == 2 ? 1000 : 0)));
}

int TarvikDevice::setTaxRate(int n, int rate)
{
    return command("SetTaxRate", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (n < 1 || n > 4)
            return fail(ResultCode::BadParameter, tr(u"номер ставки 1..4", u"rate number 1..4"));
        if (rate < 0 || rate > 9999)
            return fail(ResultCode::BadParameter, tr(u"ставка в сотых долях процента: 0..9999",
                                                     u"rate in hundredths of a per cent: 0..9999"));
        if (num(QStringLiteral("shift.open")) || num(QStringLiteral("bday.open")))
            return fail(ResultCode::OnlyBetweenSessions);
        if (num(QStringLiteral("opt.7")))
            return fail(ResultCode::BadParameter, tr(u"ставки не меняются при включенных налоговых цепочках",
                                                     u"rates do not change while tax chains are on"));
        setNum(QStringLiteral("tax.%1").arg(n), rate);
        return int(ResultCode::Ok);
    });
}

QString TarvikDevice::getTaxChain(int n) const
{
    if (n < 1 || n > 8 || m_settings.majorVersion < 3)
        return QString();
    const QString fallback =
        n == 1 ? QStringLiteral("a0000000000000000000")
               : (n == 2 ? QStringLiteral("b0000000000000000000") : QStringLiteral("00000000000000000000"));
    return text(QStringLiteral("chain.%1").arg(n), fallback);
}

int TarvikDevice::setTaxChain(int n, const QString &chain)
{
    return command("SetTaxChain", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (n < 1 || n > 8)
            return fail(ResultCode::BadParameter, tr(u"номер цепочки 1..8", u"chain number 1..8"));
        QString why;
        const QString canonical = TaxChain::normalise(chain, &why);
        if (canonical.isEmpty())
            return fail(ResultCode::BadParameter, why);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setText(QStringLiteral("chain.%1").arg(n), canonical);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setPaymentMean(int n, const QString &name, int card, int cash, int drawer, int change)
{
    return command("SetPaymentMean", [&] {
        if (n < 1 || n > 8)
            return fail(ResultCode::BadParameter,
                        tr(u"номер платежного средства 1..8", u"payment mean 1..8"));
        for (int f : {card, cash, drawer, change})
            if (f != 0 && f != 1)
                return fail(ResultCode::BadParameter, tr(u"признаки 0 или 1", u"flags 0 or 1"));
        if (name.size() > 24)
            return fail(ResultCode::BadParameter,
                        tr(u"наименование длиннее 24 символов", u"name longer than 24 characters"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const QString p = QStringLiteral("pm.%1.").arg(n);
        const int oldCash = static_cast<int>(num(p + QStringLiteral("cash"), n == 8 ? 1 : 0));
        const int oldChange = static_cast<int>(num(p + QStringLiteral("change"), n == 8 ? 1 : 0));
        if ((cash != oldCash || change != oldChange) &&
            (num(QStringLiteral("shift.open")) || num(QStringLiteral("bday.open"))))
            return fail(ResultCode::OnlyBetweenSessions,
                        tr(u"признаки \"Наличные\" и \"Сдача\"", u"the cash and change flags"));
        setText(p + QStringLiteral("name"), name);
        setNum(p + QStringLiteral("card"), card);
        setNum(p + QStringLiteral("cash"), cash);
        setNum(p + QStringLiteral("drawer"), drawer);
        setNum(p + QStringLiteral("change"), change);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::setPrintDocumentMode(int mode, int side, int copies, int fiscalCopy, int rowsBefore,
                                       int rowsBetween)
{
    return command("SetPrintDocumentMode", [&] {
        if (mode != 1 && mode != 2)
            return fail(ResultCode::BadParameter, tr(u"режим 1 или 2", u"mode 1 or 2"));
        if (side != 1 && side != 2)
            return fail(ResultCode::BadParameter, tr(u"сторона 1 или 2", u"side 1 or 2"));
        if (copies < 0 || copies > 9 || fiscalCopy < 0 || fiscalCopy > 9 ||
            (copies > 0 && fiscalCopy > copies))
            return fail(ResultCode::BadParameter,
                        tr(u"копий 0..9, номер фискальной копии не больше числа копий",
                           u"copies 0..9, fiscal copy number not above the copies"));
        if (rowsBefore < 0 || rowsBefore > 99 || rowsBetween < 0 || rowsBetween > 99)
            return fail(ResultCode::BadParameter, tr(u"строк 0..99", u"rows 0..99"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setNum(QStringLiteral("slip.mode"), mode);
        setNum(QStringLiteral("slip.side"), side);
        setNum(QStringLiteral("slip.copies"), copies);
        setNum(QStringLiteral("slip.fiscal"), fiscalCopy);
        setNum(QStringLiteral("slip.before"), rowsBefore);
        setNum(QStringLiteral("slip.between"), rowsBetween);
        return int(ResultCode::Ok);
    });
}

QString TarvikDevice::descriptorDefault(int n)
{
    switch (n) {
    case 0:
        return QStringLiteral("ККМ");
    case 1:
        return QStringLiteral("ИНН");
    case 2:
        return QStringLiteral("ЗАВ. N");
    case 3:
        return QStringLiteral("ЭКЛЗ");
    case 4:
        return QStringLiteral("КПК");
    case 5:
        return QStringLiteral("ИТОГ");
    case 6:
        return QStringLiteral("СДАЧА");
    case 7:
        return QStringLiteral("НАЛИЧНЫМИ");
    case 8:
        return QStringLiteral("КАССИР");
    case 9:
        return QStringLiteral("ЧЕК");
    case 10:
        return QStringLiteral("СМЕНА");
    case 11:
        return QStringLiteral("СКИДКА");
    case 12:
        return QStringLiteral("НАЦЕНКА");
    case 13:
        return QStringLiteral("СТОРНО");
    case 14:
        return QStringLiteral("ОТДЕЛ");
    case 42:
        return QStringLiteral("ЗАКАЗ");
    case 80:
        return QStringLiteral("ПОКУПАТЕЛЬ");
    case 81:
        return QStringLiteral("КАРТА");
    case 82:
        return QStringLiteral("ДОКУМЕНТ");
    default:
        return QString();
    }
}

int TarvikDevice::setDescriptorText(int n, const QString &value)
{
    return command("SetDescriptorText", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (n < 0 || n > 122)
            return fail(ResultCode::BadParameter, tr(u"номер дескриптора 0..122", u"descriptor 0..122"));
        if (value.size() > 40)
            return fail(ResultCode::BadParameter,
                        tr(u"текст длиннее 40 символов", u"text longer than 40 characters"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setText(QStringLiteral("desc.%1").arg(n), value);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width,
                                 int fontSize, int type, int height, const QString &code)
{
    return command("ProgramBarCode", [&] {
        if (m_settings.majorVersion < 3 || m_settings.minorVersion < 1)
            return fail(ResultCode::NotSupported);
        if ((textAfter != 0 && textAfter != 1) || (textBefore != 0 && textBefore != 1))
            return fail(ResultCode::BadParameter, tr(u"расшифровка 0 или 1", u"text flags 0 or 1"));
        if (alignment < 0 || alignment > 2 || scaling < 0 || scaling > 3 || fontSize < 0 || fontSize > 1)
            return fail(ResultCode::BadParameter);
        if (width < 0 || width > 2)
            return fail(ResultCode::BadParameter, tr(u"толщина линий 0..2", u"line width 0..2"));
        if (type < 0 || type > 8)
            return fail(ResultCode::BadParameter, tr(u"тип кода 0..8", u"code type 0..8"));
        if (height < 1 || height > 255)
            return fail(ResultCode::BadParameter, tr(u"высота 1..255", u"height 1..255"));
        auto digits = [&](int lo, int hi) {
            if (code.size() < lo || code.size() > hi)
                return false;
            for (QChar c : code)
                if (!c.isDigit() || c.unicode() > 127)
                    return false;
            return true;
        };
        bool ok = false;
        switch (type) {
        case 0:
            ok = digits(11, 12);
            break;
        case 1:
            ok = digits(6, 8);
            break;
        case 2:
            ok = digits(12, 13);
            break;
        case 3:
            ok = digits(7, 8);
            break;
        case 4: {
            static const QString allowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
            ok = !code.isEmpty() && code.size() <= 40 &&
                 std::all_of(code.begin(), code.end(), [](QChar c) { return allowed.contains(c); });
            break;
        }
        case 5:
            ok = digits(2, 40) && code.size() % 2 == 0;
            break;
        case 6: {
            static const QString allowed = QStringLiteral("0123456789-$:/.+ABCD");
            ok = !code.isEmpty() && code.size() <= 40 &&
                 std::all_of(code.begin(), code.end(), [](QChar c) { return allowed.contains(c); });
            break;
        }
        default:
            ok = !code.isEmpty() && code.size() <= 40 && std::all_of(code.begin(), code.end(), [](QChar c) {
                return c.unicode() >= 32 && c.unicode() < 127;
            });
        }
        if (!ok)
            return fail(ResultCode::BadParameter,
                        tr(u"код \"", u"code \"") + code +
                            tr(u"\" недопустим для этого типа", u"\" is not valid for this type"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setNum(QStringLiteral("bc.after"), textAfter);
        setNum(QStringLiteral("bc.before"), textBefore);
        setNum(QStringLiteral("bc.align"), alignment);
        setNum(QStringLiteral("bc.scale"), scaling);
        setNum(QStringLiteral("bc.width"), width);
        setNum(QStringLiteral("bc.font"), fontSize);
        setNum(QStringLiteral("bc.type"), type);
        setNum(QStringLiteral("bc.height"), height);
        setText(QStringLiteral("bc.code"), code);
        setText(QStringLiteral("bc.mask"), QString());
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::programBarCodeDirect(const QString &mask)
{
    return command("ProgramBarCodeDirect", [&] {
        if (m_settings.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        if (mask.size() > 144)
            return fail(ResultCode::BadParameter,
                        tr(u"маска длиннее 144 символов", u"mask longer than 144 characters"));
        for (QChar c : mask)
            if (c != u'0' && c != u'1')
                return fail(ResultCode::BadParameter,
                            tr(u"маска состоит из 0 и 1", u"the mask is made of 0 and 1"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        setText(QStringLiteral("bc.mask"), mask);
        if (mask.isEmpty())
            setText(QStringLiteral("bc.code"), QString());
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::loadImage(int n, const QString &path)
{
    return command("LoadImage", [&] {
        if (m_settings.majorVersion < 3 || m_settings.minorVersion < 1)
            return fail(ResultCode::NotSupported);
        if (n < 0 || n > 255)
            return fail(ResultCode::BadParameter, tr(u"номер рисунка 0..255", u"image number 0..255"));
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        QFile f(path);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return fail(ResultCode::FileNotFound, path);
        if (QFileInfo(path).size() > 4 * 1024 * 1024)
            return fail(ResultCode::BadImage, tr(u"файл больше 4 МБ", u"file larger than 4 MB"));
        if (!f.open(QIODevice::ReadOnly))
            return fail(ResultCode::FileNotFound, path);
        const QByteArray data = f.readAll();
        BmpImage bmp;
        QString why;
        if (!bmp.parse(data, &why))
            return fail(ResultCode::BadImage, why);
        m_store.putImage({n, bmp.width, bmp.height, bmp.bitsPerPixel, QFileInfo(path).fileName(), data});
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::loadImages(const QString &path1, const QString &path2, const QString &path3)
{
    return command("LoadImages", [&] {
        if (m_settings.majorVersion != 6)
            return fail(ResultCode::NotSupported);
        if (docOpen())
            return fail(ResultCode::DocumentOpen);
        const QString paths[] = {path1, path2, path3};
        if (path1.isEmpty() && path2.isEmpty() && path3.isEmpty())
            return fail(ResultCode::FileNotFound, tr(u"не задан ни один файл", u"no file given"));
        for (int i = 0; i < 3; ++i) {
            if (paths[i].isEmpty())
                continue;
            QFile f(paths[i]);
            if (!QFileInfo(paths[i]).isFile() || !f.open(QIODevice::ReadOnly))
                return fail(ResultCode::FileNotFound, paths[i]);
            const QByteArray data = f.read(4 * 1024 * 1024 + 1);
            BmpImage bmp;
            QString why;
            if (data.size() > 4 * 1024 * 1024 || !bmp.parse(data, &why))
                return fail(ResultCode::BadImage, tr(u"рисунок %1: ", u"picture %1: ").arg(i + 1) + why);
            m_store.putImage(
                {1001 + i, bmp.width, bmp.height, bmp.bitsPerPixel, QFileInfo(paths[i]).fileName(), data});
        }
        return int(ResultCode::Ok);
    });
}

// Selecting or deleting an image: the model must have images, no document may be open, and the image
// must have been loaded. Returns the failure, or 0.
int TarvikDevice::checkLoadedImage(int n)
{
    if (m_settings.majorVersion < 3 || m_settings.minorVersion < 1)
        return fail(ResultCode::NotSupported);
    if (docOpen())
        return fail(ResultCode::DocumentOpen);
    if (n < 0 || n > 255 || !m_store.hasImage(n))
        return fail(ResultCode::NotFound, tr(u"рисунок %1 не загружен", u"image %1 not loaded").arg(n));
    return 0;
}

int TarvikDevice::setImage(int n)
{
    return command("SetImage", [&] {
        if (const int refused = checkLoadedImage(n))
            return refused;
        setNum(QStringLiteral("image.current"), n);
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::deleteImage(int n)
{
    return command("DeleteImage", [&] {
        if (const int refused = checkLoadedImage(n))
            return refused;
        m_store.deleteImage(n);
        if (num(QStringLiteral("image.current"), -1) == n)
            setNum(QStringLiteral("image.current"), -1);
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Customer line display

int TarvikDevice::initLineDisplay()
{
    return command("InitLineDisplay", [&] {
        if (!hasLineDisplay())
            return fail(ResultCode::NotSupported);
        setText(QStringLiteral("ld.text"), QString());
        QFile f(m_store.directory() + QStringLiteral("/display.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("\n");
        return int(ResultCode::Ok);
    });
}

// Text for the line display: the model must have one, it must not be locked (option 41), and the text
// must fit its two lines of 20. Returns the failure, or 0.
int TarvikDevice::checkDisplayWritable(qsizetype size)
{
    if (!hasLineDisplay())
        return fail(ResultCode::NotSupported);
    if (num(QStringLiteral("opt.41")))
        return fail(ResultCode::DisplayLocked);
    if (size > 40)
        return fail(ResultCode::BadParameter, tr(u"не более 40 символов", u"at most 40 characters"));
    return 0;
}

int TarvikDevice::stringToLineDisplay(const QString &line)
{
    return command("StringToLineDisplay", [&] {
        if (const int refused = checkDisplayWritable(line.size()))
            return refused;
        setText(QStringLiteral("ld.text"), line);
        QFile f(m_store.directory() + QStringLiteral("/display.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((line.left(20) + u'\n' + line.mid(20) + u'\n').toUtf8());
        return int(ResultCode::Ok);
    });
}

int TarvikDevice::stringToLineDisplayDirect(const QString &data)
{
    return command("StringToLineDisplayDirect", [&] {
        if (const int refused = checkDisplayWritable(data.size()))
            return refused;
        QFile f(m_store.directory() + QStringLiteral("/display.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(
                (QStringLiteral("[") + QString::fromLatin1(data.toUtf8().toHex(' ')) + QStringLiteral("]\n"))
                    .toUtf8());
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Information

int TarvikDevice::counterCount() const
{
    switch (m_settings.majorVersion) {
    case 1:
    case 2:
    case 3:
        return 0;
    case 5:
        return 40;
    case 6:
        return 56;
    default:
        return 38;
    }
}

int TarvikDevice::getDeviceInfo(int n)
{
    if (!m_store.isOpen()) {

        return -1;
    }
    reloadFaults();
    const int major = m_settings.majorVersion;
    const bool fault = m_settings.faultPrinterError;
    const bool paperEnd = m_settings.faultPaperEnd;
    if (n >= 51 && n <= 88) {
        const int mean = n % 10;
        const int group = n / 10;
        if (mean < 1 || mean > 8)
            return -1;
        const QString p = QStringLiteral("pm.%1.").arg(mean);
        switch (group) {
        case 5:
            return major >= 5 ? static_cast<int>(num(p + QStringLiteral("card"), mean <= 5 ? 1 : 0)) : 0;
        case 6:
            return static_cast<int>(num(p + QStringLiteral("cash"), mean == 8 ? 1 : 0));
        case 7:
            return static_cast<int>(num(p + QStringLiteral("drawer"), mean >= 6 && mean != 7 ? 1 : 0));
        case 8:
            return static_cast<int>(num(p + QStringLiteral("change"), mean == 8 ? 1 : 0));
        default:
            return -1;
        }
    }
    if (n >= 91 && n <= 98)
        return major >= 3 ? static_cast<int>(num(QStringLiteral("hdrb.%1").arg(n - 90))) : 0;
    switch (n) {
    case 1:
        return m_settings.faultPaperNearEnd ? 1 : 0;
    case 2:
        return m_settings.registrationNumber.trimmed().isEmpty() ? 0 : 1;
    case 3:
        return num(QStringLiteral("dev.zcount")) >= kFiscalMemoryShifts - 100 ? 1 : 0;
    case 4:
        return num(QStringLiteral("shift.open")) ? 1 : 0;
    case 5:
        return text(QStringLiteral("clerk")).isEmpty() ? 0 : 1;
    case 6:
        return docOpen() && isFiscalKind(docType()) ? 1 : 0;
    case 7:
        return docOpen() && !isFiscalKind(docType()) ? 1 : 0;
    case 8:
        return 0;
    case 9:
        return fault ? 1 : 0;
    case 10:
        return paperEnd ? 1 : 0;
    case 11:
        return num(QStringLiteral("dev.zcount")) >= kFiscalMemoryShifts ? 1 : 0;
    case 12:
        return 0;
    case 13:
        return num(QStringLiteral("doc.error")) ? 1 : 0;
    case 14:
        return businessDayOverdue() ? 1 : 0;
    case 24:
        return static_cast<int>(num(QStringLiteral("cnt.fiscal")));
    case 25:
        return static_cast<int>(num(QStringLiteral("cnt.nonfiscal")));
    case 26:
        return static_cast<int>(num(QStringLiteral("cnt.all")));
    case 27:
        return static_cast<int>(num(QStringLiteral("dev.zcount")));
    case 30: {
        const QTime t = now().time();
        return t.hour() * 10000 + t.minute() * 100 + t.second();
    }
    case 31: {
        const QDate d = now().date();
        return d.day() * 10000 + d.month() * 100 + d.year() % 100;
    }
    case 32:
        return (fault || paperEnd || m_settings.faultNoLink) ? 0 : 1;
    case 33:
        return major >= 6 ? 1 : 0;
    case 34:
        return m_drawerOpen ? 1 : 0;
    case 35:
        return 0;
    case 36:
        return fault ? 0 : 1;
    case 37:
        return major >= 6 ? 1 : 0;
    case 38:
        return fault ? 1 : 0;
    case 39:
        return (m_settings.faultPaperNearEnd || paperEnd) ? 1 : 0;
    case 40:
        return hasEklz() && num(QStringLiteral("eklz.count")) * 10 >= qint64(m_settings.eklzCapacity) * 9 ? 1
                                                                                                          : 0;
    case 41:
        return hasEklz() && num(QStringLiteral("eklz.count")) >= m_settings.eklzCapacity ? 1 : 0;
    case 42:
        return major >= 5 ? (num(QStringLiteral("bday.open")) ? 1 : 0) : -1;
    case 43:
        return major >= 6 ? 0 : -1;
    case 44:
        return major >= 6 ? (paperEnd ? 1 : 0) : -1;
    case 45:
        return major == 6 ? static_cast<int>(num(QStringLiteral("paper.type"))) : -1;
    case 102:
        return docOpen() ? 1 : 0;
    case 103: {
        if (num(QStringLiteral("slip.mode")) != 2)
            return 0;
        return static_cast<int>(
            num(QStringLiteral("slip.side")) * 1000000 + num(QStringLiteral("slip.copies")) * 100000 +
            num(QStringLiteral("slip.fiscal")) * 10000 + num(QStringLiteral("slip.before")) * 100 +
            num(QStringLiteral("slip.between")));
    }
    case 201:
        return major;
    case 202:
        return m_settings.minorVersion;
    default:
        return -1;
    }
}

QString TarvikDevice::getTextDeviceInfo(int n)
{
    if (n < 0) {
        const qsizetype i = -static_cast<qsizetype>(n) - 1;
        return i < m_reportLines.size() ? m_reportLines.at(i) : QString();
    }
    if (!m_store.isOpen()) {

        return QString();
    }
    const int major = m_settings.majorVersion;
    if (n >= 1 && n <= 8)
        return major >= 5 ? paymentName(n) : QString();
    if (n >= 31 && n <= 38)
        return major >= 3 ? text(QStringLiteral("hdr.%1").arg(n - 30),
                                 n == 31 ? QStringLiteral("Tarvik 402") : QString())
                          : QString();
    if (n >= 1000 && n <= 1122)
        return major >= 5 ? text(QStringLiteral("desc.%1").arg(n - 1000), descriptorDefault(n - 1000))
                          : QString();
    if (n >= 1200 && n <= 1322)
        return ResultCode::isKnown(n - 1200) ? ResultCode::text(n - 1200, m_language) : QString();
    const QDateTime last =
        QDateTime::fromString(text(QStringLiteral("eklz.last")), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    switch (n) {
    case 20:
        return m_settings.serialNumber;
    case 21:
        return m_settings.taxNumber;
    case 22:
        return m_settings.registrationNumber;
    case 23:
        return PaperTape::money(num(QStringLiteral("tc.10")));
    case 24:
        return QStringLiteral("Tarvik 402TK %1.%2").arg(major).arg(m_settings.minorVersion);
    case 25:
        return hasEklz() ? QString::number(num(QStringLiteral("eklz.kpk"))) : QString();
    case 26: {
        if (!hasEklz())
            return QString();
        QString digits;
        for (QChar c : m_settings.serialNumber)
            if (c.isDigit())
                digits += c;
        return QStringLiteral("30") + digits.right(8).rightJustified(8, u'0');
    }
    case 27:
        return hasEklz() && last.isValid() ? last.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case 28:
        return hasEklz() && last.isValid() ? last.toString(QStringLiteral("HH:mm")) : QString();
    default:
        return QString();
    }
}

double TarvikDevice::getDoubleDeviceInfo(int n)
{
    if (!m_store.isOpen()) {

        return -1;
    }
    const int k = n > 400 ? n - 400 : n - 300;
    if (n <= 300 || n > 456 || (n > 356 && n <= 400) || k < 1 || k > counterCount())
        return -1;
    const qint64 v =
        num(QStringLiteral("%1.%2").arg(n > 400 ? QStringLiteral("tc") : QStringLiteral("sc")).arg(k));
    if (k == 9)
        return double(num(QStringLiteral("dev.zcount")));
    return isSumCounter(k) ? double(v) / 100.0 : double(v);
}

int TarvikDevice::getDocInfo(int n)
{
    if (!m_store.isOpen()) {

        return -1;
    }
    const bool open = docOpen();
    switch (n) {
    case 1:
        return open ? static_cast<int>(num(QStringLiteral("doc.number"))) : 0;
    case 2:
        return open ? static_cast<int>(num(QStringLiteral("doc.units"))) : 0;
    case 3:
        return open ? static_cast<int>(num(QStringLiteral("doc.unique"))) : 0;
    case 4:
    case 10:
        return open ? static_cast<int>(
                          qBound<qint64>(qint64(INT_MIN), num(QStringLiteral("doc.total")), qint64(INT_MAX)))
                    : 0;
    case 5:
    case 13:
        return open ? static_cast<int>(num(QStringLiteral("doc.paycount")) + qint64(m_cache.size())) : 0;
    case 6:
    case 11: {
        if (!open)
            return 0;
        qint64 paid = num(QStringLiteral("doc.paid"));
        for (const Payment &p : m_cache)
            paid += p.amount;
        return static_cast<int>(qBound<qint64>(qint64(INT_MIN), paid, qint64(INT_MAX)));
    }
    case 7:
        return open ? static_cast<int>(
                          qMax<qint64>(0, num(QStringLiteral("doc.total")) - num(QStringLiteral("doc.paid"))))
                    : 0;
    case 8:
        return open ? static_cast<int>(num(QStringLiteral("doc.change"))) : 0;
    case 9:
        return kMaxLines - (open ? static_cast<int>(m_lines.size()) : 0);
    case 12:
        return open ? static_cast<int>(num(QStringLiteral("doc.records"))) : 0;
    case 14:
        return open ? docType() : 0;
    case 15:
        if (m_settings.majorVersion < 3)
            return -1;
        return static_cast<int>(kDocMemory - (open ? num(QStringLiteral("doc.mem")) : 0));
    default:
        return -1;
    }
}
