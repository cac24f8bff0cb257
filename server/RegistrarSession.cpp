/*
 * Carries out the API's requests on the registrar through the driver, keeping the result of the
 * last initialisation and a lease for the client whose request left a document open. Requests that
 * may change the device first check whether another client's live lease blocks them. They then
 * check whether the device is initialised, with notReady retrying initialisation. After that they
 * run their driver calls and, where a document may have opened or ended, refresh or drop the lease
 * through updateLease. initialise stores the result code and its text so that later 503 answers
 * and status can show them, and it calls the onInitialised hook only when it succeeds.
 */
#include "RegistrarSession.h"

#include "Driver.h"
#include "ProtocolNumbers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint16 kDrawerAtShiftStart = 48; // counter: cash in the drawer when the shift began

// Wraps the value as a qint16 QVariant, so the dynamic call gets a 16-bit integer argument rather
// than an int.
QVariant i2(qint16 v)
{
    return QVariant::fromValue(v);
}

// Rounds to the nearest kopeck instead of truncating, so a sum held as 12.3499999 roubles becomes
// 1235, not 1234; llround rounds halves away from zero.
qint64 kopecks(double roubles)
{
    return qint64(std::llround(roubles * 100.0));
}

} // namespace

bool RegistrarSession::initialise(Driver &driver)
{
    // A DriverError from any step, including one thrown by the hook, leaves the session
    // uninitialised with result -1 and the error's description as its comment.
    try {
        // Each following step is attempted only while r is still 0.
        int r = driver.call(u"SetPassword"_s, m_settings.password);
        if (r == 0)
            r = driver.call(u"SetStartupOpt"_s, StartupOption::ComPort, qint32(1));
        if (r == 0)
            driver.call(u"SetStartupOpt"_s, StartupOption::BaudRate, qint32(1));
        if (r == 0)
            r = driver.call(u"InitDevice"_s);
        m_initResult = r;
        m_initComment = driver.errorComment(r);
        // Any other nonzero code leaves the session uninitialised, and notReady calls initialise
        // again on the next request.
        m_initialised = r == 0 || r == ResultCodes::SessionTooLong;
        if (m_initialised && m_onInitialised)
            m_onInitialised(driver);
    } catch (const DriverError &e) {
        m_initResult = -1;
        m_initComment = e.description();
        m_initialised = false;
    }
    return m_initialised;
}

QJsonObject RegistrarSession::initialisation() const
{
    return {{u"result"_s, m_initResult}, {u"comment"_s, m_initComment}};
}

void RegistrarSession::release(Driver &driver)
{
    // With no successful initialisation, or after release has already run, there is nothing to
    // deinitialise.
    if (!m_initialised)
        return;
    try {
        driver.call(u"DeinitDevice"_s);
    } catch (const DriverError &) {
        // Stopping anyway.
    }
    // Cleared even when DeinitDevice threw, so a later request would initialise the device again.
    m_initialised = false;
}

std::optional<ApiAnswer> RegistrarSession::notReady(Driver &driver)
{
    // Retries initialisation on every request while the device is uninitialised, so a registrar
    // that was unavailable at startup starts working once it answers; nullopt lets the caller
    // proceed.
    if (m_initialised || initialise(driver))
        return std::nullopt;
    ApiAnswer a = ApiAnswer::error(
        503, u"регистратор не инициализирован: %1 (%2)"_s.arg(m_initComment).arg(m_initResult));
    a.body.insert(u"initialisation"_s, initialisation());
    return a;
}

