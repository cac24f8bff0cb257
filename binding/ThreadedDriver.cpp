/*
 * Hands each driver call to the DriverThread as a job and returns its result, or rethrows its
 * failure, on the calling thread.
 */
#include "ThreadedDriver.h"

#include "DriverThread.h"

ThreadedDriver::ThreadedDriver(std::unique_ptr<DriverThread> thread) : m_thread(std::move(thread)) {}

ThreadedDriver::~ThreadedDriver()
{
    m_thread->finish();
}

QVariant ThreadedDriver::invoke(const QString &operation, QVariantList &args)
{
    // The timing is discarded here; the variable only gives invokeTimed somewhere to write it.
    qint64 nanoseconds = 0;
    return invokeTimed(operation, args, nanoseconds);
}

QVariant ThreadedDriver::invokeTimed(const QString &operation, QVariantList &args, qint64 &nanoseconds)
{
    QVariant result;
    DriverThread::Job job;
    job.work = [&](DriverThread &thread) {
        result = timed(nanoseconds, [&] { return thread.driver().dynamicCall(operation, args); });
    };
    m_thread->perform(job, operation);
    // A failure recorded in the job on the driver's thread is rethrown here, so the caller sees it
    // as its own exception.
    if (job.failure)
        std::rethrow_exception(job.failure);
    return result;
}
