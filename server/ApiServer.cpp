#include "ApiServer.h"

#include "BodyGuard.h"
#include "CallBatch.h"
#include "DeviceWorker.h"
#include "Driver.h"
#include "ProtocolNumbers.h"
#include "Receipt.h"
#include "RegistrarSession.h"
#include "RequestLog.h"
#include "StoreSync.h"
#include "TapeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

// Listening servers whose connections get a BodyGuard before the HTTP parser sees them.
template <typename Base> class GuardedServer : public Base
{
public:
    explicit GuardedServer(BodyGuard::Rejected rejected) : m_rejected(std::move(rejected)) {}
    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket) {
            // An answer is one write; sent at once, not held back for the client's acknowledgement.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            BodyGuard::watch(socket, ApiServer::MaxBody, m_rejected);
        }
        return socket;
    }

private:
    BodyGuard::Rejected m_rejected;
};

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

bool validKey(const QByteArray &key)
{
    if (key.isEmpty() || key.size() > 255)
        return false;
    for (const char c : key)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

} // namespace

struct ApiServer::Exchange
{
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QString peer;
    QElapsedTimer timer;
    TokenFile::Client client;
    bool replied = false;

    QByteArray header(const QByteArray &name) const { return headers.value(name); }
};

// A request that reaches the device. Made on the HTTP thread; its first fields do not change after and are
// read in the device's jobs; the rest is touched on the HTTP thread only.
struct ApiServer::Run
{
    ExchangePtr exchange;
    DeviceJob job;
    Durable durable = Durable::ByAnswer;
    bool recorded = false; // kept in the store
    // The request names another run of the server (one before a restart): it is answered from its key's
    // record when there is one, and refused otherwise.
    bool otherRun = false;
    bool boundHere = false; // the request names this run
    IdempotencyStore::Record record;
    QString flightKey; // client and key; empty without a key

    std::vector<ExchangePtr> waiters; // the same key sent again while this one runs
    bool recordDurable = false;       // its record is on the disk (or need not be waited for)
    std::optional<ApiAnswer> answer;
    bool replied = false;
};

// Keeps the progress of one request in the idempotency store, in the device's jobs. A request without a
// key that makes a document is recorded too, under a key of its own, so a document it leaves open when the
// server is killed is found and cancelled at the next start; that record goes when the request ends.
class ApiServer::Recorder
{
public:
    Recorder(IdempotencyStore &store, StoreSync &sync, const Run &run)
        : m_store(store), m_sync(sync), m_run(run)
    {
    }

    // Records how far the request got, on the disk before it goes on; false when that failed.
    bool state(const QString &state, const QJsonObject &checkpoint = {})
    {
        if (!m_run.recorded)
            return true;
        const IdempotencyStore::Record &r = m_run.record;
        return m_store.transaction([&] { m_store.setState(r.client, r.key, state, checkpoint); }) &&
               m_sync.syncAndWait();
    }

private:
    IdempotencyStore &m_store;
    StoreSync &m_sync;
    const Run &m_run;
};

const QList<ApiServer::Route> &ApiServer::routes()
{
    static const QList<Route> all = {
        {"GET", u"/"_s, false},
        {"GET", u"/admin.css"_s, false},
        {"GET", u"/admin.js"_s, false},
        {"GET", u"/api/v1/openapi.json"_s, false},
        {"GET", u"/api/v1/status"_s, true},
        {"GET", u"/api/v1/tape"_s, true},
        {"POST", u"/api/v1/calls"_s, true},
        {"POST", u"/api/v1/receipts"_s, true},
        {"POST", u"/api/v1/reports/x"_s, true},
        {"POST", u"/api/v1/reports/z"_s, true},
        {"POST", u"/api/v1/reset"_s, true},
    };
    return all;
}

ApiServer::ApiServer(const ServerOptions &options, TokenFile tokens, DeviceWorker &worker,
                     RegistrarSession &session, IdempotencyStore &store, StoreSync &sync, QObject *parent)
    : QAbstractHttpServer(parent), m_options(options), m_tokens(std::move(tokens)), m_worker(worker),
      m_session(session), m_store(store), m_sync(sync)
{
    QByteArray run(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(run.data()), run.size() / 4);
    m_run = run.toHex();
}

ApiServer::~ApiServer() = default;

