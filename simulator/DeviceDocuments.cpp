/*
 * Implements the simulated device's document commands. Each public method wraps its work in
 * m_frame.run, giving the command name and its preconditions (model, document state, printer
 * readiness, clerk, drawer), and returns the result code. startDocument validates its arguments;
 * openDocument then resets the document's values in m_values and prints headLines. endDocument
 * passes the driver's cached payments to DevicePayments and leaves finishing to
 * DocumentCompletion. cancelDocument and resetError print a closing mark, update counters and call
 * clearDocument. commands() maps each driver command name and its argument signature to one of
 * these methods.
 */
#include "DeviceDocuments.h"

#include "TarvikDevice.h"

#include "DeviceConfiguration.h"
#include "DeviceGraphics.h"
#include "DevicePayments.h"
#include "DocumentCompletion.h"
#include "DocumentKind.h"
#include "DriverState.h"

#include <utility>

using Doc = Requires::Document;
using Model = Requires::Model;
using Printer = Requires::Printer;

// ---------------------------------------------------------------------------------------------------
// Opening a document

int DeviceDocuments::startDocument(int type, int section, const QString &order, const QString &clerk)
{
    // The continuation case is tested before the plain "already open" refusal, so that a document
    // left by an earlier session can be reopened and is not rejected.
    return m_frame.run("StartDocument", {}, [&] {
        // All three conditions must hold. An earlier-session document of a different type falls
        // through to the DocumentOpen refusal below, which adds the hint about continuing it.
        if (m_document.isOpen() && driverState().documentFromEarlierSession() && type == m_document.type()) {
            // The program that opened this document ended without finishing it: the same kind of
            // document opened again continues it, so it can be paid, ended or cancelled.
            driverState().setDocumentFromEarlierSession(false);
            // The document number is padded to four digits, so 57 prints as 0057. Nothing else is
            // reset: the totals and payments already recorded stay as they were.
            m_document.printLine(
                PaperTape::centred(QStringLiteral("ПРОДОЛЖЕНИЕ ДОКУМЕНТА N %1")
                                       .arg(m_values.get(Key::docNumber), 4, 10, QLatin1Char('0'))));
            return int(ResultCode::Ok);
        }
        // The refusal names the open document by title and number. It adds the earlier-session
        // hint only when the driver state flags one.
        if (m_document.isOpen())
            return fail(ResultCode::DocumentOpen,
                        QStringLiteral("%1 N %2")
                                .arg(DocumentKind::title(m_document.type()))
                                .arg(m_values.get(Key::docNumber)) +
                            (driverState().documentFromEarlierSession()
                                 ? tr(u": документ открыт прежним сеансом работы; откройте "
                                      u"документ этого вида, чтобы продолжить его или отменить",
                                      u": opened by an earlier session; open a document of this "
                                      u"kind to continue or cancel it")
                                 : QString()));
        // Ranges are checked before the frame's state checks, so a bad argument gets BadParameter
        // even when the device could not open a document anyway.
        if (type < 1 || type > 9)
            return fail(ResultCode::BadParameter, tr(u"тип документа 1..9", u"document type 1..9"));
        if (type == 7 && majorVersion() < 4)
            return fail(ResultCode::NotSupported, tr(u"документ без номера", u"document without a number"));
        if (section < 1 || section > 99)
            return fail(ResultCode::BadParameter, tr(u"номер отдела 1..99", u"department 1..99"));
        if (clerk.size() > 24 || order.size() > 40)
            return fail(ResultCode::BadParameter, tr(u"кассир до 24, заказ до 40 символов",
                                                     u"clerk up to 24, order up to 40 characters"));
        const bool fiscal = DocumentKind::isFiscal(type);
        // Every type except 3 and 7 needs an open shift, and types 8 and 9 need purchase mode.
        // Fiscal types also need the duration check, fiscal memory and eklz space. Every type
        // needs a ready printer.
        const Requires needs{.shift = type != 3 && type != 7 ? Requires::Shift::Open : Requires::Shift::Any,
                             .purchaseMode = type == 8 || type == 9,
                             .duration = fiscal ? Requires::Duration::Checked : Requires::Duration::Unchecked,
                             .fiscalMemory = fiscal,
                             .eklzSpace = fiscal,
                             .printer = Printer::Ready};
        // check returns 0 when every requirement is met. Any other value is the refusal code and
        // is passed back unchanged.
        if (int r = m_frame.check(needs))
            return r;
        return openDocument(type, section, order, clerk);
    });
}

