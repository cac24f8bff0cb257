#include "DeviceWorker.h"

#include "CallWaiter.h"
#include "DriverThread.h"
#include "ThreadedDriver.h"

#include <QTextStream>
#include <exception>
#include <future>

using namespace Qt::StringLiterals;

DeviceWorker::DeviceWorker(Factory factory) : m_factory(std::move(factory))
{
    m_jobs.setMaxThreadCount(1);
    m_jobs.setExpiryTimeout(-1); // the jobs' thread stays for the server's life: no new thread after a pause
    m_jobs.setObjectName(QStringLiteral("device jobs"));
}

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
    try {
        const DriverThread::Exclusive hold(driver);
        job(driver);
    } catch (const std::exception &e) {
        QTextStream(stderr) << u"tarvik-server: задание запроса не выполнено: "_s << e.what() << '\n';
    }
}

void DeviceWorker::post(Job job)
{
    const std::lock_guard lock(m_mutex);
    if (m_driver && !m_stopped)
        m_jobs.start([this, driver = m_driver.get(), job = std::move(job)] { execute(*driver, job); });
}

void DeviceWorker::run(const Job &job)
{
    std::promise<void> done;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_driver || m_stopped)
            return;
        m_jobs.start([this, driver = m_driver.get(), &job, &done] {
            execute(*driver, job);
            done.set_value();
        });
    }
    done.get_future().wait();
}

void DeviceWorker::stop()
{
    {
        // Jobs posted from now on are dropped.
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    // The jobs already posted run first; then the last reference to the driver goes: its thread ends after
    // releasing the driver object on it.
    m_jobs.waitForDone();
    std::shared_ptr<ThreadedDriver> last;
    {
        const std::lock_guard lock(m_mutex);
        last = std::move(m_driver);
    }
}