std::optional<QSslConfiguration> ApiServer::tlsConfiguration(const ServerOptions &options, QString *error)
{
    QFile certFile(options.tlsCertificate), keyFile(options.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = u"не удаётся прочитать сертификат или ключ TLS: %1"_s.arg(
            certFile.isOpen() ? keyFile.errorString() : certFile.errorString());
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyData = keyFile.readAll();
    QSslKey key(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = u"в %1 нет сертификата PEM или в %2 нет закрытого ключа PEM (RSA или EC)"_s.arg(
            options.tlsCertificate, options.tlsKey);
        return std::nullopt;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

quint16 ApiServer::listen(const std::optional<QSslConfiguration> &tls, QString *error)
{
    auto rejected = [](int status, const QByteArray &method, const QByteArray &path) {
        RequestLog::write(RequestLog::line(u"-"_s, QString(), method.isEmpty() ? "?" : method,
                                           QString::fromUtf8(path), status, 0));
    };
    QTcpServer *server = nullptr;
    if (tls) {
        auto *ssl = new GuardedServer<QSslServer>(rejected);
        ssl->setSslConfiguration(*tls);
        ssl->setHandshakeTimeout(10000);
        server = ssl;
    } else {
        server = new GuardedServer<QTcpServer>(rejected);
    }
    if (!server->listen(m_options.address, m_options.port)) {
        *error = u"не удаётся принимать запросы на %1:%2: %3"_s.arg(m_options.address.toString())
                     .arg(m_options.port)
                     .arg(server->errorString());
        delete server;
        return 0;
    }
    bind(server);
    return server->serverPort();
}

bool ApiServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (BodyGuard *guard = BodyGuard::of(socket))
        guard->requestDone();
    auto ex = std::make_shared<Exchange>();
    ex->timer.start();
    ex->socket = socket;
    ex->responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    ex->method = methodName(request.method());
    ex->path = request.url().path();
    ex->query = request.query();
    ex->body = request.body();
    for (const auto &h : request.headers())
        ex->headers.insert(h.first.toLower(), h.second);
    ex->peer = request.remoteAddress().toString();
    ++m_pending;
    auto &queue = m_connections[socket];
    queue.push_back(ex);
    if (queue.size() == 1) {
        // One request of a connection at a time: a client that sends the next before the answer (pipelining)
        // gets the answers in order.
        if (!socket->property("tarvikWatched").toBool()) {
            socket->setProperty("tarvikWatched", true);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        }
        dispatch(ex);
    }
    return true;
}

void ApiServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}

void ApiServer::next(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (!it->empty())
        it->pop_front();
    if (it->empty()) {
        m_connections.erase(it);
        return;
    }
    dispatch(it->front());
}

void ApiServer::dispatch(const ExchangePtr &ex)
{
    route(ex);
}

void ApiServer::send(const ExchangePtr &ex, int status, const QByteArray &body, const QByteArray &type,
                     const QList<QPair<QByteArray, QByteArray>> &headers, bool replayed)
{
    if (ex->replied)
        return;
    ex->replied = true;
    --m_pending;
    // Logged once the answer is on its way.
    const double ms = double(ex->timer.nsecsElapsed()) / 1e6;
    auto log = [&] {
        RequestLog::write(
            RequestLog::line(ex->peer, ex->client.name, ex->method, ex->path, status, ms, replayed));
    };
    QTcpSocket *socket = ex->socket.data();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        log();
        if (socket)
            next(socket);
        return; // the client has gone; the answer, if it matters, is in the idempotency record
    }
    QHttpServerResponder &r = *ex->responder;
    r.writeStatusLine(QHttpServerResponder::StatusCode(status));
    r.writeHeader("Content-Type", type);
    r.writeHeader("Content-Length", QByteArray::number(body.size()));
    r.writeHeader("Cache-Control", "no-store");
    r.writeHeader("X-Content-Type-Options", "nosniff");
    r.writeHeader("Referrer-Policy", "no-referrer");
    r.writeHeader(RunHeader, m_run);
    for (const auto &h : headers)
        r.writeHeader(h.first, h.second);
    if (replayed)
        r.writeHeader("Idempotent-Replayed", "true");
    const QByteArray origin = ex->header("origin");
    if (!origin.isEmpty() && m_options.allowedOrigins.contains(QString::fromUtf8(origin))) {
        r.writeHeader("Access-Control-Allow-Origin", origin);
        r.writeHeader("Access-Control-Expose-Headers", "Idempotent-Replayed, Tarvik-Server-Run");
        r.writeHeader("Vary", "Origin");
    }
    if (ex->header("connection").toLower() == "close")
        r.writeHeader("Connection", "close");
    r.writeBody(body);
    if (ex->header("connection").toLower() == "close")
        socket->disconnectFromHost();
    else
        socket->flush(); // now, not at the event loop's next turn
    log();
    next(socket);
}