std::optional<ApiAnswer> RegistrarSession::heldByOther(const Client &client) const
{
    // Having no lease, holding the lease yourself or finding it expired all let the request
    // through; a stale lease is only checked for expiry here and is not cleared until updateLease
    // or reset runs.
    if (!m_lease || m_lease->holder.id == client.id || m_lease->expires.hasExpired())
        return std::nullopt;
    // remainingTime is in milliseconds, and dividing by 1000 and adding 1 rounds up: 2500 ms shows
    // as 3 s, and anything from 0 to 999 ms shows as 1 s.
    ApiAnswer a = ApiAnswer::error(
        423, u"регистратор занят клиентом %1: у него открыт документ; регистратор освободится, когда "
             "документ завершится или через %2 с без вызовов от этого клиента"_s.arg(m_lease->holder.name)
                 .arg(m_lease->expires.remainingTime() / 1000 + 1));
    a.body.insert(u"holder"_s, m_lease->holder.name);
    a.body.insert(u"expires_in"_s, double(m_lease->expires.remainingTime()) / 1000.0);
    return a;
}

QJsonValue RegistrarSession::leaseJson() const
{
    // An expired lease is shown as null even while m_lease still holds it.
    if (!m_lease || m_lease->expires.hasExpired())
        return QJsonValue();
    return QJsonObject{{u"holder"_s, m_lease->holder.name},
                       {u"expires_in"_s, double(m_lease->expires.remainingTime()) / 1000.0}};
}

bool RegistrarSession::documentOpen(Driver &driver)
{
    // Only the value 1 counts as open; any other value, an error code included, reads as no
    // document.
    return driver.deviceInfo(DeviceInfo::DocumentOpen).toInt() == 1;
}

bool RegistrarSession::cancelDocument(Driver &driver)
{
    // Having nothing open counts as success, so callers may cancel without checking first.
    if (!documentOpen(driver))
        return true;
    // ResetError is tried only when CancelDocument failed and the document is still open; the
    // final reading of the device, not either call's result, decides what is returned.
    if (driver.call(u"CancelDocument"_s) != 0 && documentOpen(driver))
        driver.call(u"ResetError"_s);
    return !documentOpen(driver);
}

void RegistrarSession::updateLease(Driver &driver, const Client &client)
{
    // An open document gives the lease to this client with a full timeout. A closed one ends the
    // lease only if the lease is this client's or has already expired.
    const bool open = documentOpen(driver);
    if (open)
        m_lease = Lease{client, QDeadlineTimer(qint64(m_settings.leaseSeconds) * 1000)};
    else if (m_lease && (m_lease->holder.id == client.id || m_lease->expires.hasExpired()))
        m_lease.reset();
}

ApiAnswer RegistrarSession::calls(Driver &driver, const CallBatch &batch, const Client &client)
{
    // Operations that name a file are refused before anything else, even before initialisation.
    if (!m_settings.allowFiles) {
        const QString op = batch.localFileOperation();
        if (!op.isEmpty())
            return ApiAnswer::error(403, u"%1 называет файл на компьютере сервера; сервер разрешает это, "
                                         "только если запущен с --allow-files"_s.arg(op));
    }
    // Read-only batches skip the lease check, so another client can query the device while a
    // document is held, and they leave the lease untouched afterwards.
    const bool changes = batch.changesDevice();
    if (changes)
        if (auto held = heldByOther(client))
            return *held;
    if (auto answer = notReady(driver))
        return *answer;
    // Any request from the lease holder, even a read-only one, restarts the lease's timeout.
    if (m_lease && m_lease->holder.id == client.id)
        m_lease->expires = QDeadlineTimer(qint64(m_settings.leaseSeconds) * 1000);

    QJsonArray results;
    // Calls run in order. A DriverError stops the batch, with the failing call reported with its
    // error and the later calls not made; a nonzero result code does not stop it.
    for (const CallBatch::Call &c : batch.calls) {
        QJsonObject result{{u"op"_s, c.op}};
        QVariantList args;
        for (const CallSyntax::Argument &a : c.arguments)
            args << a.value;
        QElapsedTimer timer;
        timer.start();
        QVariant value;
        if (CallBatch::isConnection(c.op)) {
            // The server keeps the device's connection: InitDevice answers how it stands, the others
            // change nothing.
            value = QVariant::fromValue<qint32>(
                c.op.compare(u"InitDevice"_s, Qt::CaseInsensitive) == 0 ? m_initResult : 0);
        } else {
            try {
                value = driver.dynamicCall(c.op, args);
            } catch (const DriverError &e) {
                result.insert(u"error"_s, e.description());
                results << result;
                break;
            }
        }
        result.insert(u"result"_s, CallSyntax::formatToken(value));
        QJsonArray out;
        // Only arguments marked byRef are reported, read back from args after the call; for
        // example, four arguments of which the second and fourth are byRef give an out array of
        // two.
        for (qsizetype i = 0; i < c.arguments.size(); ++i)
            if (c.arguments.at(i).byRef)
                out << CallSyntax::formatToken(args.value(i));
        result.insert(u"out"_s, out);
        // Nanoseconds divided by 1e6 give milliseconds with a fraction.
        result.insert(u"ms"_s, double(timer.nsecsElapsed()) / 1e6);
        results << result;
    }
    // The lease is updated even when a DriverError cut the batch short, because earlier calls may
    // already have opened or closed a document.
    if (changes)
        updateLease(driver, client);
    return {200, QJsonObject{{u"results"_s, results}}};
}

