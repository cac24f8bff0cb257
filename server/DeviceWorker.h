#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>

class Driver;

// The one way the server reaches the driver: the driver is created, called and released on a thread of its
// own, and jobs run there one after another in the order they were posted, so the calls of one request are
// never mixed with another's and the HTTP thread never waits on the device. Jobs are posted from any thread
// (the HTTP thread, the idempotency store's).
class DeviceWorker : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<Driver>()>;
    using Job = std::function<void(Driver &)>;

    explicit DeviceWorker(Factory factory, QObject *parent = nullptr);
    ~DeviceWorker() override;

    // Starts the thread and creates the driver on it; false with `error` when the driver cannot be created.
    bool start(QString *error);
    // Runs `job` on the driver's thread after every job posted before it. A job catches its own
    // DriverError; anything else it throws is reported on stderr and the next job runs. After stop() the
    // job is dropped.
    void post(Job job);
    // Posts `job` and waits until it has run (not at all after stop()).
    void run(const Job &job);
    // Runs what is queued, releases the driver on its thread and ends the thread.
    void stop();

private:
    void execute(const Job &job);

    Factory m_factory;
    QThread m_thread;
    std::mutex m_mutex;           // guards m_context against post() during stop()
    QObject *m_context = nullptr; // lives on m_thread; queued jobs are its events; null once stopped
    std::shared_ptr<Driver> m_driver;
};
