/*
 * Builds and prints the device's reports and printer tests on the paper tape: the X and Z shift
 * reports, the department report, the programming report, three printer tests and two tax chain
 * reports. Each public command passes m_frame.run a name and requirements, then a lambda that
 * validates arguments, then the action. The action lambda composes tape lines and prints them. The
 * Z report also updates the counters, the journal and the store, then closes the day. commands()
 * maps the driver's command names and argument signatures onto these methods.
 */
#include "DeviceReports.h"

#include "TarvikDevice.h"

#include "DeviceConfiguration.h"
#include "DocumentKind.h"
#include "ProtocolNumbers.h"
#include "TaxChain.h"

using Doc = Requires::Document;
using Model = Requires::Model;
using Printer = Requires::Printer;

// Composes the tape lines shared by the X and Z reports from the current shift counters. It only
// reads values and changes no state, so doZReport can call it before it clears anything. For
// example, a counter of 0 at k = 24 prints only when options 32 and 6 are both set.
TapeLines DeviceReports::shiftReportLines(bool zReport)
{
    // Entry k-1 labels shift counter k. The first eight labels are replaced by the configured
    // payment names, and entry 9 is never printed because the loop skips counter 9.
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
    TapeLines out;
    out << PaperTape::rule(u'=');
    out << m_configuration.headerLines();
    out << PaperTape::centred(zReport ? QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)")
                                      : QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"));
    // The shift number is Key::dayNumber, with zReports + 1 passed as the fallback value.
    out << PaperTape::twoColumns(
        QStringLiteral("СМЕНА N %1").arg(m_values.get(Key::dayNumber, m_values.get(Key::zReports) + 1)),
        m_clock.now().toString(QStringLiteral("dd.MM.yy HH:mm")));
    out << PaperTape::twoColumns(QStringLiteral("КАССИР"), m_values.get(Key::clerk));
    // The shift start time is printed only when option 26 is set and a day is open.
    if (m_values.get(Key::option(26)) && m_values.get(Key::dayOpen))
        out << PaperTape::twoColumns(
            QStringLiteral("НАЧАЛО СМЕНЫ"),
            DeviceClock::parseTime(m_values.get(Key::dayStart)).toString(QStringLiteral("dd.MM.yy HH:mm")));
    out << PaperTape::rule();
    for (int k = 1; k <= 56; ++k) {
        if (k == 9)
            continue;
        const qint64 v = m_values.get(Key::shiftCounter(k));
        const bool taxLine = k >= 23 && k <= 26;
        // Zero counters are skipped. Two kinds are exempt: the sales counter 10, which always
        // prints, and a tax line whose option 31 to 34 is set. Tax line k maps to option 31 + k -
        // 23, so k = 23 uses option 31.
        if (v == 0 && !(taxLine && m_values.get(Key::option(31 + k - 23))) && k != 10)
            continue;
        // A tax line at zero also needs option 6. Without it, the exemption granted above is
        // withdrawn.
        if (taxLine && !m_values.get(Key::option(6)) && v == 0)
            continue;
        QString label = QString::fromUtf16(labels[k - 1]);
        if (k <= 8)
            label = m_configuration.paymentName(k);
        // isSumCounter decides whether the value is shown as money or as a plain count.
        out << PaperTape::twoColumns(label,
                                     DeviceModel::isSumCounter(k) ? PaperTape::money(v) : QString::number(v));
    }
    out << PaperTape::twoColumns(QStringLiteral("НАЛИЧНЫХ В КАССЕ"), PaperTape::money(m_values.drawerCash()));
    out << PaperTape::twoColumns(QStringLiteral("НАРАСТАЮЩИЙ ИТОГ"),
                                 PaperTape::money(m_values.get(Key::totalCounter(10))));
    return out;
}

