/*
 * Sends every driver operation through dynamicCall(). dynamicCall() times the virtual invoke() and
 * fills a DriverCall record with the arguments, the result or error and the values written back.
 * It hands the record to each observer before returning or rethrowing. Observers are kept as id
 * and function pairs, in registration order.
 */
#include "Driver.h"

#include <QElapsedTimer>

QVariant Driver::dynamicCall(const QString &operation, QVariantList &args)
{
    DriverCall record;
    record.operation = operation;
    record.arguments = args;
    QElapsedTimer timer;
    timer.start();
    try {
        record.result = invoke(operation, args);
    } catch (const DriverError &e) {
        record.error = e.description();
        record.outputs = args;
        record.nanoseconds = timer.nsecsElapsed();
        // The observer list is copied before the loop, so an observer that adds or removes
        // observers does not disturb the iteration.
        for (const auto &o : std::vector(m_observers))
            o.second(record);
        throw;
    }
    record.outputs = args;
    record.nanoseconds = timer.nsecsElapsed();
    for (const auto &o : std::vector(m_observers))
        o.second(record);
    return record.result;
}

QVariant Driver::dynamicCall(const QString &operation, QVariantList &&args)
{
    // The temporary list is moved into a local so invoke() has an lvalue to write outputs into.
    QVariantList a = std::move(args);
    return dynamicCall(operation, a);
}

QString Driver::errorComment(int code)
{
    // The code travels as a 32-bit integer (by reference where the driver wants it so).
    return value(QStringLiteral("GetErrorComment"), qint32(code)).toString();
}

int Driver::addObserver(Observer observer)
{
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Driver::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const auto &o) { return o.first == id; });
}