ApiAnswer RegistrarSession::receipt(Driver &driver, const Receipt &receipt, const Client &client,
                                    const ReceiptRunner::Hooks &hooks)
{
    // A receipt changes the device, so unlike calls it checks the lease unconditionally.
    if (auto held = heldByOther(client))
        return *held;
    if (auto answer = notReady(driver))
        return *answer;
    ApiAnswer answer = ReceiptRunner(driver, hooks).run(receipt);
    // The device is read again here, so the lease follows whatever document state the run left,
    // whether the receipt succeeded or was refused.
    updateLease(driver, client);
    return answer;
}

ApiAnswer RegistrarSession::report(Driver &driver, bool z, const QString &clerk, const Client &client)
{
    if (auto held = heldByOther(client))
        return *held;
    if (auto answer = notReady(driver))
        return *answer;
    const QString name = z ? u"z"_s : u"x"_s;
    QString op = u"SetClerk"_s;
    // op tracks the last operation attempted, so a 422 names SetClerk when the clerk was refused
    // and PrintReport otherwise.
    int r = driver.call(op, clerk);
    if (r == 0) {
        op = u"PrintReport"_s;
        r = driver.dynamicCall(op, {i2(z ? ReportKind::Z1 : ReportKind::X1)}).toInt();
    }
    if (r != 0)
        return {422, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, r},
                                                          {u"comment"_s, driver.errorComment(r)},
                                                          {u"op"_s, op}}}}};
    return {200, QJsonObject{{u"report"_s, name}, {u"result"_s, 0}, {u"comment"_s, driver.errorComment(0)}}};
}

ApiAnswer RegistrarSession::reset(Driver &driver, const Client &client)
{
    if (auto held = heldByOther(client))
        return *held;
    if (auto answer = notReady(driver))
        return *answer;
    QJsonArray done;
    // Read before ResetError, so that document_cancelled can compare the state before both steps
    // with the state after them.
    const bool wasOpen = documentOpen(driver);
    const int errorState = driver.deviceInfo(13).toInt(); // the document interrupted by a fault
    const int r = driver.call(u"ResetError"_s);
    done << QJsonObject{{u"op"_s, u"ResetError"_s}, {u"result"_s, r}, {u"comment"_s, driver.errorComment(r)}};
    // CancelDocument is tried only if a document is still open after ResetError; when ResetError
    // alone closed it, actions holds a single entry.
    if (documentOpen(driver)) {
        const int c = driver.call(u"CancelDocument"_s);
        done << QJsonObject{
            {u"op"_s, u"CancelDocument"_s}, {u"result"_s, c}, {u"comment"_s, driver.errorComment(c)}};
    }
    const bool open = documentOpen(driver);
    // Clearing the lease here frees the device at once instead of waiting for the timeout.
    if (!open)
        m_lease.reset();
    return {200, QJsonObject{{u"actions"_s, done},
                             {u"document_was_open"_s, wasOpen},
                             {u"document_was_in_error"_s, errorState == 1},
                             {u"document_cancelled"_s, wasOpen && !open},
                             {u"document_open"_s, open}}};
}

