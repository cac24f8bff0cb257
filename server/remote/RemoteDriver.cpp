/*
 * Carries out each call of a driver object. call first lets local answer what is handled on this
 * computer: the log settings, and the comment of a result the object gave itself. Otherwise
 * forward encodes the call as JSON, posts it with a key unique to the object and the call, and
 * turns the server's answer into an Outcome, mapping failures to driver result codes. log then
 * writes the call to the high-level log. m_callMutex lets only one exchange run at a time; over
 * https, post hands each exchange to the object's private thread, which owns the client, and waits
 * for its result.
 */
#include "RemoteDriver.h"

#include "DriverLogSettings.h"
#include "Registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <future>

using namespace Qt::StringLiterals;

namespace {

// A card number as the driver's logs show it: its last four digits.
QString maskedCard(const QString &card)
{
    // Only digits count, so "4111-1111-1111-1234" gives "**** **** **** 1234"; fewer than four
    // digits give "****" alone.
    QString digits;
    for (const QChar c : card)
        if (c.isDigit())
            digits += c;
    return digits.size() < 4 ? u"****"_s : u"**** **** **** "_s + digits.right(4);
}

// Names match case-insensitively, so "setlogopt" is handled like "SetLogOpt".
bool is(const QString &operation, const char16_t *name)
{
    return operation.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

} // namespace

RemoteDriver::RemoteDriver(RemoteSettings settings) : m_settings(std::move(settings))
{
    // Twelve random bytes, filled as three 32-bit words, become a 24-character hex identifier that
    // begins every idempotency key of this object.
    QByteArray id(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(id.data()), id.size() / 4);
    m_instance = QString::fromLatin1(id.toHex());

    // The driver's logs, by the current user's settings as drvsettings edits them.
    const DriverLogSettings logs = DriverLogSettings::read(Registry(Registry::CurrentUser));
    m_log.setEnabled(logs.enableLog);
    m_log.setMaxSize(logs.fileSize);
    m_log.setCutSize(logs.fileSizeDelta);
    if (!logs.highLevel.text.isEmpty())
        m_log.setFile(DriverLog::HighLevel, logs.highLevel.expanded());
    if (!logs.lowLevel.text.isEmpty())
        m_log.setFile(DriverLog::LowLevel, logs.lowLevel.expanded());

    // Over http the client runs on the caller's thread, so no thread is started and the destructor
    // finds none to join.
    if (m_settings.server.scheme() != u"https"_s) {
        m_plain = std::make_unique<HttpClient>(m_settings.server);
        return;
    }
    // The client, and so its QSslSocket, lives only on this thread, and each request reaches it as
    // m_task. The stop flag is tested before the task, so a task still pending at shutdown is not
    // run.
    m_thread = std::thread([this] {
        HttpClient client(m_settings.server, m_settings.caCertificates);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_task; });
            if (m_stopping)
                return;
            auto task = std::move(m_task);
            m_task = nullptr;
            // The lock is released while the request runs, so the destructor can set the stop flag
            // meanwhile.
            lock.unlock();
            task(client);
            lock.lock();
        }
    });
}

RemoteDriver::~RemoteDriver()
{
    if (!m_thread.joinable())
        return;
    {
        // Setting the flag under m_mutex means the thread cannot test the predicate, miss the
        // notification and then wait forever.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

HttpClient::Response RemoteDriver::post(const QByteArray &body, const QByteArray &key)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"},
                                                 {"Idempotency-Key", key}};
    if (!m_settings.token.isEmpty())
        headers.append({"Authorization", "Bearer " + m_settings.token});
    // One call at a time, whichever threads call.
    const std::lock_guard calling(m_callMutex);
    // m_serverRun is read and replaced only while m_callMutex is held.
    if (!m_serverRun.isEmpty())
        headers.append({"Tarvik-Server-Run", m_serverRun});
    HttpClient::Response r;
    if (m_plain) {
        r = m_plain->request("POST", "/api/v1/calls", headers, body, m_settings.timeoutMs);
    } else {
        // The task refers to done, headers and body by reference; they stay valid because this
        // frame waits on the future until the thread has set the value.
        std::promise<HttpClient::Response> done;
        {
            const std::lock_guard lock(m_mutex);
            m_task = [&](HttpClient &client) {
                done.set_value(client.request("POST", "/api/v1/calls", headers, body, m_settings.timeoutMs));
            };
        }
        m_wake.notify_one();
        r = done.get_future().get();
    }
    // An answer without a run keeps the one stored before.
    if (const QByteArray run = r.header("tarvik-server-run"); !run.isEmpty())
        m_serverRun = run;
    return r;
}

