#include "DeviceReplacement.h"

#include "DeviceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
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
    // Read without taking it: a lock left by a program that ended uncleanly must stay for the device to
    // see (it checks its database then).
    if (!QFileInfo::exists(lockPath(dataDirectory)))
        return QString();
    const QLockFile lock(lockPath(dataDirectory));
    qint64 pid = 0;
    QString host, program;
    if (!lock.getLockInfo(&pid, &host, &program))
        return QString();
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return QStringLiteral("PID %1 на %2").arg(pid).arg(host);
#ifdef Q_OS_UNIX
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return QString();
#endif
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
    if (!QFileInfo(directory).isDir()) {
        result.error = QStringLiteral("каталога устройства %1 нет").arg(directory);
        return result;
    }
    // Held while the files move, so no program initialises the device meanwhile. The directory itself
    // stays (with its permissions); what it holds moves to the backup.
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
        result.error = QStringLiteral("не удается создать файл блокировки в %1").arg(directory);
        return result;
    }
    const QString backup = backupPath(directory, when);
    if (!QDir().mkpath(backup)) {
        result.error = QStringLiteral("не удается создать каталог %1").arg(backup);
        return result;
    }
    QFile::setPermissions(backup, QFile::permissions(directory));
    const QDir from(directory), to(backup);
    QStringList moved;
    for (const QString &name :
         from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name == QStringLiteral("device.lock"))
            continue;
        if (!QDir().rename(from.filePath(name), to.filePath(name))) {
            result.error = QStringLiteral("не удается перенести %1 в %2").arg(from.filePath(name), backup);
            for (const QString &back : std::as_const(moved)) // the device stays as it was
                QDir().rename(to.filePath(back), from.filePath(back));
            QDir().rmdir(backup);
            return result;
        }
        moved << name;
    }
    if (uncleanEnd) {
        // The device ended uncleanly: an empty lock file keeps that known to whoever opens the backup.
        QFile marker(to.filePath(QStringLiteral("device.lock")));
        if (marker.open(QIODevice::WriteOnly))
            marker.close();
    }
    result.ok = true;
    result.backup = backup;
    return result;
}

} // namespace DeviceReplacement
