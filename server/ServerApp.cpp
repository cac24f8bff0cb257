/*
 * Starts and stops the HTTP API server around one registrar driver. It checks the options, reads
 * TLS settings and tokens, opens the idempotency store and purges it, creates the DeviceWorker
 * that makes the driver, initialises the registrar on it and only then listens. Recovery of
 * requests an earlier run left unfinished is installed as the session's onInitialised hook and
 * runs once, on the first successful initialisation. SIGTERM and SIGINT reach the event loop
 * through a socket pair; stop closes the listeners, waits for pending requests and quits. The
 * destructor releases the device on the worker and then destroys the sync, the server and the
 * store, in that order.
 */
#include "ServerApp.h"

#include "ApiServer.h"
#include "DeviceWorker.h"
#include "Driver.h"
#include "DriverLoader.h"
#include "IdempotencyStore.h"
#include "ProtocolNumbers.h"
#include "RegistrarSession.h"
#include "RequestLog.h"
#include "StoreSync.h"
#include "TokenFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#ifndef TARVIK_DEFAULT_PASSWORD
#define TARVIK_DEFAULT_PASSWORD ""
#endif

using namespace Qt::StringLiterals;

namespace {

// Written by the signal handler and read by the event loop; stays -1 until watchSignals creates
// it.
int signalPipe[2] = {-1, -1};

// Only a one-byte write, which is async-signal-safe; the real shutdown runs later in the event
// loop, and a failed write is ignored.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

void say(const QString &text)
{
    // Goes through the request log's writer, so server messages share its one-write-per-line
    // output on standard error.
    RequestLog::write(u"tarvik-server: "_s + text);
}

} // namespace

ServerApp::ServerApp(ServerOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
}

ServerApp::~ServerApp()
{
    // The driver's jobs and the store's syncs end first: what they still tell the HTTP server waits in its
    // event queue, dropped with it.
    if (m_worker) {
        // Runs as a worker job, so DeinitDevice is made through the worker that holds the driver,
        // before the worker is stopped.
        if (m_session)
            m_worker->run([this](Driver &d) { m_session->release(d); });
        m_worker->stop();
    }
    m_sync.reset();
    m_server.reset();
    // The store goes last because the sync and the server were given references to it.
    m_store.reset();
}

bool ServerApp::start()
{
    if (const QString problem = m_options.problem(); !problem.isEmpty()) {
        say(problem);
        return false;
    }
    QString error;
    // The certificate and key are read first: a server that cannot listen initialises nothing.
    std::optional<QSslConfiguration> tls;
    // tls stays empty when TLS is not asked for; the assignment inside the condition both fills it
    // and tests it.
    if (m_options.tls() && !(tls = ApiServer::tlsConfiguration(m_options, &error))) {
        say(error);
        return false;
    }
    bool created = false;
    // created reports that a new token file was written, which is announced so the operator can
    // find the token.
    auto tokens = TokenFile::load(m_options.tokenFile, &error, &created);
    if (!tokens) {
        say(error);
        return false;
    }
    if (created)
        say(u"создан файл токенов %1 с новым токеном"_s.arg(m_options.tokenFile));

    const QString storePath = m_options.stateDirectory + u"/idempotency.sqlite"_s;
    m_store = IdempotencyStore::open(storePath, &error);
    if (!m_store) {
        say(error);
        return false;
    }
    // Purged against the current time once, before the server reads the store.
    m_store->transaction([this] { m_store->purge(QDateTime::currentSecsSinceEpoch()); });
    m_sync = std::make_unique<StoreSync>(*m_store);

    // TARVIK_PASSWORD overrides the build-time default when it is set.
    const QString password = qEnvironmentVariable("TARVIK_PASSWORD", QStringLiteral(TARVIK_DEFAULT_PASSWORD));
    m_session = std::make_unique<RegistrarSession>(
        RegistrarSession::Settings{password, m_options.leaseSeconds, m_options.allowFiles});
    const QString progId = m_options.progId;
    // The worker gets a factory rather than a driver, and its start creates the driver, reporting
    // failure through error.
    m_worker = std::make_unique<DeviceWorker>([progId] { return DriverLoader::create(progId); });
    if (!m_worker->start(&error)) {
        say(u"не удаётся создать драйвер %1: %2"_s.arg(progId, error));
        m_worker.reset();
        return false;
    }
    // Set before the first initialise job, so recovery runs as soon as an initialisation succeeds,
    // whether at startup or on a later request.
    m_session->setOnInitialised([this](Driver &d) { recover(d); });
    // A failed initialisation does not stop the server; notReady retries it on each request.
    m_worker->run([this](Driver &d) {
        if (!m_session->initialise(d))
            say(u"регистратор ещё не инициализирован: %1 (%2); сервер пробует снова при каждом запросе"_s
                    .arg(m_session->initialisation().value(u"comment"_s).toString())
                    .arg(m_session->initialisation().value(u"result"_s).toInt()));
    });

    m_server =
        std::make_unique<ApiServer>(m_options, std::move(*tokens), *m_worker, *m_session, *m_store, *m_sync);
    // Port 0 means listening failed; otherwise the port actually bound is written back into the
    // options so that url() reports it.
    const quint16 port = m_server->listen(tls, &error);
    if (port == 0) {
        say(error);
        return false;
    }
    m_options.port = port;
    say(u"принимает запросы на %1 (страница администратора — %1/; токены — в %2)"_s.arg(m_options.url(),
                                                                                        m_options.tokenFile));
    QTextStream(stdout) << u"принимает запросы на "_s << m_options.url() << Qt::endl;

    // Records older than a day go, hourly; a registrar that could not be initialised at the start is
    // tried again here too, so what an earlier run left is set right as soon as it can be.
    connect(&m_purge, &QTimer::timeout, this, [this] {
        // The purge runs as a worker job, and the sync is told only when the transaction reports
        // success.
        m_worker->post([this](Driver &) {
            if (m_store->transaction([this] { m_store->purge(QDateTime::currentSecsSinceEpoch()); }))
                m_sync->committed();
        });
    });
    // 3600 * 1000 ms is one hour.
    m_purge.start(3600 * 1000);
    watchSignals();
    return true;
}

