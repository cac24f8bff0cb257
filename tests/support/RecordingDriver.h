#pragma once

#include "Driver.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <functional>

// A driver for tests: results are scripted per operation (and per first argument, and per call), every
// call is recorded with its argument values and types. An operation can be made slow (it sleeps), to
// stand for a real device's time when the driver runs on its own thread (see DriverThread.h). Script it
// while no call is running.
//
// Unscripted operations answer 0, except GetErrorComment (answers "Код N") and GetErrorComment2
// (answers "Код2 N").
class RecordingDriver : public Driver
{
public:
    using Handler = std::function<QVariant(QVariantList &args)>;

    // The result of every call of `operation`.
    void setResult(const QString &operation, const QVariant &result);
    // Results of successive calls; the last one stays for any further call.
    void setResults(const QString &operation, const QVariantList &results);
    // The result when the first argument equals `key` (GetDeviceInfo 201, GetDocInfo 4, ...).
    void setResultFor(const QString &operation, const QVariant &key, const QVariant &result);
    // Full control: the handler may write by-reference outputs into args.
    void setHandler(const QString &operation, Handler handler);
    // The operation throws DriverError(description).
    void setFailure(const QString &operation, const QString &description);
    // Each call of the operation takes `ms` milliseconds (the calling thread sleeps).
    void setDelay(const QString &operation, int ms);

    const QList<DriverCall> &calls() const { return m_calls; }
    QStringList operations() const; // operation names in call order
    QList<DriverCall> callsOf(const QString &operation) const;
    QStringList operationsExcept(const QStringList &ignored) const;
    void clearCalls() { m_calls.clear(); }

    // "Op(arg:type, ...)" for readable assertions, e.g. "StartDocument(1:int, 1:short, 1:QString,
    // x:QString)".
    static QString describe(const DriverCall &call);
    QStringList described() const;

protected:
    QVariant invoke(const QString &operation, QVariantList &args) override;

private:
    QHash<QString, QVariantList> m_sequences;
    QHash<QString, QVariant> m_results;
    QHash<QString, QList<QPair<QVariant, QVariant>>> m_keyed;
    QHash<QString, Handler> m_handlers;
    QHash<QString, QString> m_failures;
    QHash<QString, int> m_delays;
    QHash<QString, int> m_counts;
    QList<DriverCall> m_calls;
};

// The call a window makes to show a result's text, as the recording driver records it: the result as a
// 32-bit number ("int"), or as the 16-bit one ("short") where a window passes that.
inline QString commentCall(int code = 0, const char *type = "int")
{
    return QStringLiteral("GetErrorComment(%1:%2)").arg(code).arg(QLatin1StringView(type));
}