// Closes the shift. It prints the report, then writes the journal entry and a ZReportRecord. Only
// after that does it clear the shift totals and seed the next shift. The order matters: the report
// lines, sales, opened, cash and the record fields all read shift counters that clearShiftTotals
// resets.
int DeviceReports::doZReport()
{
    // The new report number is one past the stored count. It is committed to Key::zReports only
    // after printing.
    const qint64 z = m_values.get(Key::zReports) + 1;
    TapeLines out = shiftReportLines(true);
    const qint64 sales = m_values.get(Key::shiftCounter(10));
    // The shift's opening time falls back to the current time when Key::dayStart has no value.
    const QString opened = m_values.get(Key::dayStart, m_clock.nowText());
    // The control tape is added only when option 24 is set and the model has an EKLZ. Each entry
    // shows its KPK padded to eight digits with zeros.
    if (m_values.get(Key::option(24)) && m_model.hasEklz()) {
        out << PaperTape::centred(QStringLiteral("КОНТРОЛЬНАЯ ЛЕНТА ЭКЛЗ"));
        for (const JournalEntry &e : m_state.store().journalOfShift(m_values.get(Key::dayNumber)))
            out << PaperTape::twoColumns(QStringLiteral("КПК %1 %2")
                                             .arg(e.kpk, 8, 10, QLatin1Char('0'))
                                             .arg(DocumentKind::title(e.documentType)),
                                         PaperTape::money(e.total));
    }
    // These lines are appended after shiftReportLines, so they follow the cash and grand total
    // lines.
    out << PaperTape::twoColumns(QStringLiteral("Z-ОТЧЕТ N"), QString::number(z));
    out << PaperTape::centred(QStringLiteral("ФП"));
    out << PaperTape::rule(u'=');
    m_state.tape().print(out);
    m_values.set(Key::zReports, z);
    // A Z report counts both as a document and as a fiscal document. Other reports go through
    // countNonFiscalDocument instead.
    m_values.add(Key::allDocuments, 1);
    m_values.add(Key::fiscalDocuments, 1);
    m_state.appendJournal(100, sales, out.text());
    // The drawer cash is read before clearShiftTotals so the carry-over below uses the closing
    // amount.
    const qint64 cash = m_values.drawerCash();
    ZReportRecord record;
    record.shift = m_values.get(Key::dayNumber, z);
    record.opened = opened;
    record.closed = m_clock.nowText();
    record.kpk = m_values.get(Key::eklzKpk);
    record.sales = sales;
    record.returns = m_values.get(Key::shiftCounter(45));
    record.annulments = m_values.get(Key::shiftCounter(14));
    record.purchases = m_values.get(Key::shiftCounter(43));
    record.purchaseReturns = m_values.get(Key::shiftCounter(47));
    record.cashIn = m_values.get(Key::shiftCounter(20));
    record.cashOut = m_values.get(Key::shiftCounter(22));
    record.grandTotal = m_values.get(Key::totalCounter(10));
    record.documents = m_values.get(Key::allDocuments);
    m_state.store().appendZReport(record);
    m_values.clearShiftTotals();
    // Counter 48, the opening balance, is seeded with the closing cash only when option 45 is set,
    // and with 0 otherwise.
    m_values.set(Key::shiftCounter(48), m_values.get(Key::option(45)) ? cash : 0);
    // Counter 9 stores the number of the last Z report, in both the shift and total counters.
    m_values.set(Key::shiftCounter(9), z);
    m_values.set(Key::totalCounter(9), z);
    m_values.set(Key::totalCounter(48), m_values.get(Key::shiftCounter(48)));
    // Clearing dayOpen makes a second Z report fail with SessionClosed until a new document
    // reopens the day.
    m_values.set(Key::dayOpen, 0);
    return ResultCode::Ok;
}