RemoteDriver::Outcome RemoteDriver::localResult(int code, const QString &comment)
{
    // Keeps the code and text so that a later GetErrorComment for this same code is answered here
    // and not by the server.
    m_localComment = std::make_pair(code, comment);
    return {{}, QVariant::fromValue<qint32>(code), {}};
}

std::optional<RemoteDriver::Outcome> RemoteDriver::local(const QString &operation,
                                                         const QList<CallSyntax::Argument> &arguments)
{
    // Missing arguments read as 0, since QList::value gives a default argument past the end.
    auto number = [&](int i) { return arguments.value(i).value.toInt(); };
    if (is(operation, u"SetLogOpt")) {
        if (arguments.size() != 2)
            return Outcome{u"SetLogOpt: два аргумента (параметр, значение)"_s, {}, {}};
        // Parameter 1 switches logging, 2 sets the maximum size, 3 the cut size; any other
        // parameter is ignored and the call still gives 0.
        switch (number(0)) {
        case 1:
            m_log.setEnabled(number(1) != 0);
            break;
        case 2:
            m_log.setMaxSize(number(1));
            break;
        case 3:
            m_log.setCutSize(number(1));
            break;
        default:
            break;
        }
        return Outcome{{}, QVariant::fromValue<qint32>(0), {}};
    }
    if (is(operation, u"SetLogFile")) {
        if (arguments.size() != 2)
            return Outcome{u"SetLogFile: два аргумента (вид лога, файл)"_s, {}, {}};
        const int kind = number(0);
        if (kind != DriverLog::LowLevel && kind != DriverLog::HighLevel)
            return localResult(7, u"Неверный параметр: вид лога 1 или 2"_s);
        const QString path = arguments.at(1).value.toString();
        if (!m_log.setFile(DriverLog::Kind(kind), path))
            return localResult(LogFileError, u"Ошибка лог-файла: %1: %2"_s.arg(path, m_log.errorString()));
        return Outcome{{}, QVariant::fromValue<qint32>(0), {}};
    }
    // Answered locally only for the code of the last local result; the & arguments come back
    // unchanged as outputs.
    if (m_localComment && is(operation, u"GetErrorComment") && !arguments.isEmpty() &&
        number(0) == m_localComment->first) {
        Outcome o{{}, m_localComment->second, {}};
        for (const CallSyntax::Argument &a : arguments)
            if (a.byRef)
                o.outputs << a.value;
        return o;
    }
    return std::nullopt;
}

