/*
 * Records each call and answers it from per-operation scripts held in hashes. The setters fill
 * those scripts and the query methods read the recorded call list. invoke consults the scripts in
 * a fixed order: failure, handler, keyed result on the first argument, sequence, fixed result, the
 * two built-in error comments, and finally 0. The per-operation call count that drives sequences
 * is reset only by setResults.
 */
#include "RecordingDriver.h"

#include <QThread>

void RecordingDriver::setResult(const QString &operation, const QVariant &result)
{
    m_results.insert(operation, result);
}

void RecordingDriver::setResults(const QString &operation, const QVariantList &results)
{
    m_sequences.insert(operation, results);
    // Restarting the count makes a new sequence begin at its first result, even if the operation
    // was called before.
    m_counts.remove(operation);
}

void RecordingDriver::setResultFor(const QString &operation, const QVariant &key, const QVariant &result)
{
    auto &list = m_keyed[operation];
    // Setting an existing key again replaces its result instead of adding a second pair.
    for (auto &p : list) {
        if (p.first == key) {
            p.second = result;
            return;
        }
    }
    list.append({key, result});
}

void RecordingDriver::setHandler(const QString &operation, Handler handler)
{
    m_handlers.insert(operation, std::move(handler));
}

void RecordingDriver::setFailure(const QString &operation, const QString &description)
{
    m_failures.insert(operation, description);
}

void RecordingDriver::setDelay(const QString &operation, int ms)
{
    m_delays.insert(operation, ms);
}

QStringList RecordingDriver::operations() const
{
    QStringList names;
    for (const auto &c : m_calls)
        names << c.operation;
    return names;
}

QList<DriverCall> RecordingDriver::callsOf(const QString &operation) const
{
    QList<DriverCall> out;
    for (const auto &c : m_calls)
        if (c.operation == operation)
            out << c;
    return out;
}

QStringList RecordingDriver::operationsExcept(const QStringList &ignored) const
{
    QStringList names;
    for (const auto &c : m_calls)
        if (!ignored.contains(c.operation))
            names << c.operation;
    return names;
}

QString RecordingDriver::describe(const DriverCall &call)
{
    QStringList parts;
    for (const QVariant &a : call.arguments) {
        // Dates use ISO form. Other values use toString, then the type name follows the colon,
        // e.g. "5:int".
        QString v = a.typeId() == QMetaType::QDateTime ? a.toDateTime().toString(Qt::ISODate) : a.toString();
        parts << v + QLatin1Char(':') + QString::fromLatin1(a.metaType().name());
    }
    return call.operation + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList RecordingDriver::described() const
{
    QStringList out;
    for (const auto &c : m_calls)
        out << describe(c);
    return out;
}

QVariant RecordingDriver::invoke(const QString &operation, QVariantList &args)
{
    DriverCall record;
    record.operation = operation;
    record.arguments = args;
    // The call is recorded and counted before any delay or failure, so a throwing call still
    // appears in calls() and advances its sequence.
    m_calls.append(record);
    const int n = m_counts[operation]++;
    if (const int ms = m_delays.value(operation))
        QThread::msleep(ulong(ms));

    if (m_failures.contains(operation))
        throw DriverError(m_failures.value(operation));
    if (auto h = m_handlers.find(operation); h != m_handlers.end())
        return h.value()(args);
    // Keys are compared as strings, so an int key 4 matches a short argument 4. A call without
    // arguments skips keyed results.
    if (auto k = m_keyed.find(operation); k != m_keyed.end() && !args.isEmpty()) {
        for (const auto &p : k.value())
            if (p.first.toString() == args.first().toString())
                return p.second;
    }
    if (auto s = m_sequences.find(operation); s != m_sequences.end() && !s.value().isEmpty())
        return s.value().value(std::min<qsizetype>(n, s.value().size() - 1));
    if (auto r = m_results.find(operation); r != m_results.end())
        return r.value();
    if (operation == QLatin1String("GetErrorComment"))
        return QStringLiteral("Код %1").arg(args.value(0).toInt());
    if (operation == QLatin1String("GetErrorComment2"))
        return QStringLiteral("Код2 %1").arg(args.value(0).toInt());
    return 0;
}
