#include "DriverThread.h"

#include "CallWaiter.h"
#include "ThreadedDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTextStream>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// How long the main thread may stand still, waiting for calls, before it turns its event loop while it
// waits: a window repaints and moves at least this often. Counted from the first call after the event loop
// last turned.
constexpr qint64 kStillBudgetNs = 20'000'000;
// How long a waiting side spins before it sleeps: an answer or a call that comes within it costs no
// wake-up of a sleeping thread.
constexpr qint64 kSpinNs = 20'000;

// When the main thread's event loop last turned, as far as the waits can tell: a heartbeat posted at the
// first wait after a turn comes back at the next turn.
struct Stillness
{
    QElapsedTimer since;
    bool heartbeatPending = false;
};
thread_local Stillness t_still;

qint64 remainingStillBudget()
{
    if (!t_still.heartbeatPending) {
        t_still.heartbeatPending = true;
        t_still.since.start();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { t_still.heartbeatPending = false; }, Qt::QueuedConnection);
    }
    return kStillBudgetNs - t_still.since.nsecsElapsed();
}

// Spins until `done` or `ns` have passed; whether it is done.
bool spinFor(const std::atomic<bool> &done, qint64 ns)
{
    if (done.load(std::memory_order_acquire))
        return true;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < ns) {
        if (done.load(std::memory_order_acquire))
            return true;
        QThread::yieldCurrentThread();
    }
    return done.load(std::memory_order_acquire);
}

} // namespace

std::shared_ptr<ThreadedDriver> DriverThread::start(Factory factory)
{
    std::unique_ptr<DriverThread> thread(new DriverThread);
    thread->setObjectName(u"driver"_s);
    thread->QThread::start();
    Job job;
    job.work = [&factory](DriverThread &t) {
        t.m_driver = factory();
        if (!t.m_driver)
            throw DriverError(u"драйвер не создан"_s);
    };
    thread->perform(job, u"создание драйвера"_s);
    if (job.failure) {
        thread->finish();
        std::rethrow_exception(job.failure);
    }
    return std::make_shared<ThreadedDriver>(std::move(thread));
}

DriverThread::DriverThread() = default;

DriverThread::~DriverThread()
{
    finish();
}

void DriverThread::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    if (QThread::currentThread() != this)
        wait();
}

void DriverThread::run()
{
    bool callerWaited = false; // the last job was a call whose caller waited for it
    for (;;) {
        Job *job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!(job = next())) {
                if (m_stopping && m_queue.empty())
                    break;
                if (std::exchange(callerWaited, false)) {
                    // A waiting caller's next call often follows at once: look again for a moment before
                    // sleeping. Posted work (a server's requests) comes from elsewhere, not at once, and
                    // the moment would only take a core from those answering it.
                    const quint64 queued = m_queued.load();
                    lock.unlock();
                    QElapsedTimer spin;
                    spin.start();
                    while (spin.nsecsElapsed() < kSpinNs && m_queued.load() == queued)
                        QThread::yieldCurrentThread();
                    lock.lock();
                    if ((job = next()) || (m_stopping && m_queue.empty()))
                        break;
                }
                m_work.wait(lock);
            }
        }
        if (!job)
            break;
        if (!job->hold) {
            try {
                job->work(*this);
            } catch (...) {
                job->failure = std::current_exception();
            }
        }
        callerWaited = !job->posted;
        if (job->posted) {
            reportPosted(*job);
            delete job;
            continue;
        }
        complete(*job);
    }
    // The driver object is released where it lives.
    m_driver.reset();
}

DriverThread::Job *DriverThread::next()
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (!m_holder || (*it)->owner == m_holder) {
            Job *job = *it;
            m_queue.erase(it);
            return job;
        }
    }
    return nullptr;
}

void DriverThread::complete(Job &job)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (job.hold) {
        m_holder = job.owner;
        m_holds = 1;
    }
    if (job.loop)
        QMetaObject::invokeMethod(job.loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The last touch of the job: its caller may return as soon as it sees it done.
    job.done.store(true, std::memory_order_release);
    m_done.notify_all();
}

void DriverThread::perform(Job &job, const QString &operation)
{
    if (QThread::currentThread() == this) {
        // A call made by work running on this thread: it cannot wait for itself.
        try {
            job.work(*this);
        } catch (...) {
            job.failure = std::current_exception();
        }
        job.done.store(true);
        return;
    }
    job.owner = QThread::currentThreadId();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(&job);
        m_queued.fetch_add(1);
    }
    m_work.notify_one();
    if (CallWaiter::mayTurnEventLoop())
        waitTurningEvents(job, operation);
    else
        waitBlocking(job);
}

void DriverThread::post(std::function<void(DriverThread &)> work)
{
    auto *job = new Job;
    job->work = std::move(work);
    job->owner = QThread::currentThreadId();
    job->posted = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(job);
        m_queued.fetch_add(1);
    }
    m_work.notify_one();
}

void DriverThread::reportPosted(const Job &job)
{
    if (!job.failure)
        return;
    QString what;
    try {
        std::rethrow_exception(job.failure);
    } catch (const DriverError &e) {
        what = e.description();
    } catch (const std::exception &e) {
        what = QString::fromLocal8Bit(e.what());
    } catch (...) {
        what = u"неизвестное исключение"_s;
    }
    QTextStream(stderr) << u"поток драйвера: задание не выполнено: "_s << what << '\n';
}

void DriverThread::waitBlocking(Job &job)
{
    if (spinFor(job.done, kSpinNs))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&job] { return job.done.load(); });
}

void DriverThread::waitTurningEvents(Job &job, const QString &operation)
{
    QElapsedTimer started;
    started.start();
    const qint64 budget = remainingStillBudget();
    if (spinFor(job.done, std::min(kSpinNs, budget)))
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto left = std::chrono::nanoseconds(std::max<qint64>(0, budget - started.nsecsElapsed()));
        if (m_done.wait_for(lock, left, [&job] { return job.done.load(); }))
            return;
    }
    // A slow call: wait in the event loop, so the windows keep painting.
    QEventLoop loop;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (job.done.load())
            return;
        job.loop = &loop;
    }
    CallWaiter *waiter = CallWaiter::current();
    if (waiter)
        waiter->waitStarted(operation, started.elapsed());
    {
        const CallWaiter::Waiting waiting;
        loop.exec();
    }
    {
        // The loop also ends when the application quits: then the answer is waited for without it.
        std::unique_lock<std::mutex> lock(m_mutex);
        job.loop = nullptr;
        m_done.wait(lock, [&job] { return job.done.load(); });
    }
    if (waiter)
        waiter->waitEnded();
}

DriverThread::Exclusive::Exclusive(ThreadedDriver &driver) : m_thread(driver.thread())
{
    const Qt::HANDLE me = QThread::currentThreadId();
    {
        const std::lock_guard<std::mutex> lock(m_thread.m_mutex);
        if (m_thread.m_holder == me) {
            ++m_thread.m_holds;
            return;
        }
    }
    Job job;
    job.hold = true;
    m_thread.perform(job, u"захват драйвера"_s);
}

DriverThread::Exclusive::~Exclusive()
{
    m_thread.release(QThread::currentThreadId());
}

void DriverThread::release(Qt::HANDLE owner)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holder != owner)
            return;
        if (--m_holds == 0)
            m_holder = nullptr;
    }
    m_work.notify_all();
}
