/*
 * Opens and creates files so that anything other than a regular file at the path is refused with a
 * reason. openDescriptor() opens without following a link and without blocking, checks the
 * descriptor with fstat(), and only then restores blocking and truncates. open() turns a QIODevice
 * mode into those flags and hands the descriptor to a QFile. isPlanted() names what stands at the
 * path when an open fails, and makeFolder() creates missing parent folders owner-only.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// Names the kind of a non-regular file for the refusal message.
QString kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFLNK:
        return QStringLiteral("символическая ссылка");
    case S_IFIFO:
        return QStringLiteral("именованный канал");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("файл устройства");
    case S_IFDIR:
        return QStringLiteral("папка");
    case S_IFSOCK:
        return QStringLiteral("сокет");
    default:
        return QStringLiteral("файл особого типа");
    }
}

QString notRegular(mode_t mode)
{
    return QStringLiteral("это не обычный файл, а %1: такой файл не открывается").arg(kindOf(mode));
}

} // namespace

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Collects the missing folders from the deepest up to the root, then creates them from the top
// down. A mkdir that fails because the folder appeared in the meantime still counts as success
// when the folder is there.
bool makeFolder(const QString &path)
{
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo(folder).exists()) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &f : std::as_const(missing)) {
        if (!QDir().mkdir(f, FolderPermissions) && !QFileInfo(f).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

bool isPlanted(const QString &path, QString *error)
{
    struct stat st;
    // lstat() reports a link as a link rather than as what it points to. A missing path or a
    // regular file counts as not planted.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return false;
    if (error)
        *error = notRegular(st.st_mode);
    return true;
}

int openDescriptor(const QString &path, int flags, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const bool truncate = (flags & O_TRUNC) != 0;
    // Without waiting (a pipe would block the open) and without following a link; the truncation waits
    // until the file is known to be a regular one.
    const int fd =
        ::open(name.constData(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int why = errno;
        // With O_NOFOLLOW a link makes the open fail, so the reason names what is at the path when
        // something odd is there, and otherwise gives the system's error.
        if (error)
            *error = isPlanted(path, error) ? *error : systemError(why);
        // Restored because building the message may change errno.
        errno = why;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = notRegular(st.st_mode);
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Blocking is restored and truncation done only now, once the descriptor is known to be a
    // regular file.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        const int why = errno;
        if (error)
            *error = systemError(why);
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

bool open(QFile &file, QIODevice::OpenMode mode, QString *error)
{
    // Truncate and NewOnly become open flags here and are removed before QFile::open(), which
    // receives only the descriptor.
    int flags = 0;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags = O_WRONLY | O_CREAT;
    else
        flags = O_RDONLY;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    if (mode & QIODevice::NewOnly)
        flags |= O_EXCL;
    QString why;
    const int fd = openDescriptor(file.fileName(), flags, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return false;
    }
    if (!file.open(fd, mode & ~(QIODevice::Truncate | QIODevice::NewOnly), QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace PrivateFiles
