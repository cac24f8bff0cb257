/*
 * Tells whether one file has changed since the last look. On Linux an inotify watch on the file's
 * folder collects events, which changed() reads without blocking and filters by the file's name.
 * When there is no watch, or on other systems, the file's status is compared with the one
 * remembered from the last call. watch() must come before changed(). stopWatch() drains pending
 * events so they are not taken for the next watch's.
 */
#include "RegistryWatch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtGlobal>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

RegistryWatch::~RegistryWatch()
{
#ifdef Q_OS_LINUX
    // Only the descriptor needs closing; its watches go with it.
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

// Drops the watch but keeps the inotify descriptor: closing one waits for the kernel (milliseconds), and
// InitDevice watches again every time.
void RegistryWatch::stopWatch()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0 && m_wd >= 0)
        inotify_rm_watch(m_fd, m_wd);
    if (m_fd >= 0) {
        alignas(inotify_event) char buffer[4096];
        // Empties the event queue. The descriptor is non-blocking, so the loop ends as soon as the
        // queue is empty.
        while (::read(m_fd, buffer, sizeof(buffer)) > 0) {
        }
    }
#endif
    m_wd = -1;
}

void RegistryWatch::watch(const QString &file)
{
    stopWatch();
    m_file = file.toLocal8Bit();
    const QFileInfo info(file);
    m_folder = info.absolutePath().toLocal8Bit();
    m_name = info.fileName().toLocal8Bit();
    m_status.clear();
    if (m_file.isEmpty())
        return;
    if (!addWatch())
        statusChanged(); // remember the status to compare with
}

// Watches the folder rather than the file, so the file's creation, replacement by rename and
// deletion are seen too. It fails while the folder does not exist.
bool RegistryWatch::addWatch()
{
#ifdef Q_OS_LINUX
    if (m_fd < 0)
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_wd = inotify_add_watch(m_fd, m_folder.constData(),
                             IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    return m_wd >= 0;
#else
    return false;
#endif
}

// Compares a status with the one kept from the last call: inode, size and the modification and
// change times, or errno when stat() fails. The first call after watch() always reports a change,
// because the kept status was cleared.
bool RegistryWatch::statusChanged()
{
    QByteArray status;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(m_file.constData(), &st) == 0) {
#ifdef Q_OS_LINUX
        const qint64 fields[] = {qint64(st.st_ino),         qint64(st.st_size),
                                 qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
                                 qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)};
#else
        const qint64 fields[] = {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtime),
                                 qint64(st.st_ctime)};
#endif
        // The numbers' raw bytes, compared only within this process.
        status = QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
    } else {
        status = QByteArray::number(errno);
    }
#else
    const QFileInfo info(QString::fromLocal8Bit(m_file));
    status = info.exists() ? QByteArray::number(info.size()) + ':' +
                                 QByteArray::number(info.lastModified().toMSecsSinceEpoch())
                           : QByteArray("-");
#endif
    if (status == m_status)
        return false;
    m_status = status;
    return true;
}

bool RegistryWatch::changed()
{
    if (m_file.isEmpty())
        return false;
#ifdef Q_OS_LINUX
    if (m_wd < 0) {
        // The folder did not exist: watch it once it does, and count that as a change.
        if (addWatch())
            return true;
        return statusChanged();
    }
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    // Reads until the non-blocking descriptor has nothing more to give.
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->wd != m_wd && !(event->mask & IN_Q_OVERFLOW)) {
                // left from a watch dropped before
            } else if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) {
                changed = true; // the folder went away or events were lost
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                    m_wd = -1;
            } else if (event->len > 0 && m_name == QByteArray(event->name)) {
                changed = true;
            }
            // Events vary in length: a header, then `len` bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event)) + event->len;
        }
    }
    // Watching again can fail if the folder is still gone; the status is then remembered so the
    // next poll compares against the present state.
    if (m_wd < 0 && !addWatch())
        statusChanged();
    return changed;
#else
    return statusChanged();
#endif
}