// Runs only with no document open and a ready printer. A clerk is needed for every kind except the
// programming report.
int DeviceReports::printReport(int kind)
{
    return m_frame.run(
        "PrintReport", {.document = Doc::None},
        [&] {
            // Report kinds X1, X2, Z1 and Programming are accepted; any other value is rejected
            // before anything prints.
            if (kind != ReportKind::X1 && kind != ReportKind::X2 && kind != ReportKind::Z1 &&
                kind != ReportKind::Programming)
                return fail(ResultCode::BadParameter,
                            tr(u"вид отчета 1, 2, 3 или 11", u"report kind 1, 2, 3 or 11"));
            return int(ResultCode::Ok);
        },
        {.clerk = kind != ReportKind::Programming, .printer = Printer::Ready},
        [&] {
            // Z1 returns straight from doZReport. It therefore skips the date line and the
            // non-fiscal count below, because doZReport prints and counts itself.
            if (kind == ReportKind::Z1) {
                if (!m_values.get(Key::dayOpen))
                    return fail(ResultCode::SessionClosed, tr(u"после последнего Z-отчета не было документов",
                                                              u"no documents since the last Z report"));
                return doZReport();
            }
            TapeLines out;
            if (kind == ReportKind::X1) {
                out = shiftReportLines(false);
            } else if (kind == ReportKind::X2) {
                out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("ОТЧЕТ ПО ОТДЕЛАМ (X2)"));
                // Lists departments 1 to 99 with two-digit numbers, omitting those with zero
                // sales. The total line is the shift sales counter 10, not a sum of the lines
                // printed.
                for (int s = 1; s <= 99; ++s) {
                    const qint64 v = m_values.get(Key::sectionSales(s));
                    if (v != 0)
                        out << PaperTape::twoColumns(
                            QStringLiteral("ОТДЕЛ %1").arg(s, 2, 10, QLatin1Char('0')), PaperTape::money(v));
                }
                out << PaperTape::twoColumns(QStringLiteral("ИТОГ"),
                                             PaperTape::money(m_values.get(Key::shiftCounter(10))));
            } else {
                out << PaperTape::rule(u'=')
                    << PaperTape::centred(QStringLiteral("ОТЧЕТ ПО ПРОГРАММИРОВАНИЮ"));
                out << PaperTape::twoColumns(QStringLiteral("МОДЕЛЬ"), m_model.modelName());
                // Only options whose optionSupported check returns Ok appear, so the list varies
                // by model.
                for (int o = 3; o <= 51; ++o)
                    if (m_configuration.optionSupported(o) == ResultCode::Ok)
                        out << PaperTape::twoColumns(QStringLiteral("ОПЦИЯ %1").arg(o),
                                                     QString::number(m_values.get(Key::option(o))));
                out << PaperTape::twoColumns(QStringLiteral("ПРОДОЛЖИТЕЛЬНОСТЬ СМЕНЫ, Ч"),
                                             QString::number(m_values.get(Key::option(37))));
                // Tax rates are stored in hundredths of a percent. For example, 1800 prints as
                // "18.00%".
                for (int i = 1; i <= 4; ++i)
                    out << PaperTape::twoColumns(
                        QStringLiteral("СТАВКА НАЛОГА %1").arg(i),
                        QString::number(m_configuration.getTaxRate(i) / 100.0, 'f', 2) + u'%');
                for (int m = 1; m <= 8; ++m)
                    out << PaperTape::twoColumns(QStringLiteral("ПЛ.СРЕДСТВО %1").arg(m),
                                                 m_configuration.paymentName(m));
                out << m_configuration.headerLines();
            }
            out << PaperTape::dateTimeLine(m_clock.now());
            out << PaperTape::rule(u'=');
            m_state.tape().print(out);
            // Both X reports and the programming report count as non-fiscal documents.
            m_values.countNonFiscalDocument();
            return int(ResultCode::Ok);
        });
}

// Accepts only a test kind from Receipt to Printer. An open shift is required for every kind
// except the Printer test.
int DeviceReports::testPrinter(int kind)
{
    return m_frame.run(
        "TestPrinter", {.document = Doc::None},
        [&] {
            if (kind < PrinterTest::Receipt || kind > PrinterTest::Printer)
                return fail(ResultCode::BadParameter, tr(u"вид теста 1..3", u"test kind 1..3"));
            return int(ResultCode::Ok);
        },
        {.shift = kind != PrinterTest::Printer ? Requires::Shift::Open : Requires::Shift::Any,
         .printer = Printer::Ready},
        [&] {
            TapeLines out;
            out << PaperTape::rule(u'=');
            if (kind == PrinterTest::Receipt) {
                // The sample receipt uses a fixed amount of 100 kopecks and is marked as
                // non-fiscal.
                out << m_configuration.headerLines() << PaperTape::centred(QStringLiteral("ПРОБНЫЙ ЧЕК"))
                    << PaperTape::twoColumns(QStringLiteral("ТОВАР"), PaperTape::money(100))
                    << PaperTape::twoColumns(QStringLiteral("ИТОГ"), PaperTape::money(100))
                    << PaperTape::centred(QStringLiteral("НЕФИСКАЛЬНЫЙ ДОКУМЕНТ"));
            } else if (kind == PrinterTest::Print) {
                out << PaperTape::centred(QStringLiteral("ТЕСТ ПЕЧАТИ"));
                QString all;
                // Builds every printable ASCII character from 0x21 to 0x7E, then the Cyrillic
                // letters from А to я.
                for (char16_t c = 0x21; c < 0x7f; ++c)
                    all += QChar(c);
                for (char16_t c = u'А'; c <= u'я'; ++c)
                    all += QChar(c);
                // The character string is cut into tape-width lines; the last line may be shorter.
                for (qsizetype i = 0; i < all.size(); i += PaperTape::Width)
                    out << all.mid(i, PaperTape::Width);
                out << PaperTape::rule(u'#');
            } else {
                out << PaperTape::centred(QStringLiteral("ТЕСТ ПРИНТЕРА"))
                    << PaperTape::twoColumns(QStringLiteral("МОДЕЛЬ"), m_model.modelName())
                    << PaperTape::twoColumns(QStringLiteral("ЗАВ. N"), settings().serialNumber)
                    << PaperTape::twoColumns(QStringLiteral("ПРИНТЕР"), QStringLiteral("НОРМА"))
                    << PaperTape::twoColumns(QStringLiteral("БУМАГА"), settings().faultPaperNearEnd
                                                                           ? QStringLiteral("МАЛО")
                                                                           : QStringLiteral("НОРМА"));
            }
            out << PaperTape::dateTimeLine(m_clock.now());
            out << PaperTape::rule(u'=');
            m_state.tape().print(out);
            m_values.countNonFiscalDocument();
            return int(ResultCode::Ok);
        });
}

