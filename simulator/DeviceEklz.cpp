/*
 * Builds ЭКЛЗ reports from the shift journal and the Z-report records in the device store, then
 * prints them or keeps them for reading back. eklzReportByNum and eklzReportByDate each clear the
 * previous electronic report first. Each then runs in the command frame under the WithEklz model
 * requirement, checks the report code and its parameters, and collects the body lines. It passes
 * them to eklzReport, which adds the ЭКЛЗ number, tax and serial numbers and the current time.
 * shiftTotals formats one Z-report record and is shared by the shift-range and date-range reports.
 */
#include "DeviceEklz.h"

#include "DriverState.h"
#include "TarvikDevice.h"

using Doc = Requires::Document;
using Model = Requires::Model;

// Formats one closed shift: a header with the shift number padded to four digits (shift 7 gives
// СМЕНА 0007) and the closing time, then sales. With full set it adds the other totals and the
// closing КПК. Short reports (5, 9) pass false and full ones (6, 10) pass true.
QStringList DeviceEklz::shiftTotals(const ZReportRecord &r, bool full)
{
    const QDateTime closed = DeviceClock::parseTime(r.closed);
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

int DeviceEklz::eklzReport(int code, const QStringList &body)
{
    // Codes above 100 are the electronic forms of the same reports: 103 is report 3 kept for
    // reading back instead of printed.
    const bool electronic = code > 100;
    QStringList lines;
    lines << PaperTape::centred(QStringLiteral("ЭКЛЗ %1").arg(m_model.eklzNumber()));
    lines << PaperTape::twoColumns(QStringLiteral("ИНН %1").arg(settings().taxNumber),
                                   QStringLiteral("ЗАВ.N %1").arg(settings().serialNumber));
    lines << body;
    lines << PaperTape::dateTimeLine(m_clock.now());
    // Blank lines are replaced for printed reports too, so both forms carry the same lines.
    for (QString &l : lines)
        if (l.trimmed().isEmpty())
            l = QStringLiteral("-"); // an empty line ends the electronic text
    // The electronic report skips the printer check entirely, so it succeeds even when the printer
    // is not ready.
    if (electronic) {
        driverState().setEklzReport(lines);
        return ResultCode::Ok;
    }
    // A non-zero check result is returned as it is, and nothing is printed or counted.
    if (int f = m_frame.check({.printer = Requires::Printer::Ready}))
        return f;
    PaperTape &tape = m_state.tape();
    tape.print(PaperTape::rule(u'='));
    tape.print(lines);
    tape.print(PaperTape::rule(u'='));
    // Only printed reports are counted as non-fiscal documents.
    m_values.countNonFiscalDocument();
    return ResultCode::Ok;
}

int DeviceEklz::eklzReportByNum(int code, qint64 first, qint64 second, int third)
{
    Q_UNUSED(third);
    // Cleared before the frame runs, so a refused or failed request leaves no earlier report to
    // read back.
    driverState().clearEklzReport();
    return m_frame.run("EKLZPrintReportByNum", {.model = Model::WithEklz, .document = Doc::None}, [&] {
        DeviceStore &store = m_state.store();
        // Removes the electronic offset so that 3 and 103 reach the same case; code itself goes on
        // unchanged to eklzReport, which uses it to choose print or store.
        const int base = code > 100 ? code - 100 : code;
        QStringList body;
        switch (base) {
        case 1: {
            body << PaperTape::centred(QStringLiteral("ИТОГ АКТИВИЗАЦИИ"));
            const QDateTime a = DeviceClock::parseTime(m_values.get(Key::eklzActivated));
            body << PaperTape::twoColumns(QStringLiteral("АКТИВИЗАЦИЯ"),
                                          a.toString(QStringLiteral("dd.MM.yy HH:mm")));
            body << PaperTape::twoColumns(QStringLiteral("РЕГ. N"), settings().registrationNumber);
            body << PaperTape::twoColumns(QStringLiteral("КПК АКТИВИЗАЦИИ"), QStringLiteral("00000000"));
            body << PaperTape::twoColumns(QStringLiteral("ЗАПИСЕЙ В ЭКЛЗ"),
                                          QString::number(m_values.get(Key::eklzRecords)));
            break;
        }
        case 2: {
            // Here first is a shift number; a shift with no journal entries fails with EklzNoData
            // instead of printing an empty tape.
            const auto entries = store.journalOfShift(first);
            if (entries.empty())
                return fail(ResultCode::EklzNoData, tr(u"смена ", u"shift ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("КОНТРОЛЬНАЯ ЛЕНТА СМЕНЫ %1").arg(first));
            for (const JournalEntry &e : entries) {
                // Each entry prints its КПК padded to eight digits and its stored yyyy-MM-dd date
                // as dd.MM.yy with the time, followed by its text split into lines.
                body << PaperTape::twoColumns(QStringLiteral("КПК %1").arg(e.kpk, 8, 10, QLatin1Char('0')),
                                              QDate::fromString(e.date, QStringLiteral("yyyy-MM-dd"))
                                                      .toString(QStringLiteral("dd.MM.yy")) +
                                                  u' ' + e.time);
                body << e.text.split(u'\n');
            }
            break;
        }
        case 3: {
            // Only a shift with a stored Z-report has totals, so a shift that is still open gives
            // EklzNoData.
            const auto record = store.zReport(first);
            if (!record)
                return fail(ResultCode::EklzNoData,
                            tr(u"смена не закрыта: ", u"shift not closed: ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("ИТОГИ СМЕНЫ %1").arg(first));
            body << shiftTotals(*record, true);
            break;
        }
        case 4: {
            // Here first is a КПК number, not a shift number.
            const auto entry = store.journalEntry(first);
            if (!entry)
                return fail(ResultCode::EklzNoData, tr(u"КПК ", u"КПК ") + QString::number(first));
            body << PaperTape::centred(QStringLiteral("ДОКУМЕНТ ПО НОМЕРУ КПК %1").arg(first));
            body << entry->text.split(u'\n');
            break;
        }
        case 5:
        case 6: {
            // first..second is an inclusive shift range: 3..3 is one shift, while 0..2 or 5..4 is
            // refused.
            if (first < 1 || second < first)
                return fail(ResultCode::BadParameter,
                            tr(u"начальная смена больше конечной", u"first shift after the last one"));
            const auto records = store.zReports(first, second);
            if (records.empty())
                return fail(ResultCode::EklzNoData, QStringLiteral("%1..%2").arg(first).arg(second));
            body << PaperTape::centred(
                QStringLiteral("%1 ОТЧЕТ ПО СМЕНАМ %2-%3")
                    .arg(base == 5 ? QStringLiteral("КРАТКИЙ") : QStringLiteral("ПОЛНЫЙ"))
                    .arg(first)
                    .arg(second));
            // The closing sum adds only sales, even in the full report: shifts with sales of 10000
            // and 5000 give 15000 before PaperTape::money formats it.
            qint64 sum = 0;
            for (const ZReportRecord &r : records) {
                body << shiftTotals(r, base == 6);
                sum += r.sales;
            }
            body << PaperTape::twoColumns(QStringLiteral("ИТОГО ПРОДАЖ"), PaperTape::money(sum));
            break;
        }
        default:
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестный отчет ЭКЛЗ ", u"unknown ЭКЛЗ report ") + QString::number(code));
        }
        // Reached only when a case has filled the body; every failure above returns from the
        // lambda first.
        return eklzReport(code, body);
    });
}

int DeviceEklz::eklzReportByDate(int code, int department, const QDate &from, const QDate &to)
{
    Q_UNUSED(department);
    driverState().clearEklzReport();
    return m_frame.run("EKLZPrintReportByDate", {.model = Model::WithEklz, .document = Doc::None}, [&] {
        const int base = code > 100 ? code - 100 : code;
        // Only 9 and 10, or 109 and 110, are date reports: 9 is short and 10 is full.
        if (base != 9 && base != 10)
            return fail(ResultCode::BadParameter,
                        tr(u"неизвестный отчет ЭКЛЗ ", u"unknown ЭКЛЗ report ") + QString::number(code));
        // Both dates must be valid and from must not be later than to; equal dates select a single
        // day.
        if (!from.isValid() || !to.isValid() || from > to)
            return fail(ResultCode::BadParameter,
                        tr(u"начальная дата позже конечной", u"start date after the end date"));
        // The shifts are chosen by the date their Z-report closed, as the store applies the range.
        const auto records = m_state.store().zReportsClosedBetween(from, to);
        if (records.empty())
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
        for (const ZReportRecord &r : records) {
            body << shiftTotals(r, base == 10);
            sum += r.sales;
        }
        body << PaperTape::twoColumns(QStringLiteral("ИТОГО ПРОДАЖ"), PaperTape::money(sum));
        return eklzReport(code, body);
    });
}

DriverCommands DeviceEklz::commands()
{
    // The table is static, so it is built on the first call and shared by every later one; each
    // lambda calls the matching method of the device's ЭКЛЗ part.
    static const DriverCommand rows[] = {
        {"EKLZPrintReportByNum", "iiii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.eklz().eklzReportByNum(a.n(0), a.i(1), a.i(2), a.n(3)));
         }},
        {"EKLZPrintReportByDate", "iitt",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.eklz().eklzReportByDate(a.n(0), a.n(1), a.t(2), a.t(3)));
         }},
    };
    return rows;
}
