#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class Driver;
class ThreadedDriver;

// The one way the server reaches the driver. The driver object lives on the binding's driver thread
// (DriverThread, as in drvtest); the server's jobs run there, one after another, in the order they were
// posted, so a job's calls reach the driver with no hand-over between threads, the calls of one request
// are never mixed with another caller's, and the HTTP thread never waits on the device. Jobs are posted
// from any thread (the HTTP thread, a timer's).
class DeviceWorker
{
public:
    using Factory = std::function<std::shared_ptr<Driver>()>;
    using Job = std::function<void(Driver &)>;

    explicit DeviceWorker(Factory factory);
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker &) = delete;
    DeviceWorker &operator=(const DeviceWorker &) = delete;

    // Starts the driver's thread and creates the driver on it; false with `error` when the driver cannot
    // be created.
    bool start(QString *error);
    // Runs `job` after every job posted before it. A job catches its own DriverError; anything else it
    // throws is reported on stderr and the next job runs. After stop() the job is dropped.
    void post(Job job);
    // Posts `job` and waits until it has run (not at all after stop()).
    void run(const Job &job);
    // Runs what is queued, then releases the driver on its thread and ends that thread.
    void stop();

private:
    static void execute(ThreadedDriver &driver, const Job &job);

    Factory m_factory;
    std::mutex m_mutex; // guards m_driver and m_stopped against post() during start() and stop()
    std::shared_ptr<ThreadedDriver> m_driver;
    bool m_stopped = false;
};