void ServerApp::recover(Driver &driver)
{
    // m_recovered is set before the work, so later successful initialisations skip recovery.
    if (m_recovered)
        return;
    m_recovered = true;
    const QList<IdempotencyStore::Record> left = m_store->unfinished();
    for (const IdempotencyStore::Record &r : left) {
        // A client of "-" marks a record with no key to answer, so finish removes such records
        // instead of storing an answer.
        const bool keyed = r.client != u"-"_s;
        auto remove = [&] {
            m_store->transaction([&] { m_store->remove(r.client, r.key); });
            // Each change is synced, and the sync is waited for, before the next record is looked
            // at.
            m_sync->syncAndWait();
        };
        auto finish = [&](int status, const QJsonObject &body, const QString &state) {
            if (!keyed)
                return remove();
            const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
            m_store->transaction([&] { m_store->finish(r.client, r.key, status, json, state); });
            m_sync->syncAndWait();
        };
        try {
            if (r.kind == u"receipt"_s) {
                const bool open = RegistrarSession::documentOpen(driver);
                // A receipt stopped while ending whose document is no longer open was completed,
                // so its checkpoint is stored as its 201 answer.
                if (r.state == u"ending"_s && !open) {
                    say(u"чек, прерванный прошлой остановкой, был завершён: его ключ %1 отвечает им"_s.arg(
                        r.key));
                    finish(201, r.checkpoint, u"done"_s);
                } else {
                    if (open) {
                        const bool cancelled = RegistrarSession::cancelDocument(driver);
                        say(cancelled
                                ? u"отменён документ, оставленный открытым прерванным чеком"_s
                                : u"документ, оставленный открытым прерванным чеком, не удалось отменить; "
                                  "его завершает POST /api/v1/reset"_s);
                    }
                    remove();
                }
            } else if (r.kind == u"report-z"_s && r.checkpoint.contains(u"closed_shifts"_s) &&
                       driver.deviceInfo(DeviceInfo::Sessions).toInt() >
                           r.checkpoint.value(u"closed_shifts"_s).toInt()) {
                // A Z report counts as done only when the device's closed-shift count has risen
                // above the one in the checkpoint; checkpoint 41 against device 42 means the
                // report printed.
                finish(200, {{u"report"_s, u"z"_s}, {u"result"_s, 0}, {u"comment"_s, driver.errorComment(0)}},
                       u"done"_s);
            } else if (r.kind == u"calls"_s && keyed) {
                // Keyed call batches get a stored 409 in state unknown, because the device cannot
                // show whether their calls ran.
                finish(409,
                       {{u"error"_s,
                         u"сервер остановился, выполняя этот запрос: выполнены ли его вызовы, неизвестно; "
                         "посмотрите состояние регистратора (GET /api/v1/status), прежде чем отправить их "
                         "снова с новым ключом"_s}},
                       u"unknown"_s);
            } else {
                // Everything else, including unkeyed call batches and Z reports whose shift count
                // did not rise, is removed.
                remove();
            }
        } catch (const DriverError &e) {
            // A DriverError skips only the current record, which stays in the store.
            say(u"не удалось разобраться с прерванным запросом: %1"_s.arg(e.description()));
        }
    }
}

void ServerApp::watchSignals()
{
    // If the pair cannot be created, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    m_signals = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        stop();
    });
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

void ServerApp::stop()
{
    // A second signal during shutdown does nothing.
    if (m_stopping)
        return;
    m_stopping = true;
    say(u"остановка: ответ на уже принятые запросы"_s);
    // Closing the listeners refuses new connections while requests already accepted carry on.
    for (QTcpServer *s : m_server->servers())
        s->close();
    // The requests already taken are answered before the device is released.
    QElapsedTimer waited;
    waited.start();
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, waited] {
        // Polled every 20 ms: the application quits once no request is pending or after 30 s,
        // whichever comes first; waited was captured by value and keeps counting from its start
        // above.
        if (m_server->pending() > 0 && waited.elapsed() < 30000)
            return;
        poll->stop();
        QCoreApplication::quit();
    });
    poll->start(20);
}
