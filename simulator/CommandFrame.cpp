/*
 * Runs each driver command inside a frame: run() refuses on an uninitialised store, a link fault
 * or a command named in the failure list, then checks the Requires in a fixed order, runs the body
 * and, for device commands, commits or rolls back the store transaction. Printing flows through
 * two steps: printPending() stages the tape lines and records them in the store before the commit,
 * and printCommitted() writes the staged bytes to the tape file after it. fail() is the single
 * place that sets the extended error. The markDocError and markPaperOut flags carry a printer
 * fault seen by check() to the end of run(). m_work carries a successful command's work to
 * takeDeviceTime().
 */
#include "CommandFrame.h"

#include "DeviceState.h"
#include "DocumentKind.h"
#include "DriverState.h"
#include "TapeKeeper.h"

// The English text is chosen only when the driver's language is English; any other setting gets
// the Russian one.
QString CommandFrame::tr(const char16_t *ru, const char16_t *en) const
{
    return QString::fromUtf16(m_driver->language() == ResultCode::English ? en : ru);
}

// Only records the extended error and hands the code back, so callers write return fail(...); the
// stored number is the code times 100 plus 1, e.g. code 3 gives 301.
int CommandFrame::fail(int code, const QString &detail)
{
    QString text = ResultCode::text(code, m_driver->language());
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    m_driver->setLastError(code * 100 + 1, text);
    return code;
}

QString CommandFrame::reloadFaults()
{
    // Called at the start of every device command from run(); the file is read again only when the
    // driver reports a change, and only the live values are taken from it.
    if (!m_driver->followsRegistry())
        return QString();
    if (!m_driver->registryChanged())
        return QString();
    return takeSettings(SimulatorSettings::load(), &SimulatorSettings::takeLiveValues);
}

QString CommandFrame::reloadSettings()
{
    if (!m_driver->followsRegistry())
        return QString();
    // Starts watching the registry, then takes the device values from a fresh read whether or not
    // the file changed.
    m_driver->watchRegistry();
    return takeSettings(SimulatorSettings::load(), &SimulatorSettings::takeDeviceValues);
}

QString CommandFrame::takeSettings(const SimulatorSettings &fresh,
                                   void (SimulatorSettings::*take)(const SimulatorSettings &))
{
    SimulatorSettings &s = m_state.settings();
    if (!fresh.registryError.isEmpty()) {
        // A file that does not parse (damaged, or caught half-edited) changes nothing: the last good
        // settings stay, faults included.
        m_state.log().write(DriverLog::HighLevel, fresh.registryError);
        return fresh.registryError;
    }
    // Settings that could not be read at creation are replaced wholesale rather than only in the
    // part take copies; this also clears their error, because fresh was just checked to have none.
    if (!s.registryError.isEmpty()) {
        s = fresh; // the settings could not be read when the driver was created: all of them now
        return QString();
    }
    (s.*take)(fresh);
    return QString();
}

int CommandFrame::printerFault()
{
    // The mechanism fault is checked first, so with both faults set the command reports
    // PrinterError.
    if (m_state.settings().faultPrinterError)
        return fail(ResultCode::PrinterError,
                    tr(u"неисправность печатающего механизма", u"print mechanism fault"));
    if (m_state.settings().faultPaperEnd)
        return fail(ResultCode::PaperEnd,
                    m_state.document().isOpen()
                        ? tr(u"вставьте бумагу: документ продолжится", u"load paper: the document goes on")
                        : tr(u"вставьте бумагу", u"load paper"));
    return ResultCode::Ok;
}

