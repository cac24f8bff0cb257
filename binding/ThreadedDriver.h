#pragma once

#include "Driver.h"

#include <memory>

class DriverThread;

// The driver as its callers hold it when the driver object lives on a DriverThread: every dynamicCall()
// is handed to that thread and answered on the calling thread (see DriverThread.h). Made by
// DriverThread::start().
class ThreadedDriver : public Driver
{
public:
    explicit ThreadedDriver(std::unique_ptr<DriverThread> thread);
    // Ends the thread after the calls handed to it; the driver object is released there.
    ~ThreadedDriver() override;

    DriverThread &thread() const { return *m_thread; }

protected:
    QVariant invoke(const QString &operation, QVariantList &args) override;
    QVariant invokeTimed(const QString &operation, QVariantList &args, qint64 &nanoseconds) override;

private:
    std::unique_ptr<DriverThread> m_thread;
};
