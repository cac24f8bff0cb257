/*
 * Implements the driver's configuration commands for the simulated device: options, exchange
 * speed, paper type, date and time, receipt header, tax rates and chains, payment means, slip mode
 * and descriptors. Each setter goes through the command frame's run(): a parameter step checks the
 * arguments, requirements follow, and the body writes into the device values, so a refusal
 * anywhere leaves the values as the frame restores them. The getters read the values directly,
 * with no frame. Date and time are set by moving the device's clock offset. commands() maps each
 * driver command name to a call that unpacks its arguments.
 */
#include "DeviceConfiguration.h"

#include "DriverState.h"
#include "TarvikDevice.h"

#include "TaxChain.h"

#include <algorithm>
#include <iterator>

using Doc = Requires::Document;
using Model = Requires::Model;

// ---------------------------------------------------------------------------------------------------
// Options

int DeviceConfiguration::optionSupported(int option) const
{
    // Checks which option numbers this firmware version accepts: numbers outside the range are bad
    // parameters, known options missing from the version are not supported, and any other number
    // from 3 to 51 is accepted.
    const int major = settings().majorVersion, minor = settings().minorVersion;
    // 101 is the only option above 51, so 52 is a BadParameter while 101 passes.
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
        // Option 10 is missing on 4.1 and 4.2 only; 4.0 and 4.3 accept it.
        return (major == 4 && (minor == 1 || minor == 2)) ? ResultCode::NotSupported : ResultCode::Ok;
    case 24:
        return m_model.hasEklz() ? ResultCode::Ok : ResultCode::NotSupported;
    case 40:
    case 41:
        return m_model.hasLineDisplay() ? ResultCode::Ok : ResultCode::NotSupported;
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

int DeviceConfiguration::setDeviceOpt(int option, int value)
{
    // Runs with default requirements; every check is made inside the body in a fixed order:
    // supported, range, shift, picture, open document.
    return m_frame.run("SetDeviceOpt", {}, [&] {
        // The refusal names the option: option 55 fails as BadParameter with the detail option 55,
        // and option 46 on version 5 fails as NotSupported.
        if (int r = optionSupported(option))
            return fail(r, tr(u"опция ", u"option ") + QString::number(option));
        // Option 101 returns from this branch, so the range table, the shift list and the picture
        // check below never apply to it.
        if (option == 101) {
            if (value < 0 || value > 6)
                return fail(ResultCode::BadParameter, tr(u"скорость обмена 0..6", u"exchange speed 0..6"));
            if (int r = m_frame.check({.document = Doc::None}))
                return r;
            m_values.set(Key::deviceSpeed, value);
            driverState().setSpeed(value); // the driver follows the device to the new speed
            return int(ResultCode::Ok);
        }
        // Options take 0..1 unless listed: option 37 takes 1..24 and option 48 takes -31..31.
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
        // The refusal names the option's limits: option 38 set to 4 gives the detail 38 value:
        // 0..3.
        if (value < lo || value > hi)
            return fail(
                ResultCode::BadParameter,
                tr(u"значение опции %1: %2..%3", u"option %1 value: %2..%3").arg(option).arg(lo).arg(hi));
        // Options that change only between shifts; the rule applies only when the value differs,
        // so setting the current value again passes during a shift.
        static const int betweenShifts[] = {3,  4,  5,  8,  9,  11, 12, 13, 14, 21, 22,
                                            23, 25, 26, 27, 28, 29, 31, 32, 33, 34, 37};
        const int current = static_cast<int>(m_values.get(Key::option(option)));
        if (value != current && m_values.get(Key::shiftOpen) &&
            std::find(std::begin(betweenShifts), std::end(betweenShifts), option) != std::end(betweenShifts))
            return fail(ResultCode::OnlyBetweenSessions, tr(u"опция ", u"option ") + QString::number(option));
        // Turning options 49..51 on needs a picture in the store under 1000 + option - 48: option
        // 50 checks image 1002 and names picture 2. Turning them off needs none.
        if (option >= 49 && option <= 51 && value == 1 && !m_state.store().hasImage(1000 + option - 48))
            return fail(ResultCode::NotFound,
                        tr(u"рисунок %1 не загружен", u"picture %1 not loaded").arg(option - 48));
        if (option != 41 && option != 40) { // the line display's options change while a document is open
            if (int r = m_frame.check({.document = Doc::None}))
                return r;
        }
        m_values.set(Key::option(option), value);
        return int(ResultCode::Ok);
    });
}

int DeviceConfiguration::getDeviceOpt(int option)
{
    // No frame here: the last error is not reset and nothing is checked beyond the open store,
    // which otherwise gives -1.
    if (!m_state.store().isOpen())
        return -1;
    if (option == 101)
        return static_cast<int>(m_values.get(Key::deviceSpeed, settings().speed));
    // In-range options that optionSupported would refuse still return their stored value, since it
    // is not consulted here.
    if (option < 3 || option > 51)
        return -1;
    if (option == 37 && settings().majorVersion == 1)
        return 0; // version 1 cannot tell its shift duration (the programming report prints it)
    return static_cast<int>(m_values.get(Key::option(option)));
}

int DeviceConfiguration::setPaperType(int type, int printer)
{
    // Model::Version6 is checked before the parameters, so older versions get NotSupported even
    // for bad arguments.
    return m_frame.run(
        "SetPaperType", {.model = Model::Version6},
        [&] {
            // Only printer 0 is accepted.
            if (printer != 0)
                return fail(ResultCode::BadParameter, tr(u"принтер 0", u"printer 0"));
            if (type != 0 && type != 1 && type != 4 && type != 5 && type != 255)
                return fail(ResultCode::BadParameter,
                            tr(u"тип бумаги 0, 1, 4, 5 или 255", u"paper type 0, 1, 4, 5 or 255"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            m_values.set(Key::paperType, type);
            return int(ResultCode::Ok);
        });
}

// ---------------------------------------------------------------------------------------------------
// Clock

int DeviceConfiguration::moveClock(const QDateTime &current, const QDateTime &wanted, const char16_t *backRu,
                                   const char16_t *backEn, const char16_t *beforeRu, const char16_t *beforeEn)
{
    // Turning the clock back is refused while the business day is open; moving it forward is not
    // limited here.
    if (wanted < current && m_values.get(Key::dayOpen))
        return fail(ResultCode::BadDateTime, tr(backRu, backEn));
    const QString last = m_values.get(Key::eklzLast);
    // Nothing may fall before the stored time of the last ЭКЛЗ record; an empty value means there
    // is none yet.
    if (!last.isEmpty() && wanted < DeviceClock::parseTime(last))
        return fail(ResultCode::BadDateTime, tr(beforeRu, beforeEn));
    // From the current whole second, so the clock reads the time set (not a second short of it).
    const QDateTime currentSecond = current.addMSecs(-current.time().msec());
    // The offset accumulates: from 10:00:05.700 to 12:00:00, currentSecond is 10:00:05 and 7195 s
    // are added; from the unrounded time secsTo gives 7194.
    m_values.add(Key::clockOffset, currentSecond.secsTo(wanted));
    return ResultCode::Ok;
}

int DeviceConfiguration::setDate(const QString &day, const QString &month, int year)
{
    // Filled by the parameter step and read by the body; both lambdas capture it by reference.
    QDate date;
    return m_frame.run(
        "SetDate", {},
        [&] {
            qint64 d = 0, m = 0;
            // Range first: a number beyond int must not wrap into a valid one.
            if (!parseWhole(day, &d) || !parseWhole(month, &m) || d < 1 || d > 31 || m < 1 || m > 12)
                return fail(ResultCode::BadDateTime, day + u'.' + month + u'.' + QString::number(year));
            // Two-digit years count from 2000, so 24 becomes 2024; a negative year such as -5 maps
            // to 1995 and is refused below.
            const int y = year < 100 ? 2000 + year : year;
            date = QDate(y, static_cast<int>(m), static_cast<int>(d));
            // QDate rejects days beyond the month, so 31.04 or 29.02.2023 fail; a year 100..1999
            // makes a valid QDate but fails the range.
            if (!date.isValid() || y < 2000 || y > 2099)
                return fail(ResultCode::BadDateTime, day + u'.' + month + u'.' + QString::number(year));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            // The new date keeps the clock's current time of day; only the date moves.
            const QDateTime current = m_clock.now();
            return moveClock(
                current, DeviceClock::deviceTime(date, current.time()),
                u"дату нельзя переводить назад при открытой смене", u"the date cannot go back during a shift",
                u"дата раньше последнего фискального документа", u"date before the last fiscal document");
        });
}

int DeviceConfiguration::setTime(const QString &hours, const QString &minutes, int seconds)
{
    QTime time;
    return m_frame.run(
        "SetTime", {},
        [&] {
            qint64 h = 0, m = 0;
            // As in setDate, hours and minutes are parsed to 64 bits and range-checked before the
            // cast to int.
            if (!parseWhole(hours, &h) || !parseWhole(minutes, &m) || h < 0 || h > 23 || m < 0 || m > 59)
                return fail(ResultCode::BadDateTime,
                            hours + u':' + minutes + u':' + QString::number(seconds));
            // Seconds arrive as an int and are checked only by QTime: 60 or -1 makes it invalid.
            time = QTime(static_cast<int>(h), static_cast<int>(m), seconds);
            if (!time.isValid())
                return fail(ResultCode::BadDateTime,
                            hours + u':' + minutes + u':' + QString::number(seconds));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            const QDateTime current = m_clock.now();
            // The current date is kept, so setting 09:00 at 10:00 is a move back, refused while
            // the business day is open.
            return moveClock(current, DeviceClock::deviceTime(current.date(), time),
                             u"время нельзя переводить назад при открытой смене",
                             u"the time cannot go back during a shift",
                             u"время раньше последнего фискального документа",
                             u"time before the last fiscal document");
        });
}

// ---------------------------------------------------------------------------------------------------
// Header

int DeviceConfiguration::setOrderHeader(int line, const QString &header, int bold)
{
    return m_frame.run(
        "SetOrderHeader", {},
        [&] {
            // Eight header lines, each stored under its own key together with its bold flag.
            if (line < 1 || line > 8)
                return fail(ResultCode::BadParameter, tr(u"номер строки 1..8", u"line number 1..8"));
            if (header.size() > PaperTape::Width)
                return fail(ResultCode::BadParameter,
                            tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
            if (bold != 0 && bold != 1)
                return fail(ResultCode::BadParameter);
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            m_values.set(Key::header(line), header);
            m_values.set(Key::headerBold(line), bold);
            return int(ResultCode::Ok);
        });
}

TapeLines DeviceConfiguration::headerLines() const
{
    TapeLines out;
    // Option 11 centres every header line: bold ones within PaperTape::BoldWidth, plain ones with
    // centred()'s default width.
    const bool centre = m_values.get(Key::option(11)) != 0;
    for (int i = 1; i <= 8; ++i) {
        const QString line = m_values.get(Key::header(i));
        // Empty lines are left out rather than printed blank, so clearing a line removes it from
        // the printout.
        if (line.isEmpty())
            continue;
        if (m_values.get(Key::headerBold(i))) {
            out << PaperTape::bold(centre ? PaperTape::centred(line, PaperTape::BoldWidth) : line);
        } else {
            // Plain, whatever it ends with: a header of 48 characters may end like a bold line.
            const QString shown = centre ? PaperTape::centred(line) : line;
            out.add(shown, PrintLine::text(shown));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Taxes

int DeviceConfiguration::getTaxRate(int n) const
{
    if (n < 1 || n > 4)
        return -1;
    return static_cast<int>(m_values.get(Key::taxRate(n)));
}

int DeviceConfiguration::setTaxRate(int n, int rate)
{
    return m_frame.run(
        "SetTaxRate", {.model = Model::Version3},
        [&] {
            if (n < 1 || n > 4)
                return fail(ResultCode::BadParameter, tr(u"номер ставки 1..4", u"rate number 1..4"));
            // Rates are in hundredths of a per cent: 1800 is 18%, 9999 is 99.99%.
            if (rate < 0 || rate > 9999)
                return fail(ResultCode::BadParameter, tr(u"ставка в сотых долях процента: 0..9999",
                                                         u"rate in hundredths of a per cent: 0..9999"));
            return int(ResultCode::Ok);
        },
        {.betweenShifts = true},
        [&] {
            // Checked in the body, after betweenShifts, so during a shift the refusal is
            // OnlyBetweenSessions even with chains on.
            if (m_values.get(Key::option(7)))
                return fail(ResultCode::BadParameter,
                            tr(u"ставки не меняются при включенных налоговых цепочках",
                               u"rates do not change while tax chains are on"));
            m_values.set(Key::taxRate(n), rate);
            return int(ResultCode::Ok);
        });
}

QString DeviceConfiguration::getTaxChain(int n) const
{
    // Chains read as empty before version 3 and for numbers outside 1..8.
    if (n < 1 || n > 8 || settings().majorVersion < 3)
        return QString();
    return m_values.get(Key::taxChain(n));
}

int DeviceConfiguration::setTaxChain(int n, const QString &chain)
{
    // Set by the parameter step, stored by the body.
    QString canonical;
    return m_frame.run(
        "SetTaxChain", {.model = Model::Version3},
        [&] {
            if (n < 1 || n > 8)
                return fail(ResultCode::BadParameter, tr(u"номер цепочки 1..8", u"chain number 1..8"));
            QString why;
            // An empty result means the chain was refused, with the reason in why; the canonical
            // form is what is stored, so GetTaxChain returns it rather than the text given.
            canonical = TaxChain::normalise(chain, &why);
            if (canonical.isEmpty())
                return fail(ResultCode::BadParameter, why);
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            m_values.set(Key::taxChain(n), canonical);
            return int(ResultCode::Ok);
        });
}

// ---------------------------------------------------------------------------------------------------
// Payment means

QString DeviceConfiguration::paymentName(int type) const
{
    return m_values.get(Key::meanName(type));
}

int DeviceConfiguration::setPaymentMean(int n, const QString &name, int card, int cash, int drawer,
                                        int change)
{
    return m_frame.run(
        "SetPaymentMean", {},
        [&] {
            if (n < 1 || n > 8)
                return fail(ResultCode::BadParameter,
                            tr(u"номер платежного средства 1..8", u"payment mean 1..8"));
            // The card, cash, drawer and change flags must each be 0 or 1.
            for (int f : {card, cash, drawer, change})
                if (f != 0 && f != 1)
                    return fail(ResultCode::BadParameter, tr(u"признаки 0 или 1", u"flags 0 or 1"));
            if (name.size() > 24)
                return fail(ResultCode::BadParameter,
                            tr(u"наименование длиннее 24 символов", u"name longer than 24 characters"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            const int oldCash = static_cast<int>(m_values.get(Key::meanCash(n)));
            const int oldChange = static_cast<int>(m_values.get(Key::meanChange(n)));
            // Only the cash and change flags are tied to shifts: name, card and drawer may change
            // while a shift or business day is open, and rewriting the same cash and change flags
            // passes too.
            if ((cash != oldCash || change != oldChange) &&
                (m_values.get(Key::shiftOpen) || m_values.get(Key::dayOpen)))
                return fail(ResultCode::OnlyBetweenSessions,
                            tr(u"признаки \"Наличные\" и \"Сдача\"", u"the cash and change flags"));
            m_values.set(Key::meanName(n), name);
            m_values.set(Key::meanCard(n), card);
            m_values.set(Key::meanCash(n), cash);
            m_values.set(Key::meanDrawer(n), drawer);
            m_values.set(Key::meanChange(n), change);
            return int(ResultCode::Ok);
        });
}

// ---------------------------------------------------------------------------------------------------
// Slip printing and descriptors

int DeviceConfiguration::setPrintDocumentMode(int mode, int side, int copies, int fiscalCopy, int rowsBefore,
                                              int rowsBetween)
{
    return m_frame.run(
        "SetPrintDocumentMode", {},
        [&] {
            if (mode != 1 && mode != 2)
                return fail(ResultCode::BadParameter, tr(u"режим 1 или 2", u"mode 1 or 2"));
            if (side != 1 && side != 2)
                return fail(ResultCode::BadParameter, tr(u"сторона 1 или 2", u"side 1 or 2"));
            // The fiscal copy is bounded by copies only when copies is above 0: copies 3 with
            // fiscal copy 4 fails, copies 0 with 4 passes.
            if (copies < 0 || copies > 9 || fiscalCopy < 0 || fiscalCopy > 9 ||
                (copies > 0 && fiscalCopy > copies))
                return fail(ResultCode::BadParameter,
                            tr(u"копий 0..9, номер фискальной копии не больше числа копий",
                               u"copies 0..9, fiscal copy number not above the copies"));
            if (rowsBefore < 0 || rowsBefore > 99 || rowsBetween < 0 || rowsBetween > 99)
                return fail(ResultCode::BadParameter, tr(u"строк 0..99", u"rows 0..99"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            // Written only after every parameter and the no-document requirement have passed.
            m_values.set(Key::slipMode, mode);
            m_values.set(Key::slipSide, side);
            m_values.set(Key::slipCopies, copies);
            m_values.set(Key::slipFiscalCopy, fiscalCopy);
            m_values.set(Key::slipRowsBefore, rowsBefore);
            m_values.set(Key::slipRowsBetween, rowsBetween);
            return int(ResultCode::Ok);
        });
}

int DeviceConfiguration::setDescriptorText(int n, const QString &value)
{
    return m_frame.run(
        "SetDescriptorText", {.model = Model::Version3},
        [&] {
            // Descriptors 0..122, at most 40 characters, from version 3 on.
            if (n < 0 || n > 122)
                return fail(ResultCode::BadParameter, tr(u"номер дескриптора 0..122", u"descriptor 0..122"));
            if (value.size() > 40)
                return fail(ResultCode::BadParameter,
                            tr(u"текст длиннее 40 символов", u"text longer than 40 characters"));
            return int(ResultCode::Ok);
        },
        {.document = Doc::None},
        [&] {
            m_values.set(Key::descriptor(n), value);
            return int(ResultCode::Ok);
        });
}

DriverCommands DeviceConfiguration::commands()
{
    // Each row holds a command name, its argument letters and a call into configuration(); results
    // go through resultCode except GetTaxChain, which returns its string as a QVariant. The array
    // is static, so it outlives every call.
    static const DriverCommand rows[] = {
        {"SetDeviceOpt", "ii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setDeviceOpt(a.n(0), a.n(1)));
         }},
        {"GetDeviceOpt", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.configuration().getDeviceOpt(a.n(0))); }},
        {"SetPaperType", "ii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setPaperType(a.n(0), a.n(1)));
         }},
        {"SetDate", "qqi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setDate(a.s(0), a.s(1), a.n(2)));
         }},
        {"SetTime", "qqi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setTime(a.s(0), a.s(1), a.n(2)));
         }},
        {"SetOrderHeader", "isi",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setOrderHeader(a.n(0), a.s(1), a.n(2)));
         }},
        {"GetTaxRate", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.configuration().getTaxRate(a.n(0))); }},
        {"SetTaxRate", "ii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setTaxRate(a.n(0), a.n(1)));
         }},
        {"GetTaxChain", "i",
         [](TarvikDevice &d, DriverArgs &a) { return QVariant(d.configuration().getTaxChain(a.n(0))); }},
        {"SetTaxChain", "is",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setTaxChain(a.n(0), a.s(1)));
         }},
        {"SetPaymentMean", "isiiii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(
                 d.configuration().setPaymentMean(a.n(0), a.s(1), a.n(2), a.n(3), a.n(4), a.n(5)));
         }},
        {"SetPrintDocumentMode", "iiiiii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(
                 d.configuration().setPrintDocumentMode(a.n(0), a.n(1), a.n(2), a.n(3), a.n(4), a.n(5)));
         }},
        {"SetDescriptorText", "is",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.configuration().setDescriptorText(a.n(0), a.s(1)));
         }},
    };
    return rows;
}
