#include "DeviceWorker.h"

#include "Driver.h"

#include <QTextStream>
#include <exception>
#include <future>

DeviceWorker::DeviceWorker(Factory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory))
{
    m_thread.setObjectName(QStringLiteral("driver"));
}

DeviceWorker::~DeviceWorker()
{
    stop();
}

bool DeviceWorker::start(QString *error)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    std::promise<QString> created;
    QMetaObject::invokeMethod(m_context, [this, &created] {
        try {
            m_driver = m_factory();
            created.set_value(m_driver ? QString() : QStringLiteral("the driver was not created"));
        } catch (const DriverError &e) {
            created.set_value(e.description());
        }
    });
    *error = created.get_future().get();
    if (!error->isEmpty()) {
        stop();
        return false;
    }
    return true;
}

void DeviceWorker::execute(const Job &job)
{
    try {
        job(*m_driver);
    } catch (const std::exception &e) {
        QTextStream(stderr) << "tarvik-server: a request failed on the driver's thread: " << e.what() << '\n';
    }
}

void DeviceWorker::post(Job job)
{
    const std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, [this, job = std::move(job)] { execute(job); });
}

void DeviceWorker::run(const Job &job)
{
    std::promise<void> done;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_context)
            return;
        QMetaObject::invokeMethod(m_context, [this, &job, &done] {
            execute(job);
            done.set_value();
        });
    }
    done.get_future().wait();
}

void DeviceWorker::stop()
{
    if (!m_thread.isRunning())
        return;
    {
        // Queued after every job: the driver is released on the thread that made its calls. Jobs posted
        // after this one are dropped.
        const std::lock_guard lock(m_mutex);
        QMetaObject::invokeMethod(m_context, [this] {
            m_driver.reset();
            m_thread.quit();
        });
        m_context = nullptr; // deleted on its thread when the thread ends
    }
    m_thread.wait();
}
