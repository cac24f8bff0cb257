#pragma once

#include "DriverCall.h"
#include "DriverError.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

// The fiscal registrar driver, bound late by operation name.
//
// Argument types travel in QVariant's type: qint16 (16-bit integer), qint32 (32-bit), double, QString,
// QDateTime (date), bool. By-reference outputs come back in `args`. A dispatch failure throws
// DriverError. Every call passes through dynamicCall(), where observers see it.
class Driver
{
public:
    using Observer = std::function<void(const DriverCall &)>;

    virtual ~Driver() = default;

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

    // Observers see every call, successful or failed. Returns an id for removeObserver().
    int addObserver(Observer observer);
    void removeObserver(int id);

protected:
    virtual QVariant invoke(const QString &operation, QVariantList &args) = 0;

private:
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserver = 1;
};