void ApiServer::reply(const ExchangePtr &ex, const ApiAnswer &answer, bool replayed)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (answer.status == 401)
        headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"tarvik-server\""));
    send(ex, answer.status, answer.json(), "application/json", headers, replayed);
}

void ApiServer::serveAsset(const ExchangePtr &ex, const QString &resource, const QByteArray &type)
{
    QFile f(u":/tarvik-server/"_s + resource);
    if (!f.open(QIODevice::ReadOnly)) {
        reply(ex, ApiAnswer::error(500, u"в программе нет файла страницы %1"_s.arg(resource)));
        return;
    }
    send(ex, 200, f.readAll(), type,
         {{"Content-Security-Policy", "default-src 'self'; script-src 'self'; style-src 'self'; img-src "
                                      "'self' data:; connect-src 'self'; "
                                      "frame-ancestors 'none'; base-uri 'none'"}});
}

std::optional<QJsonObject> ApiServer::jsonBody(const ExchangePtr &ex)
{
    if (ex->body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(ex->body, &error);
    if (error.error != QJsonParseError::NoError) {
        reply(ex, ApiAnswer::error(
                      400, u"ошибка в JSON: %1 (байт %2)"_s.arg(error.errorString()).arg(error.offset)));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        reply(ex, ApiAnswer::error(400, u"тело запроса должно быть объектом JSON"_s));
        return std::nullopt;
    }
    return doc.object();
}

void ApiServer::route(const ExchangePtr &ex)
{
    if (ex->method == "OPTIONS") {
        const QByteArray origin = ex->header("origin");
        if (!origin.isEmpty() && m_options.allowedOrigins.contains(QString::fromUtf8(origin))) {
            send(ex, 204, {}, "text/plain",
                 {{"Access-Control-Allow-Methods", "GET, POST"},
                  {"Access-Control-Allow-Headers",
                   "Authorization, Content-Type, Idempotency-Key, Tarvik-Server-Run"},
                  {"Access-Control-Max-Age", "600"}});
        } else {
            send(ex, 204, {}, "text/plain", {{"Allow", "GET, POST"}});
        }
        return;
    }
    const Route *found = nullptr;
    QByteArrayList allowed;
    for (const Route &r : routes())
        if (r.path == ex->path) {
            allowed << r.method;
            if (r.method == ex->method)
                found = &r;
        }
    const bool api = ex->path.startsWith(u"/api/"_s);
    if (found ? found->authenticated : api) {
        const QByteArray auth = ex->header("authorization");
        std::optional<TokenFile::Client> client;
        if (auth.size() > 7 && auth.left(7).toLower() == "bearer ")
            client = m_tokens.find(auth.mid(7).trimmed());
        if (!client) {
            reply(ex,
                  ApiAnswer::error(401, auth.isEmpty() ? u"нужен токен доступа: Authorization: Bearer ТОКЕН"_s
                                                       : u"сервер не знает такого токена"_s));
            return;
        }
        ex->client = *client;
    }
    if (!found) {
        if (!allowed.isEmpty())
            send(ex, 405,
                 ApiAnswer::error(405, u"%1 не принимает %2"_s.arg(ex->path, QString::fromLatin1(ex->method)))
                     .json(),
                 "application/json", {{"Allow", allowed.join(", ")}});
        else
            reply(ex, ApiAnswer::error(404, u"нет такого адреса: %1 (см. /api/v1/openapi.json)"_s.arg(
                                                RequestLog::maskedPath(ex->path))));
        return;
    }

    const QString &path = ex->path;
    if (path == u"/"_s)
        return serveAsset(ex, u"admin/index.html"_s, "text/html; charset=utf-8");
    if (path == u"/admin.css"_s)
        return serveAsset(ex, u"admin/admin.css"_s, "text/css; charset=utf-8");
    if (path == u"/admin.js"_s)
        return serveAsset(ex, u"admin/admin.js"_s, "text/javascript; charset=utf-8");
    if (path == u"/api/v1/openapi.json"_s)
        return serveAsset(ex, u"openapi.json"_s, "application/json");

    if (path == u"/api/v1/tape"_s) {
        bool ok = true;
        const QString text = ex->query.queryItemValue(u"offset"_s);
        const qint64 offset = text.isEmpty() ? -1 : text.toLongLong(&ok);
        if (!ok)
            return reply(ex, ApiAnswer::error(400, u"offset: целое число байтов (без него — последние строки "
                                                   "ленты)"_s));
        static const QString tape = TapeFile::path();
        return reply(ex, {200, TapeFile::read(tape, offset)});
    }
    if (path == u"/api/v1/status"_s) {
        const TokenFile::Client client = ex->client;
        RegistrarSession &session = m_session;
        m_worker.post([this, ex, client, &session](Driver &d) {
            ApiAnswer a;
            try {
                a = session.status(d, client);
            } catch (const DriverError &e) {
                a = ApiAnswer::error(502, e.description());
            }
            QMetaObject::invokeMethod(this, [this, ex, a] { reply(ex, a); });
        });
        return;
    }

    const std::optional<QJsonObject> body = jsonBody(ex);
    if (!body)
        return;
    RegistrarSession &session = m_session;
    const TokenFile::Client client = ex->client;
    if (path == u"/api/v1/calls"_s) {
        QString error;
        const auto batch = CallBatch::fromJson(*body, &error);
        if (!batch)
            return reply(ex, ApiAnswer::error(400, error));
        const QString fileOp = batch->localFileOperation();
        if (!fileOp.isEmpty() && !m_options.allowFiles)
            return reply(ex,
                         ApiAnswer::error(403, u"%1 называет файл на компьютере сервера; сервер разрешает "
                                               "это, только если запущен с --allow-files"_s.arg(fileOp)));
        // Information calls change nothing: run again after a kill, they do no harm.
        const bool changes = batch->changesDevice();
        runOnDevice(
            ex, changes ? u"calls"_s : u"information"_s,
            [batch = *batch, client, &session](Driver &d, Recorder &) {
                return session.calls(d, batch, client);
            },
            changes ? Durable::ByAnswer : Durable::Lazily);
        return;
    }
    if (path == u"/api/v1/receipts"_s) {
        QString error;
        const auto receipt = Receipt::fromJson(*body, &error);
        if (!receipt)
            return reply(ex, ApiAnswer::error(400, error));
        runOnDevice(
            ex, u"receipt"_s,
            [receipt = *receipt, client, &session](Driver &d, Recorder &record) {
                ReceiptRunner::Hooks hooks;
                hooks.beforeEnding = [&record](const QJsonObject &expected) {
                    record.state(u"ending"_s, expected);
                };
                hooks.beforeCancelling = [&record] { record.state(u"cancelling"_s); };
                return session.receipt(d, receipt, client, hooks);
            },
            Durable::BeforeDevice);
        return;
    }
    // Reports and reset take an optional clerk.
    for (auto it = body->begin(); it != body->end(); ++it)
        if (it.key() != u"clerk"_s || !it.value().isString())
            return reply(ex, ApiAnswer::error(
                                 400, u"\"%1\": тело принимает только \"clerk\" (строку)"_s.arg(it.key())));
    const QString clerk = body->value(u"clerk"_s).toString(u"Кассир1"_s);
    if (path == u"/api/v1/reports/x"_s || path == u"/api/v1/reports/z"_s) {
        const bool z = path.endsWith(u'z');
        runOnDevice(
            ex, z ? u"report-z"_s : u"report-x"_s,
            [z, clerk, client, &session](Driver &d, Recorder &record) {
                // A Z report is known to have been printed when the count of closed shifts grew.
                if (z && session.isInitialised() &&
                    !record.state(u"started"_s,
                                  {{u"closed_shifts"_s, d.deviceInfo(DeviceInfo::Sessions).toInt()}}))
                    return ApiAnswer::error(503, u"запрос не удалось записать (см. журнал сервера); "
                                                 "ничего не напечатано"_s);
                return session.report(d, z, clerk, client);
            },
            Durable::BeforeDevice);
        return;
    }
    if (path == u"/api/v1/reset"_s) {
        runOnDevice(
            ex, u"reset"_s, [client, &session](Driver &d, Recorder &) { return session.reset(d, client); },
            Durable::ByAnswer);
        return;
    }
    reply(ex, ApiAnswer::error(404, u"нет такого адреса"_s));
}

void ApiServer::runOnDevice(const ExchangePtr &ex, const QString &kind, const DeviceJob &job, Durable durable)
{
    const QByteArray key = ex->header("idempotency-key");
    const bool keyed = !key.isEmpty();
    if (ex->headers.contains("idempotency-key") && !validKey(key))
        return reply(ex, ApiAnswer::error(400, u"Idempotency-Key: от 1 до 255 видимых символов ASCII"_s));
    auto run = std::make_shared<Run>();
    run->exchange = ex;
    run->job = job;
    run->durable = durable;
    // Documents the server makes are recorded without a key too.
    run->recorded = keyed || durable == Durable::BeforeDevice;
    run->recordDurable = durable != Durable::ByAnswer; // before the device, or not waited for
    if (keyed && durable == Durable::ByAnswer && ex->headers.contains("tarvik-server-run")) {
        // A client that names this run of the server will not send the key again to another run without
        // naming the one it sent it to, and another run answers a key it does not know 409, calling
        // nothing. So the key need not be in the store before the device is called: this run knows it
        // while it runs, and its record is written with its answer (a kill before that leaves a key no
        // run knows, refused). (A document the server makes has its key on the disk before the device is
        // called whatever the request names, and a call that changes nothing may be made again: neither
        // is bound.)
        if (ex->header("tarvik-server-run") == m_run)
            run->recordDurable = run->boundHere = true;
        else
            run->otherRun = true;
    }
    if (!run->recorded) {
        run->recordDurable = true;
        return postJob(run);
    }
    IdempotencyStore::Record &record = run->record;
    record.client = keyed ? ex->client.id : u"-"_s;
    record.key = keyed ? QString::fromLatin1(key)
                       : u"~%1-%2"_s.arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_unkeyed);
    record.fingerprint = QCryptographicHash::hash(ex->method + ' ' + ex->path.toUtf8() + '\n' + ex->body,
                                                  QCryptographicHash::Sha256);
    record.kind = kind;
    record.state = u"started"_s;
    record.created = QDateTime::currentSecsSinceEpoch();

    if (keyed) {
        run->flightKey = record.client + u'\n' + record.key;
        if (const RunPtr flight = m_inFlight.value(run->flightKey)) {
            if (flight->record.fingerprint != record.fingerprint)
                return reply(ex,
                             ApiAnswer::error(422, u"Idempotency-Key %1 уже дан другому запросу; "
                                                   "повтор должен прислать тот же метод, адрес и тело"_s.arg(
                                                       QString::fromLatin1(key))));
            flight->waiters.push_back(ex); // answered when the first one is
            return;
        }
        m_inFlight.insert(run->flightKey, run);
    }
    postJob(run);
}