// Runs only after startDocument has validated everything, so it does not fail.
int DeviceDocuments::openDocument(int type, int section, const QString &order, const QString &clerk)
{
    // For fiscal types the business day is opened first, before any document value changes.
    if (DocumentKind::isFiscal(type))
        m_state.openBusinessDayIfNeeded();
    m_state.store().clearDocument();
    // A clerk name that is empty or only blanks falls back to the stored default clerk.
    const QString who = clerk.trimmed().isEmpty() ? m_values.get(Key::clerk) : clerk;
    m_values.set(Key::docOpen, 1);
    m_values.set(Key::docType, type);
    m_values.set(Key::docSection, section);
    m_values.set(Key::docOrder, order);
    m_values.set(Key::docClerk, who);
    // Type 7 gets number 0; every other type gets the next document number. With 120 documents
    // counted, the new one is 121. allDocuments itself is not increased here.
    m_values.set(Key::docNumber, type == 7 ? 0 : m_values.get(Key::allDocuments) + 1);
    // Every running total of the document is zeroed, so nothing carries over from the previous
    // document.
    for (const NumberKey &k : {Key::docTotal,        Key::docPaid,          Key::docPaymentCount,
                               Key::docRecords,      Key::docUnits,         Key::docUniquePositions,
                               Key::docMemory,       Key::docSubtotal,      Key::docError,
                               Key::docPaperOut,     Key::docChange,        Key::docTax(1),
                               Key::docTax(2),       Key::docTax(3),        Key::docTax(4),
                               Key::docDiscounts,    Key::docDiscountSum,   Key::docSurcharges,
                               Key::docSurchargeSum, Key::docVoids,         Key::docVoidSum,
                               Key::docCorrections,  Key::docCorrectionSum, Key::docTare,
                               Key::docTareSum,      Key::docTareReturns,   Key::docTareReturnSum,
                               Key::docCashDelta})
        m_values.set(k, 0);
    m_values.set(Key::docLastLine, -1);
    m_values.set(Key::docStart, m_clock.nowText());
    // Emptying the cache here means endDocument registers only payments cached during this
    // document.
    driverState().clearCachedPayments();
    // The header is printed last because headLines reads docNumber, which is set above.
    m_document.printLines(headLines(type, section, order, who));
    return ResultCode::Ok;
}

// The top of a document as printed: images, header, extra lines, the device, date and number, clerk and
// department, extra document data, the document's title, the bar code.
TapeLines DeviceDocuments::headLines(int type, int section, const QString &order, const QString &who)
{
    TapeLines head;
    head << PaperTape::rule(u'=');
    // A negative image index means no image line is printed.
    const int current = static_cast<int>(m_values.get(Key::currentImage));
    if (current >= 0)
        head << m_graphics.imageMark(current, QString::number(current));
    // Only on major version 6: each set option among 49, 50 and 51 adds an image mark with the id
    // 1001, 1002 or 1003.
    if (majorVersion() == 6) {
        for (int p = 1; p <= 3; ++p)
            if (m_values.get(Key::option(48 + p)))
                head << m_graphics.imageMark(1000 + p, QStringLiteral("ЛМ470Д %1").arg(p));
    }
    head << m_configuration.headerLines();
    // Extra start text needs major version 4 or later and a positive line count. The text is split
    // at newlines and each part is wrapped.
    if (majorVersion() >= 4) {
        if (m_values.get(Key::extraStartLines) > 0)
            head << PaperTape::wrapped(m_values.get(Key::extraStart).split(u'\n'));
    }
    head << PaperTape::twoColumns(QStringLiteral("ИНН %1").arg(settings().taxNumber),
                                  QStringLiteral("ЗАВ.N %1").arg(settings().serialNumber));
    // Option 22 picks the date order: 1 gives yy.MM.dd, 2 gives MM.dd.yy, and any other value
    // gives dd.MM.yy.
    const QString dateFormat = [this] {
        switch (m_values.get(Key::option(22))) {
        case 1:
            return QStringLiteral("yy.MM.dd");
        case 2:
            return QStringLiteral("MM.dd.yy");
        default:
            return QStringLiteral("dd.MM.yy");
        }
    }();
    // Type 7 leaves the right-hand column empty because that document has no number.
    head << PaperTape::twoColumns(
        m_clock.now().toString(dateFormat) + u' ' + m_clock.now().toString(QStringLiteral("HH:mm")),
        type == 7 ? QString()
                  : QStringLiteral("ДОК. N %1").arg(m_values.get(Key::docNumber), 4, 10, QLatin1Char('0')));
    head << PaperTape::twoColumns(QStringLiteral("КАССИР %1").arg(who),
                                  QStringLiteral("ОТД %1").arg(section, 2, 10, QLatin1Char('0')));
    // The order line uses descriptor 42 as its label.
    if (!order.isEmpty())
        head << PaperTape::twoColumns(m_values.get(Key::descriptor(42)), order);
    // Each extra value prints under its matching descriptor, but only when it is neither empty nor
    // "0".
    for (int d : {42, 80, 81, 82}) {
        const QString v = m_values.get(Key::extraDocData(d));
        if (!v.isEmpty() && v != QStringLiteral("0"))
            head << PaperTape::twoColumns(m_values.get(Key::descriptor(d)), v);
    }
    head << PaperTape::centred(DocumentKind::title(type));
    // When option 25 is set, a plain rule goes under the title.
    if (m_values.get(Key::option(25)))
        head << PaperTape::rule();
    head << m_graphics.barCodeMark(true);
    return head;
}