int CommandFrame::printPending()
{
    PaperTape &tape = m_state.tape();
    // Nothing printed by the command: nothing to stage or store.
    if (tape.pending().isEmpty())
        return ResultCode::Ok;
    if (tape.file().isEmpty()) { // a device without paper (never initialised)
        tape.discard();
        return ResultCode::Ok;
    }
    DeviceStore &store = m_state.store();
    // The tape's length in the store is where the new lines start; the end the store returns
    // becomes the new length, inside the command's transaction.
    const qint64 at = m_state.values().get(Key::tapeLength);
    const QStringList lines = tape.pending();
    const QList<QByteArray> records = tape.pendingRecords();
    // The lines are staged and the keeper checked against the staged byte count before the store
    // records them, so a tape that cannot take them refuses the command as a printer fault while
    // the transaction can still roll back.
    tape.stage(at);
    TapeKeeper keeper(m_state);
    if (!keeper.prepare(tape.stagedBytes()))
        return fail(ResultCode::PrinterError,
                    tr(u"не удается печатать на ленту ", u"cannot print on the tape ") + tape.file() +
                        QStringLiteral(": ") + keeper.errorString());
    const qint64 end = store.appendTapeLines(at, lines, records);
    // A negative end is the store's failure.
    if (end < 0)
        return fail(ResultCode::StorageError, store.errorString());
    m_state.values().set(Key::tapeLength, end);
    return ResultCode::Ok;
}

void CommandFrame::printCommitted()
{
    PaperTape &tape = m_state.tape();
    // Runs only after a commit, from run(); nothing staged, or a successful write, leaves nothing
    // more to do.
    if (tape.stagedBytes() == 0 || tape.writeStaged())
        return;
    // The command stays accepted: its lines are in the store, and the file is completed from there before
    // the next printing command (which fails as a printer fault while it cannot be) or at InitDevice.
    m_state.log().write(DriverLog::HighLevel,
                        QStringLiteral("лента %1: %2").arg(tape.file(), tape.errorString()));
    tape.close();
}

