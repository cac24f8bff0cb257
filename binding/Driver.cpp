/*
 * Sends every driver call through dynamicCall, which times the protected invoke and records the
 * arguments, result, outputs and any DriverError in a DriverCall for the observers. The observers
 * sit in a shared block guarded by a mutex, and each entry remembers the thread that added it and
 * an object living on that thread. A call made on an observer's thread reaches it directly. A call
 * made on another thread is queued to that object, so it runs in that thread's event loop.
 */
#include "Driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <vector>

namespace {

// Where calls made on other threads are handed to an observer: an object living in the observer's thread
// (the application object on the main thread, one object of its own on any other thread).
QObject *mailboxOfThisThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return app;
    // This object is created on a thread's first use and destroyed when that thread ends. The
    // QPointer stored in an entry then turns null, and notify skips that entry.
    thread_local std::unique_ptr<QObject> mailbox;
    if (!mailbox)
        mailbox = std::make_unique<QObject>();
    return mailbox.get();
}

} // namespace

struct Driver::Observers
{
    struct Entry
    {
        int id;
        Observer observer;
        QThread *owner;
        QPointer<QObject> mailbox;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    int nextId = 1;

    Observer find(int id)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const Entry &e : entries)
            if (e.id == id)
                return e.observer;
        return nullptr;
    }
};

Driver::Driver() : m_observers(std::make_shared<Observers>()) {}

Driver::~Driver() = default;

QVariant Driver::timed(qint64 &nanoseconds, const std::function<QVariant()> &call)
{
    QElapsedTimer timer;
    timer.start();
    struct Stop
    {
        QElapsedTimer &timer;
        qint64 &nanoseconds;
        ~Stop() { nanoseconds = timer.nsecsElapsed(); }
    } stop{timer, nanoseconds};
    return call();
}

QVariant Driver::invokeTimed(const QString &operation, QVariantList &args, qint64 &nanoseconds)
{
    return timed(nanoseconds, [&] { return invoke(operation, args); });
}

QVariant Driver::dynamicCall(const QString &operation, QVariantList &args)
{
    DriverCall record;
    record.operation = operation;
    record.arguments = args;
    try {
        record.result = invokeTimed(operation, args, record.nanoseconds);
    } catch (const DriverError &e) {
        record.error = e.description();
        // Outputs are taken after a failure too, so observers see whatever the driver wrote before
        // it failed. Exceptions other than DriverError pass through without any notification.
        record.outputs = args;
        notify(record);
        throw;
    }
    record.outputs = args;
    notify(record);
    return record.result;
}

QVariant Driver::dynamicCall(const QString &operation, QVariantList &&args)
{
    // The arguments are moved into a named list so the overload taking a reference can write
    // outputs into it. They are dropped on return.
    QVariantList a = std::move(args);
    return dynamicCall(operation, a);
}

void Driver::notify(const DriverCall &call)
{
    std::vector<Observers::Entry> entries;
    {
        const std::lock_guard<std::mutex> lock(m_observers->mutex);
        if (m_observers->entries.empty())
            return;
        entries = m_observers->entries; // an observer may remove itself while it is told
    }
    QThread *here = QThread::currentThread();
    for (const Observers::Entry &e : entries) {
        if (e.owner == here) {
            e.observer(call);
        } else if (e.mailbox) {
            // The queued lambda holds only a weak reference and the id. If the driver is destroyed
            // or the observer removed before it runs, it does nothing.
            QMetaObject::invokeMethod(
                e.mailbox.data(),
                [observers = std::weak_ptr<Observers>(m_observers), id = e.id, call] {
                    if (const auto o = observers.lock())
                        if (const Observer observer = o->find(id))
                            observer(call);
                },
                Qt::QueuedConnection);
        }
    }
}

QString Driver::errorComment(int code)
{
    // The code travels as a 32-bit integer (by reference where the driver wants it so).
    return value(QStringLiteral("GetErrorComment"), qint32(code)).toString();
}

int Driver::addObserver(Observer observer)
{
    QObject *mailbox = mailboxOfThisThread();
    const std::lock_guard<std::mutex> lock(m_observers->mutex);
    const int id = m_observers->nextId++;
    // Ids start at 1 and are never reused, so a removed observer's id never matches a later one.
    m_observers->entries.push_back({id, std::move(observer), QThread::currentThread(), mailbox});
    return id;
}

void Driver::removeObserver(int id)
{
    const std::lock_guard<std::mutex> lock(m_observers->mutex);
    std::erase_if(m_observers->entries, [id](const Observers::Entry &e) { return e.id == id; });
}
