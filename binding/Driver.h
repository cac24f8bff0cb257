#pragma once

#include "DriverCall.h"
#include "DriverError.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

// The fiscal registrar driver, bound late by operation name.
//
// Argument types travel in QVariant's type: qint16 (16-bit integer), qint32 (32-bit), double, QString,
// QDateTime (date), bool. By-reference outputs come back in `args`. A dispatch failure throws
// DriverError. Every call passes through dynamicCall(), where observers see it.
//
// A driver object is called from one thread at a time. The program's driver is a ThreadedDriver: any
// thread may call it, and the calls run on the driver's own thread (see DriverThread.h).
class Driver
{
public:
    using Observer = std::function<void(const DriverCall &)>;

    Driver();
    virtual ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    QVariant dynamicCall(const QString &operation, QVariantList &args);
    QVariant dynamicCall(const QString &operation, QVariantList &&args = {});

    // Calls an operation with the given typed arguments and returns its whole-number result.
    template <typename... A> int call(const QString &operation, const A &...a)
    {
        QVariantList args{QVariant::fromValue(a)...};
        return dynamicCall(operation, args).toInt();
    }
    // The same, returning the value as the driver gave it (information calls).
    template <typename... A> QVariant value(const QString &operation, const A &...a)
    {
        QVariantList args{QVariant::fromValue(a)...};
        return dynamicCall(operation, args);
    }

    // Information calls, the number passed as a 16-bit integer.
    QVariant deviceInfo(qint16 n) { return value(QStringLiteral("GetDeviceInfo"), n); }
    QString textDeviceInfo(qint16 n) { return value(QStringLiteral("GetTextDeviceInfo"), n).toString(); }
    QVariant docInfo(qint16 n) { return value(QStringLiteral("GetDocInfo"), n); }
    // GetErrorComment of a result code.
    QString errorComment(int code);

    // Observers see every call, successful or failed, on the thread that added them: at once when the
    // call was made on that thread, otherwise from that thread's event loop (in the order of the calls).
    // Returns an id for removeObserver(); an observer removed is not told of calls still on their way.
    // Thread-safe.
    int addObserver(Observer observer);
    void removeObserver(int id);

protected:
    virtual QVariant invoke(const QString &operation, QVariantList &args) = 0;
    // invoke(), and how long the call took in the driver: by default the time around invoke(). A driver
    // that hands its calls on elsewhere gives the time they took there, without its own waiting.
    virtual QVariant invokeTimed(const QString &operation, QVariantList &args, qint64 &nanoseconds);
    // Runs `call` and sets `nanoseconds` to the time it took, also when it throws.
    static QVariant timed(qint64 &nanoseconds, const std::function<QVariant()> &call);

private:
    void notify(const DriverCall &call);

    struct Observers;
    std::shared_ptr<Observers> m_observers;
};
