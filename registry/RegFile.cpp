/*
 * Reads and replaces the file behind one registry root through POSIX calls, judging the file's
 * kind before it is opened. read records the resolved target, the mode bits and the owner of the
 * regular file it read, and write uses them to replace that same file, so a write belongs to the
 * read before it. lock makes the missing folders and takes a QLockFile beside the path, held in
 * m_lock until unlock or destruction. write does not take the lock itself.
 */
#include "RegFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a save waits for another program's save to finish.
constexpr int kLockWaitMs = 20000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return QStringLiteral("именованный канал");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("устройство");
    case S_IFDIR:
        return QStringLiteral("папка");
    case S_IFSOCK:
        return QStringLiteral("сокет");
    default:
        return QStringLiteral("файл особого типа");
    }
}

QString notRegular(const QString &what)
{
    return QStringLiteral("это не обычный файл (%1); такой файл не читается и не записывается").arg(what);
}

QString resolvedLink(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real) {
        return QString();
    }
    const QString out = QFile::decodeName(real);
    std::free(real);
    return out;
}

} // namespace

RegFile::RegFile(const QString &path) : m_path(path) {}

RegFile::~RegFile() = default;

// Clears data and m_target first, so after Missing or Failed a write creates the file at m_path
// with mode 0600.
RegFile::State RegFile::read(QByteArray &data, QString &reason)
{
    data.clear();
    m_target.clear();
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        // ENOTDIR means a component of the path is a file: that counts as no file, not as an
        // error.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Missing;
        }
        reason = systemError(errno);
        return Failed;
    }
    if (S_ISLNK(st.st_mode)) {
        // The link's target text only feeds the messages; stat follows the link to judge what it
        // points at.
        const QString target = QFile::symLinkTarget(m_path);
        if (::stat(path.constData(), &st) != 0) {
            reason = errno == ENOENT
                         ? notRegular(QStringLiteral("ссылка на несуществующий файл «%1»").arg(target))
                         : systemError(errno);
            return Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = notRegular(QStringLiteral("ссылка на «%1», а это %2").arg(target, kindOf(st.st_mode)));
            return Failed;
        }
    } else if (!S_ISREG(st.st_mode)) {
        reason = notRegular(kindOf(st.st_mode));
        return Failed;
    }

    // Opened without waiting, and checked again once open: what was read is what was looked at.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = systemError(errno);
        return Failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = notRegular(kindOf(st.st_mode));
        return Failed;
    }
    QFile file;
    // AutoCloseHandle hands fd to QFile, so once this open succeeds only the QFile closes it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reason = file.errorString();
        return Failed;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        data.clear();
        return Failed;
    }
    // realpath resolves every link in the path, so write replaces the regular file itself and
    // leaves the links in place. When realpath fails, errno supplies the reason.
    m_target = resolvedLink(path);
    if (m_target.isEmpty()) {
        reason = systemError(errno);
        data.clear();
        return Failed;
    }
    // Keeps the permission, set-id and sticky bits; write later strips the group's and others'
    // bits from them.
    m_mode = st.st_mode & 07777;
    m_owner = st.st_uid;
    m_group = st.st_gid;
    return Read;
}

bool RegFile::makeFolder(QString &reason) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    QStringList missing;
    // Walks upwards to the first existing ancestor, collecting the missing folders outermost
    // first; the root check ends the walk even if the root itself is absent.
    for (QString dir = folder; !QFileInfo(dir).exists(); dir = QFileInfo(dir).absolutePath()) {
        missing.prepend(dir);
        if (QDir(dir).isRoot()) {
            break;
        }
    }
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(dir);
        // A folder that appeared in the meantime counts as made. chmod then sets 0700 regardless
        // of the umask, also on such a folder.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            reason = QStringLiteral("не удается создать папку %1").arg(folder);
            return false;
        }
        ::chmod(name.constData(), 0700);
    }
    // Catches a path component that exists but is not a folder, which the walk above stops at
    // without collecting it.
    if (!QFileInfo(folder).isDir()) {
        reason = QStringLiteral("не удается создать папку %1").arg(folder);
        return false;
    }
    return true;
}

bool RegFile::lock(QString &reason)
{
    if (!makeFolder(reason)) {
        return false;
    }
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // Waits up to kLockWaitMs (20 seconds) for another holder to release the lock.
    if (m_lock->tryLock(kLockWaitMs)) {
        return true;
    }
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        reason = QStringLiteral("файл занят другой программой");
        break;
    case QLockFile::PermissionError:
        reason = QStringLiteral("нет прав на создание файла блокировки %1").arg(m_lock->fileName());
        break;
    default:
        reason = QStringLiteral("не удается создать файл блокировки %1").arg(m_lock->fileName());
        break;
    }
    // Dropped on failure, so m_lock is non-null only while the lock is held.
    m_lock.reset();
    return false;
}

void RegFile::unlock()
{
    m_lock.reset();
}

bool RegFile::write(const QByteArray &data, QString &reason)
{
    // A non-empty m_target means the last read found a file: the save goes to its resolved path
    // and keeps its owner and its remaining mode bits.
    const bool exists = !m_target.isEmpty();
    QSaveFile file(exists ? m_target : m_path);
    // Without the fallback, QSaveFile fails instead of writing in place when it cannot make its
    // temporary file beside the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    // The file may hold the device password: its owner alone reads it.
    const int fd = file.handle();
    // Only root can give the new file another owner; any other user's new file stays owned by that
    // user.
    if (exists && ::geteuid() == 0 && ::fchown(fd, m_owner, m_group) != 0) {
        reason = systemError(errno);
        file.cancelWriting();
        return false;
    }
    // For example, a file read with mode 0644 is written with 0600, and one read with 0400 keeps
    // 0400.
    if (::fchmod(fd, exists ? (m_mode & 0600) : 0600) != 0) {
        reason = systemError(errno);
        file.cancelWriting();
        return false;
    }
    // The device buffers: a write that fails on the disk (full, over quota) shows only when flushed, and
    // one that went through in part leaves the file's own error empty: the system's reason then.
    errno = 0;
    if (file.write(data) != data.size() || !file.flush()) {
        reason = errno != 0 ? systemError(errno) : file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit renames the temporary file over the target, so a reader sees either the old content
    // or the whole new one.
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}
