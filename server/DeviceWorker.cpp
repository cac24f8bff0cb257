#include "DeviceWorker.h"

#include "CallWaiter.h"
#include "DriverThread.h"
#include "ThreadedDriver.h"

#include <QTextStream>
#include <exception>
#include <future>

using namespace Qt::StringLiterals;

DeviceWorker::DeviceWorker(Factory factory) : m_factory(std::move(factory)) {}

DeviceWorker::~DeviceWorker()
{
    stop();
}

bool DeviceWorker::start(QString *error)
{
    // The server's main thread has no window to keep painting: it waits for the driver's creation.
    const CallWaiter::Blocking blocking;
    try {
        std::shared_ptr<ThreadedDriver> driver = DriverThread::start(m_factory);
        const std::lock_guard lock(m_mutex);
        m_driver = std::move(driver);
        return true;
    } catch (const DriverError &e) {
        *error = e.description();
        return false;
    }
}

void DeviceWorker::execute(ThreadedDriver &driver, const Job &job)
{
    // On the driver's thread: the job's calls run at once, and no other caller's call comes between them.
    try {
        job(driver);
    } catch (const std::exception &e) {
        QTextStream(stderr) << u"tarvik-server: задание запроса не выполнено: "_s << e.what() << '\n';
    }
}

void DeviceWorker::post(Job job)
{
    const std::lock_guard lock(m_mutex);
    if (m_driver && !m_stopped)
        m_driver->thread().post(
            [driver = m_driver.get(), job = std::move(job)](DriverThread &) { execute(*driver, job); });
}

void DeviceWorker::run(const Job &job)
{
    std::promise<void> done;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_driver || m_stopped)
            return;
        m_driver->thread().post([driver = m_driver.get(), &job, &done](DriverThread &) {
            execute(*driver, job);
            done.set_value();
        });
    }
    done.get_future().wait();
}

void DeviceWorker::stop()
{
    std::shared_ptr<ThreadedDriver> last;
    {
        // Jobs posted from now on are dropped.
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        last = std::move(m_driver);
    }
    if (!last)
        return;
    // The jobs already posted run first, while the driver is whole; then the last reference to it goes: its
    // thread ends after releasing the driver object on it.
    std::promise<void> drained;
    last->thread().post([&drained](DriverThread &) { drained.set_value(); });
    drained.get_future().wait();
}