void ApiServer::postJob(const RunPtr &run)
{
    m_worker.post([this, run](Driver &d) {
        auto toHttp = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f)); };
        const IdempotencyStore::Record &r = run->record;
        if (run->recorded) {
            // The key is taken: committed before the device is called. A key recorded earlier answers the
            // request from its record instead. Calls that change nothing and calls bound to this run only
            // look: their record is written once, with the answer.
            std::optional<IdempotencyStore::Record> there;
            if (run->durable == Durable::Lazily || run->otherRun || run->boundHere)
                there = lookUp(r);
            else if (!m_store.transaction([&] { there = m_store.claim(r); })) {
                RequestLog::write(u"tarvik-server: не удалось записать запись идемпотентности: "_s +
                                  m_store.errorString());
                return toHttp([this, run] {
                    answerAll(run,
                              ApiAnswer::error(503, u"запрос не удалось записать (см. журнал сервера); "
                                                    "ничего не вызвано"_s),
                              false);
                });
            }
            if (there)
                return toHttp([this, run, there = *there] { answerFromRecord(run, there); });
            if (run->otherRun) {
                // Sent to a run of the server before this one, which this run knows nothing of: a power
                // failure may have taken its record with it, so it is not made again here.
                return toHttp([this, run] {
                    ApiAnswer answer = ApiAnswer::error(
                        409,
                        u"ключ %1 отправлен серверу до его перезапуска, и этот сервер его не знает: "
                        "запрос здесь не выполнялся, а был ли он выполнен до перезапуска, не известно"_s.arg(
                            run->record.key));
                    answer.body.insert(u"restarted"_s, true);
                    answerAll(run, answer, false);
                });
            }
            switch (run->durable) {
            case Durable::BeforeDevice:
                if (!m_sync.syncAndWait()) {
                    m_store.transaction([&] { m_store.remove(run->record.client, run->record.key); });
                    return toHttp([this, run] {
                        answerAll(run,
                                  ApiAnswer::error(503, u"запрос не удалось записать на диск (см. журнал "
                                                        "сервера); ничего не напечатано"_s),
                                  false);
                    });
                }
                break;
            case Durable::ByAnswer:
                if (run->recordDurable)
                    break; // synced with the next request's record, or soon
                // Synced while the device works. A sync that failed is in the log; the answer is the
                // device's all the same.
                m_sync.sync([this, run](bool) {
                    QMetaObject::invokeMethod(this, [this, run] {
                        run->recordDurable = true;
                        settle(run);
                    });
                });
                break;
            case Durable::Lazily:
                break;
            }
        }

        Recorder recorder(m_store, m_sync, *run);
        ApiAnswer answer;
        try {
            answer = run->job(d, recorder);
        } catch (const DriverError &e) {
            answer = ApiAnswer::error(502, e.description());
        }
        auto hand = [&] {
            toHttp([this, run, answer] {
                run->answer = answer;
                settle(run);
            });
        };
        // Answered while the answer's record is written, where the record is not what keeps the request
        // from being made twice: a call bound to this run (should the server be killed before the record is
        // written, another run does not know the key and answers its retry 409, never making it again), and
        // a call that changes nothing (made again, it does no harm). The next job on this thread finds the
        // record written.
        const bool answerFirst = run->durable == Durable::Lazily || run->boundHere;
        if (answerFirst)
            hand();
        if (run->recorded) {
            // Committed before the answer leaves; synced with the next request's record, or soon.
            const bool committed = m_store.transaction([&] {
                if (run->flightKey.isEmpty()) {
                    m_store.remove(r.client, r.key);
                } else if (run->durable == Durable::Lazily || run->boundHere) {
                    IdempotencyStore::Record done = r;
                    done.state = u"done"_s;
                    done.status = answer.status;
                    done.answer = answer.json();
                    m_store.insert(done);
                } else {
                    m_store.finish(r.client, r.key, answer.status, answer.json());
                }
            });
            if (committed) {
                m_sync.committed();
            } else {
                RequestLog::write(u"tarvik-server: не удалось записать ответ в запись идемпотентности: "_s +
                                  m_store.errorString());
                if (run->boundHere) {
                    // Its key was never in the store: kept here, so that this run does not make it again,
                    // as long as the store would have kept it.
                    const qint64 oldest = QDateTime::currentSecsSinceEpoch() - IdempotencyStore::KeepSeconds;
                    m_unrecorded.removeIf([oldest](const auto &kept) { return kept.value().created < oldest; });
                    IdempotencyStore::Record done = r;
                    done.state = u"done"_s;
                    done.status = answer.status;
                    done.answer = answer.json();
                    m_unrecorded.insert(run->flightKey, done);
                }
            }
        }
        if (!answerFirst)
            hand();
    });
}

