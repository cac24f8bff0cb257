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
#include <QTcpSocket>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>

class DeviceWorker;
class Driver;
class RegistrarSession;
class StoreWriter;

// The HTTP side of tarvik-server, on Qt HTTP Server's parser and responder: routes, bearer-token
// authentication, body limits, JSON, idempotency keys and the request log. Requests that reach the
// registrar become jobs of the DeviceWorker; their answers come back here and are written to the client.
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

    ApiServer(const ServerOptions &options, TokenFile tokens, DeviceWorker &worker, RegistrarSession &session,
              StoreWriter &writer, IdempotencyStore &reader, QObject *parent = nullptr);
    ~ApiServer() override;

    // Listens as the options say; the port actually used (the options may ask for 0), 0 with `error`.
    quint16 listen(QString *error);
    // Requests answered or being answered.
    int pending() const { return m_pending; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Exchange;
    using ExchangePtr = std::shared_ptr<Exchange>;
    struct InFlight;
    // What a request does on the driver's thread; `record` keeps its progress when it has a key.
    class Recorder;
    using DeviceJob = std::function<ApiAnswer(Driver &, Recorder &)>;

    void dispatch(const ExchangePtr &exchange);
    void route(const ExchangePtr &exchange);
    void serveAsset(const ExchangePtr &exchange, const QString &resource, const QByteArray &type);
    void runOnDevice(const ExchangePtr &exchange, const QString &kind, const DeviceJob &job,
                     bool synchronousRecord);
    void finished(const QString &flightKey, const ExchangePtr &exchange, const ApiAnswer &answer);
    void reply(const ExchangePtr &exchange, const ApiAnswer &answer, bool replayed = false);
    void send(const ExchangePtr &exchange, int status, const QByteArray &body, const QByteArray &type,
              const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool replayed = false);
    void next(QTcpSocket *socket);
    std::optional<QJsonObject> jsonBody(const ExchangePtr &exchange);

    const ServerOptions &m_options;
    TokenFile m_tokens;
    DeviceWorker &m_worker;
    RegistrarSession &m_session;
    StoreWriter &m_writer;
    IdempotencyStore &m_reader;
    QHash<QTcpSocket *, std::deque<ExchangePtr>> m_connections;
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
    quint64 m_unkeyed = 0;
    int m_pending = 0;
};
