#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The lock a program holds on the device between InitDevice and DeinitDevice: device.lock in the data
// directory, locked with the system's file lock (released by the system when the program ends however it
// ends) and holding the program's PID, name and host as QLockFile writes them, so tools read it alike.
// The file is removed when the device is let go; one found at locking time tells of an unclean end.
// Taking it costs no disk sync.
class DeviceLock
{
public:
    enum Result { Locked, Busy, Failed };

    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // *uncleanEnd: the file was there already (its last holder did not let the device go). A link or
    // anything but a regular file at the path fails (errorString() says why).
    Result lock(const QString &path, bool *uncleanEnd);
    // Lets the device go, removing the file unless asked to keep it.
    void unlock(bool keepFile = false);
    // The locked file now has this path (its folder was renamed): unlock() removes it there.
    void moved(const QString &path);
    bool isLocked() const;
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};
