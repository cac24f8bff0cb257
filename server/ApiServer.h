#pragma once

#include "ApiAnswer.h"
#include "IdempotencyStore.h"
#include "ServerOptions.h"
#include "TokenFile.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class DeviceWorker;
class Driver;
class RegistrarSession;
class StoreSync;

// The HTTP side of tarvik-server, on Qt HTTP Server's parser and responder: routes, bearer-token
// authentication, body limits, JSON, idempotency keys and the request log. Requests that reach the
// registrar become jobs of the DeviceWorker; their answers come back here and are written to the client.
//
// A request with an Idempotency-Key takes its key in the store as the first step of its job on the device:
// the record is committed to the store's file before the device is called, so a kill of the server at any
// later moment leaves it, and a key recorded earlier is found in the same step. Its sync to the disk
// (StoreSync) comes before the device is called too for the documents the server makes itself (receipts,
// reports), and runs while the device works for calls and reset; their answer is sent when both have ended.
// Calls that change nothing (information) are recorded with their answer, not before, and do not wait for a
// sync. A request that names this run of the server (RunHeader, as the remote driver module sends it) needs
// no sync of its key for calls and reset either: should a power failure lose the key, the retry names the
// run it was sent to, and a later run refuses a key of another run that it does not know. The answer's own
// record is committed before the answer leaves (while it leaves, for information calls and calls bound to
// this run), and synced without being waited for: should a power failure lose it, the key stays "started"
// and its retry is answered 409, never run again.
class ApiServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Route
    {
        QByteArray method;
        QString path;
        bool authenticated;
    };
    // Every route the server serves.
    static const QList<Route> &routes();

    static constexpr qint64 MaxBody = 1024 * 1024;
    // Every answer names the run of the server that gave it (a random id of each start). A request that
    // sends it back with its Idempotency-Key binds the key to that run (see runOnDevice).
    static constexpr char RunHeader[] = "Tarvik-Server-Run";

    ApiServer(const ServerOptions &options, TokenFile tokens, DeviceWorker &worker, RegistrarSession &session,
              IdempotencyStore &store, StoreSync &sync, QObject *parent = nullptr);
    ~ApiServer() override;

    // The TLS settings of the options' certificate and key; nothing with `error` when they cannot be read.
    static std::optional<QSslConfiguration> tlsConfiguration(const ServerOptions &options, QString *error);
    // Listens as the options say, over TLS with `tls` when given; the port actually used (the options may
    // ask for 0), 0 with `error`.
    quint16 listen(const std::optional<QSslConfiguration> &tls, QString *error);
    // Requests answered or being answered.
    int pending() const { return m_pending; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Exchange;
    using ExchangePtr = std::shared_ptr<Exchange>;
    // What a request does in its job on the device; `record` keeps its progress when it has a key.
    class Recorder;
    using DeviceJob = std::function<ApiAnswer(Driver &, Recorder &)>;
    // When a request's record must be on the disk: before the device is called, or by its answer (committed
    // before the device is called in both cases); or whenever, for a request that changes nothing: its
    // record, written with its answer, only spares a retry calling the device again.
    enum class Durable { BeforeDevice, ByAnswer, Lazily };
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    void dispatch(const ExchangePtr &exchange);
    void route(const ExchangePtr &exchange);
    void serveAsset(const ExchangePtr &exchange, const QString &resource, const QByteArray &type);
    void runOnDevice(const ExchangePtr &exchange, const QString &kind, const DeviceJob &job, Durable durable);
    // A run's job on the device: its key taken, the device called, its answer recorded.
    void postJob(const RunPtr &run);
    // The record of a key: the store's, or one kept in memory because the store refused it. In the device's
    // jobs only.
    std::optional<IdempotencyStore::Record> lookUp(const IdempotencyStore::Record &r);
    // On the HTTP thread: answers a run when its answer is there and its record durable, and forgets it.
    void settle(const RunPtr &run);
    // Answers a run and whoever waits for its key with `answer`, and forgets it.
    void answerAll(const RunPtr &run, const ApiAnswer &answer, bool replayed);
    void answerFromRecord(const RunPtr &run, const IdempotencyStore::Record &record);
    void reply(const ExchangePtr &exchange, const ApiAnswer &answer, bool replayed = false);
    void send(const ExchangePtr &exchange, int status, const QByteArray &body, const QByteArray &type,
              const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool replayed = false);
    void next(QTcpSocket *socket);
    std::optional<QJsonObject> jsonBody(const ExchangePtr &exchange);

    const ServerOptions &m_options;
    TokenFile m_tokens;
    DeviceWorker &m_worker;
    RegistrarSession &m_session;
    IdempotencyStore &m_store; // used in the device's jobs only (one at a time)
    StoreSync &m_sync;
    QHash<QTcpSocket *, std::deque<ExchangePtr>> m_connections;
    QHash<QString, RunPtr> m_inFlight; // keyed runs by client and key, until they are answered
    QByteArray m_run;                  // this run's id
    // Keys bound to this run whose answer could not be recorded (the store refused it), by client and key:
    // touched by the device's jobs only.
    QHash<QString, IdempotencyStore::Record> m_unrecorded;
    quint64 m_unkeyed = 0;
    int m_pending = 0;
};