int CommandFrame::check(const Requires &r)
{
    using R = Requires;
    const SimulatorSettings &s = m_state.settings();
    // Checks run in a fixed order and the first failure decides the code: model, shift, purchase
    // mode, document, error state, kind, payments, shift boundary, duration, capacities, locks,
    // clerk, printer. With Shift::Open and Document::None, a closed shift with a document open
    // reports SessionClosed, not DocumentOpen.
    switch (r.model) {
    case R::Model::Any:
        break;
    case R::Model::Version3:
        if (s.majorVersion < 3)
            return fail(ResultCode::NotSupported);
        break;
    case R::Model::Version3Minor1:
        if (s.majorVersion < 3 || s.minorVersion < 1)
            return fail(ResultCode::NotSupported);
        break;
    case R::Model::Version4:
        if (s.majorVersion < 4)
            return fail(ResultCode::NotSupported);
        break;
    case R::Model::Version6:
        // Version6 needs major 6 exactly, while the other version requirements accept any later
        // major.
        if (s.majorVersion != 6)
            return fail(ResultCode::NotSupported);
        break;
    case R::Model::WithEklz:
        if (!m_state.model().hasEklz())
            return fail(ResultCode::NotSupported, tr(u"в этой модели нет ЭКЛЗ", u"this model has no ЭКЛЗ"));
        break;
    case R::Model::WithLineDisplay:
        if (!m_state.model().hasLineDisplay())
            return fail(ResultCode::NotSupported);
        break;
    }
    const DeviceValues &values = m_state.values();
    const OpenDocument &document = m_state.document();
    const bool shiftOpen = values.get(Key::shiftOpen) != 0;
    switch (r.shift) {
    case R::Shift::Any:
        break;
    case R::Shift::Closed:
        if (shiftOpen)
            return fail(ResultCode::SessionOpen);
        break;
    case R::Shift::Open:
        if (!shiftOpen)
            return fail(ResultCode::SessionClosed);
        break;
    case R::Shift::OpenOrOverdue:
        // OpenOrOverdue also passes a closed shift while the business day has run past its limit.
        if (!shiftOpen && !m_state.clock().businessDayOverdue())
            return fail(ResultCode::SessionClosed);
        break;
    }
    // Purchase mode is enforced only on major version 6, where option 46 switches it; other
    // versions pass.
    if (r.purchaseMode && s.majorVersion == 6 && !values.get(Key::option(46)))
        return fail(ResultCode::PurchaseModeOff);
    if (r.document == R::Document::None && document.isOpen())
        return fail(ResultCode::DocumentOpen);
    if (r.document == R::Document::Open && !document.isOpen())
        return fail(ResultCode::NoDocument);
    if (r.notInError && values.get(Key::docError))
        return fail(ResultCode::DocumentInError);
    // kindNamed puts the open document kind's title into the error text.
    if (!r.kinds.isEmpty() && !r.kinds.contains(document.type()))
        return r.kindNamed ? fail(ResultCode::NotInThisDocument, DocumentKind::title(document.type()))
                           : fail(ResultCode::NotInThisDocument);
    // Payments count whether they are already in the open document or only cached by the driver.
    if (r.noPayment && (!document.payments().empty() || !m_driver->cachedPayments().empty()))
        return fail(ResultCode::PaymentStarted);
    if (r.betweenShifts && (shiftOpen || values.get(Key::dayOpen)))
        return fail(ResultCode::OnlyBetweenSessions);
    // Duration::Checked applies always, ForFiscalDocument only when the open document's kind is
    // fiscal.
    if ((r.duration == R::Duration::Checked ||
         (r.duration == R::Duration::ForFiscalDocument && DocumentKind::isFiscal(document.type()))) &&
        m_state.clock().businessDayOverdue())
        return fail(ResultCode::SessionTooLong);
    if (r.fiscalMemory && values.get(Key::zReports) >= DeviceModel::FiscalMemoryShifts)
        return fail(ResultCode::FiscalMemoryFull);
    // The ЭКЛЗ capacity is checked only on models that have one, against the settings'
    // eklzCapacity.
    if (r.eklzSpace && m_state.model().hasEklz() && values.get(Key::eklzRecords) >= s.eklzCapacity)
        return fail(ResultCode::EklzFull);
    if (r.drawerUnlocked && values.get(Key::option(30)))
        return fail(ResultCode::DrawerLocked);
    if (r.clerk && values.get(Key::clerk).isEmpty())
        return fail(ResultCode::NoClerk);
    if (r.displayUnlocked && values.get(Key::option(41)))
        return fail(ResultCode::DisplayLocked);
    if (r.printer != R::Printer::Unchecked) {
        // The printer is queried only when the requirement asks; the flags set here are acted on
        // by run() after its rollback.
        if (int f = printerFault()) {
            // A printer fault leaves the open document in the error state although the command fails; the
            // end of the paper does not: paper is put in and the document goes on.
            if (r.printer == R::Printer::ReadyElseDocumentError && f == ResultCode::PaperEnd)
                m_markPaperOut = true;
            else if (r.printer == R::Printer::ReadyElseDocumentError)
                m_markDocError = true;
            return f;
        }
    }
    return ResultCode::Ok;
}

int CommandFrame::run(const char *name, const Requires &before, const Step &parameters, const Requires &after,
                      const Step &body)
{
    // The two-step form becomes one body of the three-argument run, so parameter checks and the
    // second requirements run after the first requirements, in the same frame and, for device
    // commands, in the same transaction; an empty parameters function is skipped.
    return run(name, before, [&] {
        if (parameters) {
            if (int r = parameters())
                return r;
        }
        if (int r = check(after))
            return r;
        return body();
    });
}

