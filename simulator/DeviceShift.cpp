/*
 * Implements the cashier's shift commands: opening a shift for a clerk and register number,
 * closing it, and changing the clerk. Each command goes through m_frame.run with its driver name
 * and a Requires set, so the shift, document and printer states are checked outside these methods.
 * startSession passes run a parameter check, a second Requires set and then the action. endSession
 * may first run DeviceReports::doZReport, which closes the business day before the shift closing
 * is printed. commands() maps the driver's operation names to these methods.
 */
#include "DeviceShift.h"

#include "TarvikDevice.h"

#include "DeviceReports.h"

using Doc = Requires::Document;
using Shift = Requires::Shift;

int DeviceShift::startSession(const QString &clerk, int registerNumber)
{
    return m_frame.run(
        "StartSession", {.shift = Shift::Closed},
        [&] {
            // trimmed() rejects a name of spaces only, and size() counts UTF-16 units, so a
            // 25-character name fails while a 24-character one passes.
            if (clerk.trimmed().isEmpty() || clerk.size() > 24)
                return fail(ResultCode::BadParameter,
                            tr(u"имя кассира: 1..24 символа", u"clerk name: 1..24 characters"));
            if (registerNumber < 1 || registerNumber > 9999)
                return fail(ResultCode::BadParameter,
                            tr(u"номер кассы 1..9999", u"cash register number 1..9999"));
            return int(ResultCode::Ok);
        },
        {.duration = Requires::Duration::Checked, .fiscalMemory = true, .printer = Requires::Printer::Ready},
        [&] {
            PaperTape &tape = m_state.tape();
            // The shift is marked open before openBusinessDayIfNeeded, and the day number is
            // printed after it. On the first shift of a day, that call sets dayNumber to zReports
            // + 1, so a device with 3 Z reports prints shift 4.
            m_values.set(Key::shiftOpen, 1);
            m_values.set(Key::shiftStart, m_clock.nowText());
            m_values.set(Key::shiftRegister, registerNumber);
            m_values.set(Key::clerk, clerk);
            m_state.openBusinessDayIfNeeded();
            tape.print(PaperTape::rule());
            tape.print(
                PaperTape::centred(QStringLiteral("ОТКРЫТИЕ СМЕНЫ %1").arg(m_values.get(Key::dayNumber))));
            tape.print(PaperTape::twoColumns(QStringLiteral("КАССА N"), QString::number(registerNumber)));
            tape.print(PaperTape::twoColumns(QStringLiteral("КАССИР"), clerk));
            tape.print(PaperTape::dateTimeLine(m_clock.now()));
            tape.print(PaperTape::rule());
            return int(ResultCode::Ok);
        });
}

int DeviceShift::endSession()
{
    const Requires needs{
        .shift = Shift::OpenOrOverdue, .document = Doc::None, .printer = Requires::Printer::Ready};
    return m_frame.run("EndSession", needs, [&] {
        // The Z report runs only while a business day is open, and only when option 27 is set or
        // the clock finds the day overdue. A nonzero code from it is returned before shiftOpen is
        // cleared, so the shift stays open and nothing of the closing is printed.
        if (m_values.get(Key::dayOpen) && (m_values.get(Key::option(27)) || m_clock.businessDayOverdue())) {
            if (int r = m_reports.doZReport())
                return r;
        }
        PaperTape &tape = m_state.tape();
        m_values.set(Key::shiftOpen, 0);
        tape.print(PaperTape::rule());
        tape.print(PaperTape::centred(QStringLiteral("ЗАКРЫТИЕ СМЕНЫ")));
        tape.print(PaperTape::twoColumns(QStringLiteral("КАССИР"), m_values.get(Key::clerk)));
        tape.print(PaperTape::dateTimeLine(m_clock.now()));
        tape.print(PaperTape::rule());
        return int(ResultCode::Ok);
    });
}

int DeviceShift::setClerk(const QString &clerk)
{
    return m_frame.run("SetClerk", {.document = Doc::None}, [&] {
        // The same 1..24 rule as StartSession, but it is reported as NoClerk. Only an open
        // document blocks the change, so the clerk can be set with the shift closed.
        if (clerk.trimmed().isEmpty() || clerk.size() > 24)
            return fail(ResultCode::NoClerk,
                        tr(u"имя кассира: 1..24 символа", u"clerk name: 1..24 characters"));
        m_values.set(Key::clerk, clerk);
        return int(ResultCode::Ok);
    });
}

DriverCommands DeviceShift::commands()
{
    // Each row gives the driver name, the argument kinds in order (matching the a.s and a.n
    // accessors its lambda reads) and the call. The array is static, so it outlives each call to
    // commands().
    static const DriverCommand rows[] = {
        {"StartSession", "si",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.shift().startSession(a.s(0), a.n(1))); }},
        {"EndSession", "", [](TarvikDevice &d, DriverArgs &) { return resultCode(d.shift().endSession()); }},
        {"SetClerk", "s",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.shift().setClerk(a.s(0))); }},
    };
    return rows;
}