int DeviceDocuments::setExtraDocData(int value42, int value81, int value82, const QString &value80)
{
    // Allowed only from Version3 models and only while no document is open.
    return m_frame.run("SetExtraDocData", {.model = Model::Version3, .document = Doc::None}, [&] {
        if (value80.size() > 40)
            return fail(ResultCode::BadParameter);
        // A zero number is stored as an empty string, so headLines leaves that line out.
        m_values.set(Key::extraDocData(42), value42 ? QString::number(value42) : QString());
        m_values.set(Key::extraDocData(81), value81 ? QString::number(value81) : QString());
        m_values.set(Key::extraDocData(82), value82 ? QString::number(value82) : QString());
        m_values.set(Key::extraDocData(80), value80);
        return int(ResultCode::Ok);
    });
}

int DeviceDocuments::setExtraDocData2(const QString &value42, const QString &value81, const QString &value82,
                                      const QString &value80)
{
    // The all-string variant needs Version4. Every value is checked before any is stored, so one
    // value over 40 characters leaves all four unchanged.
    return m_frame.run("SetExtraDocData2", {.model = Model::Version4, .document = Doc::None}, [&] {
        for (const QString *v : {&value42, &value81, &value82, &value80})
            if (v->size() > 40)
                return fail(ResultCode::BadParameter,
                            tr(u"значение длиннее 40 символов", u"value longer than 40 characters"));
        m_values.set(Key::extraDocData(42), value42);
        m_values.set(Key::extraDocData(81), value81);
        m_values.set(Key::extraDocData(82), value82);
        m_values.set(Key::extraDocData(80), value80);
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Ending a document

int DeviceDocuments::endDocument()
{
    // Needs an open document that is not in error and a ready printer. The duration check applies
    // only when the document is fiscal.
    return m_frame.run("EndDocument", {.document = Doc::Open, .notInError = true, .printer = Printer::Ready},
                       {}, {.duration = Requires::Duration::ForFiscalDocument}, [&] {
                           // Cached payments reach the device now, all or none.
                           const std::vector<Payment> cached = driverState().cachedPayments();
                           // Payments are registered in cache order. The first refusal is returned
                           // at once, and the cache is not cleared.
                           for (const Payment &p : cached) {
                               if (int r = m_payments.registerPayment(p))
                                   return r;
                           }
                           // The cache is emptied before finishing and, if finishing fails,
                           // refilled from the local copy, so the driver still holds those
                           // payments.
                           driverState().clearCachedPayments();
                           const int r = m_completion.finishDocument(false);
                           if (r != ResultCode::Ok)
                               driverState().setCachedPayments(cached);
                           return r;
                       });
}

int DeviceDocuments::cancelDocument()
{
    return m_frame.run("CancelDocument", {.document = Doc::Open, .printer = Printer::Ready}, [&] {
        const int kind = m_document.type();
        // Documents with positions are counted by their total, the others by what was paid.
        const qint64 total =
            DocumentKind::hasPositions(kind) ? m_values.get(Key::docTotal) : m_values.get(Key::docPaid);
        m_document.printLines({PaperTape::centred(QStringLiteral("ЧЕК АННУЛИРОВАН")), PaperTape::rule(u'=')});
        // Kinds 3 and 7 leave counters 27 and 28 untouched, and kind 7 is not counted as a
        // non-fiscal document either.
        if (kind != 3 && kind != 7) {
            m_values.addCounter(27, 1);
            m_values.addCounter(28, total);
        }
        if (kind != 7) {
            m_values.countNonFiscalDocument();
        }
        // The document is cleared only after the cancellation mark is printed.
        clearDocument();
        return int(ResultCode::Ok);
    });
}

int DeviceDocuments::resetError()
{
    return m_frame.run("ResetError", {.printer = Printer::Ready}, [&] {
        // Acts only when a document is open and has its error flag set; otherwise the command just
        // returns Ok.
        if (m_document.isOpen() && m_values.get(Key::docError)) {
            // The interrupted document cannot go on: the device cancels it.
            const qint64 total = m_values.get(Key::docTotal);
            // A type 7 document adds nothing to allDocuments or nonFiscalDocuments; every other
            // type adds one to each.
            const int numbered = m_document.type() == 7 ? 0 : 1;
            m_document.printLines(
                {PaperTape::centred(QStringLiteral("АВАРИЙНАЯ ОТМЕНА ЧЕКА")), PaperTape::rule(u'=')});
            m_values.addCounter(29, 1);
            m_values.addCounter(30, total);
            m_values.add(Key::allDocuments, numbered);
            m_values.add(Key::nonFiscalDocuments, numbered);
            clearDocument();
        }
        return int(ResultCode::Ok);
    });
}

// ---------------------------------------------------------------------------------------------------
// Drawer and duplicate

int DeviceDocuments::openDrawer()
{
    // Needs the drawer unlocked and a clerk. Only the driver-state flag is set here.
    return m_frame.run("OpenDrawer", {.drawerUnlocked = true, .clerk = true}, [&] {
        driverState().setDrawerOpened(true);
        return int(ResultCode::Ok);
    });
}

int DeviceDocuments::printDuplicate()
{
    // The optional is declared outside both lambdas, so the entry found in the first step is still
    // available to the printing step.
    std::optional<JournalEntry> receipt;
    // The first step runs before the printer requirement is checked. A missing receipt is
    // therefore reported as NotFound even when the printer is not ready.
    return m_frame.run(
        "PrintDuplicate", {.document = Doc::None},
        [&] {
            const qint64 kpk = m_values.get(Key::lastReceipt);
            receipt = m_state.store().journalEntry(kpk);
            // The receipt key must be positive and must have a journal entry.
            if (kpk <= 0 || !receipt)
                return fail(ResultCode::NotFound, tr(u"нет чека для дубликата", u"no receipt to duplicate"));
            return int(ResultCode::Ok);
        },
        {.printer = Printer::Ready},
        [&] {
            PaperTape &tape = m_state.tape();
            tape.print(PaperTape::centred(QStringLiteral("ДУБЛИКАТ")));
            // The stored text is printed one tape line per newline, between two "ДУБЛИКАТ" marks.
            tape.print(receipt->text.split(u'\n'));
            tape.print(PaperTape::centred(QStringLiteral("ДУБЛИКАТ")));
            m_values.addCounter(39, 1);
            m_values.addCounter(40, receipt->total);
            m_values.countNonFiscalDocument();
            return int(ResultCode::Ok);
        });
}

DriverCommands DeviceDocuments::commands()
{
    // The table is static, so the DriverCommands returned from here still refer to valid rows
    // after the function returns.
    static const DriverCommand rows[] = {
        {"StartDocument", "iiss",
         [](TarvikDevice &d, DriverArgs &a) {
             // Each signature letter matches how the lambda reads that argument: "i" through a.n
             // and "s" through a.s, by position.
             return resultCode(d.documents().startDocument(a.n(0), a.n(1), a.s(2), a.s(3)));
         }},
        {"SetExtraDocData", "iiis",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.documents().setExtraDocData(a.n(0), a.n(1), a.n(2), a.s(3)));
         }},
        {"SetExtraDocData2", "ssss",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.documents().setExtraDocData2(a.s(0), a.s(1), a.s(2), a.s(3)));
         }},
        {"EndDocument", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.documents().endDocument()); }},
        {"CancelDocument", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.documents().cancelDocument()); }},
        {"OpenDrawer", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.documents().openDrawer()); }},
        {"PrintDuplicate", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.documents().printDuplicate()); }},
        {"ResetError", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.documents().resetError()); }},
    };
    return rows;
}