std::optional<IdempotencyStore::Record> ApiServer::lookUp(const IdempotencyStore::Record &r)
{
    if (const auto kept = m_unrecorded.constFind(r.client + u'\n' + r.key);
        kept != m_unrecorded.cend() && kept->created >= r.created - IdempotencyStore::KeepSeconds)
        return *kept;
    return m_store.live(r.client, r.key, r.created);
}

void ApiServer::settle(const RunPtr &run)
{
    if (!run->replied && run->answer && run->recordDurable)
        answerAll(run, *run->answer, false);
}

void ApiServer::answerAll(const RunPtr &run, const ApiAnswer &answer, bool replayed)
{
    run->replied = true;
    reply(run->exchange, answer, replayed);
    for (const ExchangePtr &waiter : run->waiters)
        reply(waiter, answer, true);
    run->waiters.clear();
    if (!run->flightKey.isEmpty() && m_inFlight.value(run->flightKey) == run)
        m_inFlight.remove(run->flightKey);
}

void ApiServer::answerFromRecord(const RunPtr &run, const IdempotencyStore::Record &record)
{
    if (record.fingerprint != run->record.fingerprint)
        return answerAll(run,
                         ApiAnswer::error(422, u"Idempotency-Key %1 уже дан другому запросу; повтор должен "
                                               "прислать тот же метод, адрес и тело"_s.arg(record.key)),
                         false);
    if (record.state == u"done"_s || record.state == u"unknown"_s)
        return answerAll(run, {record.status, QJsonDocument::fromJson(record.answer).object()}, true);
    answerAll(run, ApiAnswer::error(409, u"запрос с этим ключом ещё не завершён"_s), false);
}
