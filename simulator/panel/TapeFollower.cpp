#include "TapeFollower.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Which file a path names now, so a replaced file is told from a grown one.
QByteArray identity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
#else
    const QFileInfo info(path);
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
    emit restarted();
    poll();
}

void TapeFollower::reset()
{
    m_file.reset();
    m_offset = 0;
    m_partial.clear();
    m_identity.clear();
    rewatch();
}

void TapeFollower::rewatch()
{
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
    if (now != m_identity || (m_file && QFileInfo(m_path).size() < m_offset)) {
        // Another file (or none) under the name, or the same file cut: start again.
        const bool hadLines = m_offset > 0;
        reset();
        m_identity = now;
        if (hadLines)
            emit restarted();
    }
    if (now.isEmpty())
        return;
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_file.reset();
            return;
        }
        rewatch();
    }
    if (!m_file->seek(m_offset))
        return;
    const QByteArray data = m_file->readAll();
    if (data.isEmpty())
        return;
    m_offset += data.size();
    m_partial += data;
    const qsizetype end = m_partial.lastIndexOf('\n');
    if (end < 0)
        return;
    QStringList lines = QString::fromUtf8(m_partial.constData(), end).split(u'\n');
    m_partial.remove(0, end + 1);
    emit linesAdded(lines);
}