RemoteDriver::Outcome RemoteDriver::forward(const QString &operation,
                                            const QList<CallSyntax::Argument> &arguments)
{
    QJsonArray args;
    for (const CallSyntax::Argument &a : arguments)
        args << (a.byRef ? u"&"_s : QString()) + CallSyntax::formatToken(a.value);
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{u"calls"_s, QJsonArray{QJsonObject{{u"op"_s, operation}, {u"args"_s, args}}}}})
            .toJson(QJsonDocument::Compact);
    // The third forwarded call, for example, gets "<identifier>-3"; the second post below reuses
    // this key so the server can recognise the call.
    const QByteArray key = (m_instance + u'-' + QString::number(++m_sequence)).toLatin1();
    const QString server = m_settings.server.toString(QUrl::RemoveUserInfo);

    QElapsedTimer timer;
    timer.start();
    HttpClient::Response r = post(body, key);
    // A server started again since the last answer: the call was not made there. Sent only once before, it
    // was made nowhere, and goes to the new run; sent twice, the first may have been made by the old one.
    bool restarted = false;
    // If the request went out only once, it was made nowhere and is posted again with the same
    // key, now bound to the new run; restarted then stays true only if that answer is again 409.
    // If the client had already resent it, restarted stays true.
    if (r.outcome == HttpClient::Response::Answered && r.status == 409) {
        restarted = QJsonDocument::fromJson(r.body).object().value(u"restarted"_s).toBool();
        if (restarted && !r.resent) {
            r = post(body, key);
            restarted = r.outcome == HttpClient::Response::Answered && r.status == 409;
        }
    }
    // The time logged covers both posts when the call was repeated.
    if (m_log.isEnabled())
        m_log.write(
            DriverLog::LowLevel,
            u"%1 POST /api/v1/calls %2 -> %3 %4 ms"_s.arg(server, QString::fromLatin1(key))
                .arg(r.outcome == HttpClient::Response::Answered ? QString::number(r.status) : r.error)
                .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1));

    if (r.outcome != HttpClient::Response::Answered)
        return localResult(NoLink, u"Нет связи с сервером регистратора %1: %2"_s.arg(server, r.error));
    const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
    const QString serverError = answer.value(u"error"_s).toString();
    if (restarted)
        return localResult(NoLink, u"Сервер регистратора %1 перезапущен во время вызова: вызов мог быть "
                                   "выполнен до перезапуска; проверьте состояние регистратора"_s.arg(server));
    // The holder named in the answer goes into the comment of result 5.
    if (r.status == 423)
        return localResult(DeviceBusy, u"Регистратор на сервере %1 занят: открыт документ клиента «%2»"_s.arg(
                                           server, answer.value(u"holder"_s).toString()));
    if (r.status == 503 || r.status == 409 || r.status >= 500)
        return localResult(NoLink, u"Регистратор на сервере %1 не ответил: %2"_s.arg(server, serverError));
    // Any other status is a refusal and becomes a dispatch error rather than a result code.
    if (r.status != 200)
        return {u"Сервер регистратора %1 отказал (HTTP %2): %3"_s.arg(server).arg(r.status).arg(serverError),
                {},
                {}};

    // Only the first result is read, as the body carried one call.
    const QJsonObject result = answer.value(u"results"_s).toArray().first().toObject();
    if (result.contains(u"error"_s))
        return {result.value(u"error"_s).toString(), {}, {}};
    Outcome o;
    QString why;
    const auto value = CallSyntax::parseArgument(result.value(u"result"_s).toString(), &why);
    if (!value)
        return {u"Сервер регистратора %1 дал непонятный ответ: %2"_s.arg(server, why), {}, {}};
    o.result = value->value;
    // An out value that does not parse becomes an invalid QVariant, so each later value still
    // lines up with its & argument.
    const QJsonArray out = result.value(u"out"_s).toArray();
    for (const QJsonValue &v : out) {
        const auto parsed = CallSyntax::parseArgument(v.toString(), &why);
        o.outputs << (parsed ? parsed->value : QVariant());
    }
    // A result from the server drops the local comment, so a later GetErrorComment goes to the
    // server.
    m_localComment.reset();
    return o;
}

RemoteDriver::Outcome RemoteDriver::call(const QString &operation,
                                         const QList<CallSyntax::Argument> &arguments)
{
    Outcome o;
    if (auto l = local(operation, arguments))
        o = *l;
    else
        o = forward(operation, arguments);
    log(operation, arguments, o);
    return o;
}

void RemoteDriver::log(const QString &operation, const QList<CallSyntax::Argument> &arguments,
                       const Outcome &o)
{
    if (!m_log.isEnabled())
        return;
    QStringList shown;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QVariant &v = arguments.at(i).value;
        // Passwords and the card number in Tender2's third argument are masked before anything
        // reaches the log.
        if (CallSyntax::isPassword(operation, int(i)))
            shown << u"\"%1\""_s.arg(CallSyntax::maskedPassword());
        else if (is(operation, u"Tender2") && i == 2)
            shown << u"\"%1\""_s.arg(maskedCard(v.toString()));
        else
            shown << CallSyntax::formatValue(v);
    }
    m_log.write(DriverLog::HighLevel,
                u"%1(%2) = %3"_s.arg(operation, shown.join(u", "_s),
                                     o.dispatchError.isEmpty() ? CallSyntax::formatValue(o.result)
                                                               : u"! "_s + o.dispatchError));
}
