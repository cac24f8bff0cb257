#include "DeviceLock.h"

#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The program's name as QLockFile records it: it takes a lock whose program name is not the running
// process's name for one left by a program that is gone.
QString programName()
{
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty())
        return name;
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

} // namespace

DeviceLock::~DeviceLock()
{
    unlock();
}

#ifdef Q_OS_UNIX

bool DeviceLock::isLocked() const
{
    return m_fd >= 0;
}

DeviceLock::Result DeviceLock::lock(const QString &path, bool *uncleanEnd)
{
    unlock();
    const QByteArray name = QFile::encodeName(path);
    // A holder removes the file before it lets go of the lock: a file locked after it was removed is not
    // the device's lock any more, so look again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool existed = false;
        m_error.clear();
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            // A link or a special file planted at the lock's place is refused, not written through.
            fd = PrivateFiles::openDescriptor(path, O_RDWR, &m_error);
        }
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed between the two opens
            if (m_error.isEmpty())
                m_error = PrivateFiles::systemError(errno);
            return Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            m_error = PrivateFiles::systemError(errno);
            ::close(fd);
            return busy ? Busy : Failed;
        }
        struct stat opened, named;
        if (::fstat(fd, &opened) != 0 || ::stat(name.constData(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const QByteArray info = QByteArray::number(qint64(::getpid())) + '\n' + programName().toUtf8() +
                                '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, info.constData(), size_t(info.size()), 0) != info.size()) {
            m_error = PrivateFiles::systemError(errno);
            ::close(fd);
            return Failed;
        }
        m_fd = fd;
        m_path = path;
        *uncleanEnd = existed;
        return Locked;
    }
    return Failed;
}

void DeviceLock::moved(const QString &path)
{
    if (m_fd >= 0)
        m_path = path;
}

void DeviceLock::unlock(bool keepFile)
{
    if (m_fd < 0)
        return;
    if (!keepFile)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

#else

bool DeviceLock::isLocked() const
{
    return m_lock != nullptr;
}

DeviceLock::Result DeviceLock::lock(const QString &path, bool *uncleanEnd)
{
    unlock();
    *uncleanEnd = QFileInfo::exists(path);
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_path = path;
        return Locked;
    }
    const bool busy = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    return busy ? Busy : Failed;
}

void DeviceLock::moved(const QString &path)
{
    m_path = path;
}

void DeviceLock::unlock(bool)
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_path.clear();
}

#endif