ApiAnswer RegistrarSession::status(Driver &driver, const Client &client)
{
    // status answers any client, even while another client holds the lease.
    Q_UNUSED(client);
    // Asking for status also retries initialisation, and m_initialised is read again below because
    // initialise may have changed it.
    QJsonObject s{{u"initialised"_s, m_initialised || initialise(driver)},
                  {u"initialisation"_s, initialisation()},
                  {u"lease"_s, leaseJson()}};
    if (!m_initialised)
        return {200, s};
    auto info = [&](qint16 n) { return driver.deviceInfo(n).toInt(); };
    auto text = [&](qint16 n) { return driver.textDeviceInfo(n); };
    // Reads the shift counter at SessionBase plus k; here k is 48 for the cash at shift start and
    // 1 to 8 for the payment means.
    auto counter = [&](int k) {
        return driver.value(u"GetDoubleDeviceInfo"_s, qint16(CounterInfo::SessionBase + k)).toDouble();
    };
    s.insert(u"model"_s, QJsonObject{{u"name"_s, text(TextInfo::Version)},
                                     {u"major"_s, info(DeviceInfo::MajorVersion)},
                                     {u"minor"_s, info(DeviceInfo::MinorVersion)},
                                     {u"serial"_s, text(TextInfo::SerialNumber)}});
    QJsonObject shift{{u"open"_s, info(DeviceInfo::SessionOpen) == 1},
                      {u"closed_shifts"_s, info(DeviceInfo::Sessions)}};
    // A negative value leaves the field out entirely rather than reporting it as false.
    if (const int day = info(DeviceInfo::BusinessDayOpen); day >= 0)
        shift.insert(u"business_day_open"_s, day == 1);
    s.insert(u"shift"_s, shift);
    if (documentOpen(driver))
        s.insert(u"document"_s, QJsonObject{{u"kind"_s, driver.docInfo(DocInfo::DocumentType).toInt()},
                                            {u"number"_s, driver.docInfo(DocInfo::Number).toInt()},
                                            {u"total"_s, driver.docInfo(DocInfo::Amount).toInt()},
                                            {u"paid"_s, driver.docInfo(DocInfo::TenderAmount).toInt()},
                                            {u"in_error"_s, info(13) == 1}});
    else
        s.insert(u"document"_s, QJsonValue());
    s.insert(u"counters"_s, QJsonObject{{u"fiscal_documents"_s, info(DeviceInfo::FiscalDocuments)},
                                        {u"non_fiscal_documents"_s, info(DeviceInfo::NonFiscalDocuments)},
                                        {u"all_documents"_s, info(DeviceInfo::AllDocuments)},
                                        {u"sales_total"_s, text(DeviceInfo::SalesTotal)}});
    // Cash in the drawer: what it held when the shift began and the shift's totals of the payment means
    // that are cash (sums in roubles).
    double cash = qMax(0.0, counter(kDrawerAtShiftStart));
    // A negative starting amount was clamped to 0 above. Only payment means whose flag reads 1 add
    // their total: a start of 1000.00 with mean 1 at 250.50 and mean 2 skipped gives 125050
    // kopecks.
    for (int m = 1; m <= 8; ++m)
        if (info(qint16(PaymentMeanInfo::CashBase + m)) == 1)
            cash += counter(m);
    // Converted to kopecks once, on the sum, so the rounding happens a single time.
    s.insert(u"drawer_cash"_s, kopecks(cash));
    return {200, s};
}
