#pragma once

#include "Driver.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class ThreadedDriver;

// The driver's own thread. The driver object of a module lives on it as an automation object lives in its
// apartment: it is created there, every call of it runs there, and it is released there. Callers on any
// thread hold a ThreadedDriver, a Driver whose dynamicCall() hands the call to this thread and returns
// its answer.
//
// Creating it over a module (the factory runs on the new thread; what it throws is thrown by start()
// after the thread has ended):
//
//     std::shared_ptr<ThreadedDriver> driver =
//         DriverThread::start([progId] { return DriverLoader::create(progId); });
//     // or over a module file:
//     auto driver = DriverThread::start([path] { return std::make_shared<ModuleDriver>(path, progId); });
//
// The thread ends, and the driver object is released on it, when the last reference to the
// ThreadedDriver goes (after the calls already handed to it). Do not drop that last reference on the
// driver's thread itself.
//
// Calling: driver->call(...), value(...), dynamicCall(...) from any thread, as with any Driver. The call
// returns when the driver answered; a dispatch failure is thrown (DriverError) on the calling thread.
// - A thread other than the program's main thread (a server's worker, a test's std::thread) blocks until
//   the answer comes.
// - The main thread of a program with a QCoreApplication blocks as long as its event loop may stand still
//   (20 ms since it last turned, however many calls that takes); a slower call is then waited for in a
//   local event loop, so that windows keep painting. The innermost CallWaiter in scope is told when that
//   starts and ends (see CallWaiter.h); CallWaiter::Blocking makes the main thread block instead. Calls
//   that answer within that time cost the thread's hand-over alone (a few microseconds).
//
// Order: the thread runs one call at a time, in the order the calls were handed to it (first come, first
// served, whatever thread they come from). A caller's calls therefore run in the order it makes them, and
// a caller's next call cannot start before its previous one answered.
//
// Several calls with no other caller's call between them (one request's calls): hold the driver for the
// time they take. While an Exclusive lives, the thread runs only calls made on the thread that holds it;
// other callers' calls wait (in their order) until it is released. Taking the hold waits until the calls
// handed to the thread before it have run. Holds nest on one thread.
//
//     {
//         DriverThread::Exclusive hold(*driver);
//         driver->call(u"StartDocument"_s, ...);
//         driver->call(u"Item"_s, ...);
//         driver->call(u"EndDocument"_s);
//     } // other callers' calls run again
//
// Observers added to the ThreadedDriver (a call journal) are told of each call on the thread that added
// them (see Driver::addObserver): at once for calls made on that thread, otherwise from its event loop.
// The duration they see is the time the call took on the driver's thread.
class DriverThread : public QThread
{
    Q_OBJECT
public:
    using Factory = std::function<std::shared_ptr<Driver>()>;

    // Starts a driver thread and creates the driver on it with `factory`; returns the driver to call.
    static std::shared_ptr<ThreadedDriver> start(Factory factory);

    // Holds the driver's thread for the calls of this thread while it lives (see above).
    class Exclusive
    {
    public:
        explicit Exclusive(ThreadedDriver &driver);
        ~Exclusive();
        Exclusive(const Exclusive &) = delete;
        Exclusive &operator=(const Exclusive &) = delete;

    private:
        DriverThread &m_thread;
    };

    ~DriverThread() override;

    // One piece of work for the thread: `work` runs there (with the thread's driver object once it is
    // created); what it throws is kept in `failure`.
    struct Job
    {
        std::function<void(DriverThread &)> work;
        std::exception_ptr failure;
        Qt::HANDLE owner = nullptr; // the thread that handed it over
        bool hold = false;          // takes the thread for its owner's calls (Exclusive)
        bool posted = false;        // nobody waits: the thread deletes it once it has run
        std::atomic<bool> done{false};
        QEventLoop *loop = nullptr; // the local event loop its caller waits in, if any
    };

    // Hands the job to the thread and waits for it as the calling thread waits (see above); `operation`
    // names it for a CallWaiter. On the driver's thread itself the job runs at once.
    void perform(Job &job, const QString &operation);
    // Hands `work` to the thread and returns at once: it runs there after what was handed over before it
    // (in a hold of another thread, after the hold), and its calls of the driver run at once, with no
    // other caller's calls between them. What it throws is reported on standard error. Work still handed
    // over when the thread is to end runs before it ends.
    void post(std::function<void(DriverThread &)> work);

    // The driver object; only on this thread, after it was created.
    Driver &driver() { return *m_driver; }

    // Runs the calls still handed over, releases the driver object on the thread and ends the thread.
    void finish();

protected:
    void run() override;

private:
    DriverThread();
    Job *next(); // with m_mutex held: the next job the thread may run, or null
    void complete(Job &job);
    static void reportPosted(const Job &job);
    void waitBlocking(Job &job);
    void waitTurningEvents(Job &job, const QString &operation);
    void release(Qt::HANDLE owner);

    std::shared_ptr<Driver> m_driver;
    std::mutex m_mutex;
    std::condition_variable m_work; // a job was handed over, a hold released, or the thread is to end
    std::condition_variable m_done; // a job was done
    std::deque<Job *> m_queue;
    bool m_stopping = false;
    Qt::HANDLE m_holder = nullptr; // the thread whose calls alone run (Exclusive)
    int m_holds = 0;
    std::atomic<quint64> m_queued{0}; // jobs handed over so far
};
