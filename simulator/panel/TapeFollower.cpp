/*
 * Follows a tape file as it grows and hands out only whole lines. Every look goes through poll,
 * whether the watcher, the one-second timer or a zero-delay shot from schedule fires it. poll
 * compares the file's identity and size with the last look, starts over through reset when the
 * file was replaced or cut, and otherwise reads one piece from the first unread byte. Bytes after
 * the last line break wait in m_partial, so m_offset always sits just after a line break. setFile
 * is the entry point, and nothing is read before the next event.
 */
#include "TapeFollower.h"

#include "PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Which file a path names now, so a replaced file is told from a grown one.
QByteArray identity(const QString &path)
{
#ifdef Q_OS_UNIX
    // On Unix the device and inode name the file, so a file renamed over the path gets a new key
    // even when it is larger. An empty key means the path names no file.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
#else
    const QFileInfo info(path);
    // Elsewhere the birth time serves as the key, and a missing file again gives an empty one.
    return info.exists() ? QByteArray::number(info.birthTime().toMSecsSinceEpoch()) : QByteArray();
#endif
}

} // namespace

TapeFollower::TapeFollower(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_timer(new QTimer(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TapeFollower::poll);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TapeFollower::poll);
    connect(m_timer, &QTimer::timeout, this, &TapeFollower::poll);
    m_timer->start(1000);
}

TapeFollower::~TapeFollower() = default;

void TapeFollower::setFile(const QString &path)
{
    m_path = path;
    reset();
    // Set after reset has cleared it, so caughtUp stays false until the first poll has looked.
    m_more = !path.isEmpty(); // nothing read yet
    emit restarted();
    schedule();
}

void TapeFollower::schedule()
{
    // At most one queued poll at a time. The flag is cleared before poll runs, so poll can queue
    // the next piece itself.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        poll();
    });
}

void TapeFollower::reset()
{
    m_file.reset();
    m_offset = 0;
    m_seenSize = -1;
    m_more = false;
    m_partial.clear();
    m_identity.clear();
    rewatch();
}

void TapeFollower::rewatch()
{
    // Everything watched is removed first, so repeated calls do not pile up paths. The folder is
    // watched so that a file appearing or renamed into place is noticed, and the file only when it
    // exists.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (m_path.isEmpty())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    if (QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

void TapeFollower::poll()
{
    if (m_path.isEmpty())
        return;
    const QByteArray now = identity(m_path);
    const qint64 size = QFileInfo(m_path).size();
    // The identity test covers a file going away or appearing. The size test catches a cut: with
    // 100 bytes passed out as lines, 20 in m_partial and a size of 90, everything is read again
    // from byte 0.
    if (now != m_identity || (m_file && size < m_offset + m_partial.size())) {
        // Another file (or none) under the name, or the same file cut: start again.
        const bool hadLines = m_offset > 0 || !m_partial.isEmpty();
        reset();
        m_identity = now;
        if (hadLines)
            emit restarted();
        emit changed();
    } else if (size != m_seenSize) {
        emit changed();
    }
    m_seenSize = size;
    if (now.isEmpty()) {
        m_more = false;
        return;
    }
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        const int fd = PrivateFiles::openDescriptor(m_path, O_RDONLY, nullptr);
        // A failed open leaves no file and m_more false, so caughtUp is true and readAll's loop
        // ends.
        if (fd < 0 || !m_file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            m_file.reset();
            m_more = false;
            return;
        }
        // The file may have appeared only now, so it is watched from here on.
        rewatch();
    }
    const qint64 at = m_offset + m_partial.size();
    if (!m_file->seek(at))
        return;
    const QByteArray data = m_file->read(m_piece);
    // Compared with the size at this read: with a 1 MiB piece, a 3 MiB file takes three polls.
    m_more = at + data.size() < m_file->size();
    if (m_more)
        schedule(); // the rest in the next pieces, between the window's events
    if (data.isEmpty())
        return;
    m_partial += data;
    const qsizetype end = m_partial.lastIndexOf('\n');
    if (end < 0)
        return;
    QStringList lines;
    QList<qint64> ends;
    qsizetype from = 0;
    while (from <= end) {
        const qsizetype nl = m_partial.indexOf('\n', from);
        lines << QString::fromUtf8(m_partial.constData() + from, nl - from);
        // Ends are absolute file offsets: with m_offset 100 and m_partial "ab\ncd\ne", the lines
        // are "ab" and "cd", the ends are 103 and 106, m_offset becomes 106 and "e" stays.
        ends << m_offset + nl + 1;
        from = nl + 1;
    }
    m_offset += end + 1;
    m_partial.remove(0, end + 1);
    emit linesAdded(lines, ends);
}