// Available only on Version3 models with no document open. It runs the chosen chain over a test
// amount with the four configured rates and prints each resulting tax.
int DeviceReports::taxChainReport(int chain, int amount)
{
    return m_frame.run(
        "TaxChainReport", {.model = Model::Version3, .document = Doc::None},
        [&] {
            // The chain must be 1 to 8 and the amount strictly positive; zero and negative amounts
            // are rejected.
            if (chain < 1 || chain > 8)
                return fail(ResultCode::BadParameter, tr(u"номер цепочки 1..8", u"chain number 1..8"));
            if (amount <= 0)
                return fail(ResultCode::BadParameter,
                            tr(u"сумма должна быть больше нуля", u"the amount must be above zero"));
            return int(ResultCode::Ok);
        },
        {.printer = Printer::Ready},
        [&] {
            const QString c = m_configuration.getTaxChain(chain);
            std::array<int, 4> rates{};
            for (int i = 0; i < 4; ++i)
                rates[i] = m_configuration.getTaxRate(i + 1);
            // TaxChain::compute returns one tax per group plus the amount added on top of the
            // base.
            const TaxChain::Result r = TaxChain::compute(c, amount, rates);
            QStringList out;
            out << PaperTape::rule(u'=')
                << PaperTape::centred(QStringLiteral("НАЛОГОВАЯ ЦЕПОЧКА %1").arg(chain)) << c
                << PaperTape::twoColumns(QStringLiteral("СУММА"), PaperTape::money(amount));
            // Only groups with a nonzero tax are printed. Groups 0 to 3 are lettered А, Б, В and Г
            // by offset from А.
            for (int i = 0; i < 4; ++i)
                if (r.tax[i])
                    out << PaperTape::twoColumns(QStringLiteral("НАЛОГ %1 (%2%)")
                                                     .arg(QChar(u'А' + i))
                                                     .arg(QString::number(rates[i] / 100.0, 'f', 2)),
                                                 PaperTape::money(r.tax[i]));
            // The total is the base plus r.added. Neither tax chain report calls a document
            // counter.
            out << PaperTape::twoColumns(QStringLiteral("ИТОГ"), PaperTape::money(amount + r.added))
                << PaperTape::rule(u'=');
            m_state.tape().print(out);
            return int(ResultCode::Ok);
        });
}

// Prints the chain settings: whether chains are enabled by option 7, the four rates and the eight
// chain strings. All its requirements are checked in one set, with no argument validation step.
int DeviceReports::taxChainsReport()
{
    return m_frame.run(
        "TaxChainsReport", {.model = Model::Version3, .document = Doc::None, .printer = Printer::Ready}, [&] {
            QStringList out;
            out << PaperTape::rule(u'=') << PaperTape::centred(QStringLiteral("НАЛОГОВЫЕ ЦЕПОЧКИ"));
            out << PaperTape::twoColumns(QStringLiteral("ЦЕПОЧКИ"), m_values.get(Key::option(7))
                                                                        ? QStringLiteral("ВКЛЮЧЕНЫ")
                                                                        : QStringLiteral("ВЫКЛЮЧЕНЫ"));
            for (int i = 1; i <= 4; ++i)
                out << PaperTape::twoColumns(QStringLiteral("СТАВКА %1").arg(i),
                                             QString::number(m_configuration.getTaxRate(i) / 100.0, 'f', 2) +
                                                 u'%');
            for (int i = 1; i <= 8; ++i)
                out << PaperTape::twoColumns(QStringLiteral("ЦЕПОЧКА %1").arg(i),
                                             m_configuration.getTaxChain(i));
            out << PaperTape::rule(u'=');
            m_state.tape().print(out);
            return int(ResultCode::Ok);
        });
}

// Each row holds a command name, an argument signature with one letter per integer argument, and a
// lambda. The lambda forwards the arguments to the reports part and converts the result. The table
// is static, so it outlives the call that returns it.
DriverCommands DeviceReports::commands()
{
    static const DriverCommand rows[] = {
        {"PrintReport", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.reports().printReport(a.n(0))); }},
        {"TestPrinter", "i",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.reports().testPrinter(a.n(0))); }},
        {"TaxChainReport", "ii",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.reports().taxChainReport(a.n(0), a.n(1)));
         }},
        {"TaxChainsReport", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.reports().taxChainsReport()); }},
    };
    return rows;
}
