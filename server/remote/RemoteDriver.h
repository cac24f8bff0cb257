#pragma once

#include "CallSyntax.h"
#include "DriverLog.h"
#include "HttpClient.h"
#include "RemoteSettings.h"

#include <QVariant>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One object of the remote driver module: every call goes to a tarvik-server as POST /api/v1/calls with an
// idempotency key of its own (this object's random identifier and the call's number), so a call that is
// sent again after a lost answer is made once. Each call names the run of the server that answered last
// (its Tarvik-Server-Run), which binds the key of a call that changes the registrar to that run: the server
// then need not sync it before answering, and a later run of the server that does not know it refuses it;
// a call refused so without having been sent before is sent again, bound to the new run. The exchange is made
// by a blocking client that needs no event loop of its host and creates no QCoreApplication, so the module
// serves Qt programs (drvtest, tarvik-call) and programs without Qt alike, whatever thread calls it: over
// http on the calling thread itself (a plain socket), over https on a private thread of the object (the
// QSslSocket stays on one thread).
//
// The driver's own side stays here: its logs (the current user's logging settings, SetLogOpt and SetLogFile
// write them on this computer). Without a connection a call gives the driver's "no link" result 6, whose
// GetErrorComment names the server and why.
class RemoteDriver
{
public:
    struct Outcome
    {
        QString dispatchError; // not empty: the call could not be made
        QVariant result;
        QVariantList outputs; // the values of the & arguments after the call, in order
    };

    static constexpr int NoLink = 6;
    static constexpr int DeviceBusy = 5;
    static constexpr int LogFileError = 33;

    explicit RemoteDriver(RemoteSettings settings);
    ~RemoteDriver();

    Outcome call(const QString &operation, const QList<CallSyntax::Argument> &arguments);

private:
    Outcome forward(const QString &operation, const QList<CallSyntax::Argument> &arguments);
    std::optional<Outcome> local(const QString &operation, const QList<CallSyntax::Argument> &arguments);
    Outcome localResult(int code, const QString &comment);
    HttpClient::Response post(const QByteArray &body, const QByteArray &key);
    void log(const QString &operation, const QList<CallSyntax::Argument> &arguments, const Outcome &outcome);

    RemoteSettings m_settings;
    QString m_instance;
    quint64 m_sequence = 0;
    QByteArray m_serverRun; // the run of the server that answered last; under m_callMutex
    DriverLog m_log;
    std::optional<std::pair<int, QString>> m_localComment; // the text of a result this object gave itself

    std::mutex m_callMutex; // one exchange at a time
    // http: the client, called on the caller's thread.
    std::unique_ptr<HttpClient> m_plain;
    // https: the private thread with the client.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void(HttpClient &)> m_task;
    bool m_stopping = false;
};