int CommandFrame::run(const char *name, const Requires &needs, const Step &body)
{
    const QString op = QString::fromLatin1(name);
    m_driver->clearLastError();
    DeviceStore &store = m_state.store();
    // Device commands need the open store; the registry is re-read first so that a fault just set
    // applies to this very command.
    if (needs.device) {
        if (!store.isOpen())
            return fail(ResultCode::NotInitialised);
        reloadFaults();
        if (m_state.settings().faultNoLink)
            return fail(ResultCode::NoLink, tr(u"устройство не отвечает", u"the device does not answer"));
    }
    // Injected faults apply to every command, device or not, and the name is compared without
    // case: an entry setdate refuses SetDate.
    for (const QString &f : std::as_const(m_state.settings().failCommands)) {
        if (f.compare(op, Qt::CaseInsensitive) == 0)
            return fail(ResultCode::InjectedFault,
                        tr(u"сбой задан в настройках имитатора: ", u"fault set in the simulator settings: ") +
                            op);
    }
    // Commands that do not touch the device run their checks and body with no transaction, so
    // nothing they change is rolled back.
    if (!needs.device) {
        if (int r = check(needs))
            return r;
        return body();
    }

    // Reset per command: the drawer flag and the work count describe only the command now running.
    m_driver->setDrawerOpened(false);
    m_work = {};
    if (!store.begin())
        return fail(ResultCode::StorageError, store.errorString());
    m_state.beginCommand();
    m_state.reprintAfterPaperOut(); // the paper is back: the document goes on where it ended
    int r = check(needs);
    if (r == ResultCode::Ok)
        r = body();
    // Counted before printPending() stages the lines; a refused command counts as printing
    // nothing.
    const int printing = r == ResultCode::Ok ? int(m_state.tape().pending().size()) : 0;
    if (r == ResultCode::Ok)
        r = printPending();
    if (r == ResultCode::Ok) {
        // The values are written before the commit; failure at either step undoes the store and
        // the staged tape and reloads the state from the store, so memory matches what was kept.
        if (!m_state.values().storeChanges() || !store.commit()) {
            // Read before rollback() so that the reported text is that of the failed write.
            const QString why = store.errorString();
            store.rollback();
            m_state.tape().discard();
            m_state.loadState();
            r = fail(ResultCode::StorageError, why);
        } else {
            printCommitted();
            // The write-ahead log is checkpointed between documents, where no position waits for it.
            store.checkpointIfDue(!m_state.document().isOpen());
        }
    } else {
        // On refusal the store transaction, the in-memory changes and the staged tape lines are
        // all dropped.
        store.rollback();
        m_state.undoChanges();
        m_state.tape().discard();
        // A step that returned a code without calling fail() still leaves an extended error with
        // the code's own text.
        if (m_driver->lastErrorCode() == 0)
            fail(r);
        // Marked after the undo, so the undo cannot clear the mark.
        if (m_markDocError)
            m_state.document().markInError();
        else if (m_markPaperOut)
            m_state.document().markPaperOut();
    }
    // Cleared whatever the result, so they never carry over into the next command.
    m_markDocError = false;
    m_markPaperOut = false;
    m_state.values().endChanges();
    if (r == ResultCode::Ok) {
        // What the device did: the lines printed, a cut when a printout ended (no document left open),
        // the ЭКЛЗ's records a report read.
        m_work.printedLines = printing;
        // A cut counts once per command that printed and left no document open, such as a closed
        // receipt or a report.
        m_work.cuts = printing > 0 && !m_state.document().isOpen() ? 1 : 0;
        // Commands named EKLZ... count the report's records when the driver holds a report,
        // otherwise the lines printed.
        if (qstrncmp(name, "EKLZ", 4) == 0)
            m_work.eklzLines =
                m_driver->eklzReport().isEmpty() ? printing : int(m_driver->eklzReport().size());
    }
    return r;
}

void CommandFrame::takeDeviceTime(const QString &operation, qsizetype requestBytes, qsizetype answerBytes)
{
    // Taken and cleared first, so a command's work is charged at most once, even when timing is
    // off.
    const DeviceTiming::Work work = m_work;
    m_work = {};
    if (!m_state.settings().timing || DeviceTiming::isDriverOwn(operation))
        return;
    // Without a connection the driver does not reach the device (InitDevice makes it).
    if (!m_state.store().isOpen() && operation != QLatin1String("InitDevice") &&
        operation != QLatin1String("DeinitDevice"))
        return;
    // The request and answer transfers and the command's work are each computed at the driver's
    // current speed and slept in one go.
    DeviceTiming::sleep(DeviceTiming::transferMicros(requestBytes, m_driver->speed()) +
                        DeviceTiming::transferMicros(answerBytes, m_driver->speed()) +
                        DeviceTiming::workMicros(work, m_driver->speed()));
}
