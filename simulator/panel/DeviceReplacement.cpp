#include "DeviceReplacement.h"

#include "DeviceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace DeviceReplacement {

namespace {

QString lockPath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("device.lock"));
}

} // namespace

QString holder(const QString &dataDirectory)
{
    // Looked at without taking it: a lock left by a program that ended uncleanly must stay for the device
    // to see (it checks its database then). A program holding the device holds the file's lock.
    const QString path = lockPath(dataDirectory);
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held)
        return QString();
#else
    if (!QFileInfo::exists(path))
        return QString();
#endif
    const QLockFile lock(path);
    qint64 pid = 0;
    QString host, program;
    if (!lock.getLockInfo(&pid, &host, &program))
        return QStringLiteral("другая программа");
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return QStringLiteral("PID %1 на %2").arg(pid).arg(host);
    return program.isEmpty() ? QStringLiteral("PID %1").arg(pid)
                             : QStringLiteral("PID %1, %2").arg(pid).arg(program);
}

QString backupPath(const QString &dataDirectory, const QDateTime &when)
{
    const QString base =
        QDir::cleanPath(dataDirectory) + u'-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = base;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + u'-' + QString::number(n);
    return path;
}

Result replace(const QString &dataDirectory, const QDateTime &when)
{
    Result result;
    const QString directory = QDir::cleanPath(dataDirectory);
    if (!QFileInfo(directory).isDir() || QFileInfo(directory).isSymLink()) {
        result.error = QStringLiteral("каталога устройства %1 нет").arg(directory);
        return result;
    }
    // Held while the folder moves, so no program initialises the device meanwhile.
    bool uncleanEnd = false;
    DeviceLock lock;
    switch (lock.lock(lockPath(directory), &uncleanEnd)) {
    case DeviceLock::Locked:
        break;
    case DeviceLock::Busy: {
        const QString who = holder(directory);
        result.error = QStringLiteral("устройство занято (%1): выполните DeinitDevice или закройте программу")
                           .arg(who.isEmpty() ? QStringLiteral("другая программа") : who);
        return result;
    }
    case DeviceLock::Failed:
        result.error = QStringLiteral("не удается создать файл блокировки %1: %2")
                           .arg(lockPath(directory), lock.errorString());
        return result;
    }
    // The whole folder becomes the backup in one step: interrupted at any moment, the device is either
    // the old one whole or a new one, never a part of each. A lock left by an unclean end stays in the
    // backup, so whoever opens it checks its database.
    const QString backup = backupPath(directory, when);
    if (::rename(QFile::encodeName(directory).constData(), QFile::encodeName(backup).constData()) != 0) {
        result.error = QStringLiteral("не удается переименовать %1 в %2: %3")
                           .arg(directory, backup, QString::fromLocal8Bit(std::strerror(errno)));
        lock.unlock(uncleanEnd);
        return result;
    }
    lock.moved(QDir(backup).filePath(QStringLiteral("device.lock")));
    lock.unlock(uncleanEnd);
    // The new device's folder, empty and owner-only; InitDevice makes it too when it is missing.
    QDir().mkdir(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    result.ok = true;
    result.backup = backup;
    return result;
}

} // namespace DeviceReplacement
