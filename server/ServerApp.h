#pragma once

#include "ServerOptions.h"

#include <QObject>
#include <QTimer>
#include <memory>

class ApiServer;
class DeviceWorker;
class QSocketNotifier;
class RegistrarSession;
class IdempotencyStore;
class StoreSync;

// tarvik-server as a whole: the token file, the idempotency store, the driver on its thread and the
// device initialised, what an earlier run left unfinished set right, the HTTP server; a clean stop on
// SIGTERM or SIGINT (the requests under way are answered and the device released).
class ServerApp : public QObject
{
    Q_OBJECT
public:
    explicit ServerApp(ServerOptions options, QObject *parent = nullptr);
    ~ServerApp() override;

    // Starts everything; false with a message on stderr when the server cannot run.
    bool start();

private:
    void recover(class Driver &driver);
    void stop();
    void watchSignals();

    ServerOptions m_options;
    std::unique_ptr<IdempotencyStore> m_store;
    std::unique_ptr<StoreSync> m_sync;
    std::unique_ptr<RegistrarSession> m_session;
    std::unique_ptr<DeviceWorker> m_worker;
    std::unique_ptr<ApiServer> m_server;
    QTimer m_purge;
    QSocketNotifier *m_signals = nullptr;
    bool m_recovered = false;
    bool m_stopping = false;
};
