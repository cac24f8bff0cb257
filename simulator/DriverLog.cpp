#include "DriverLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "PrivateFiles.h"

struct DriverLog::Open
{
    QFile file;
    QString path;
    QByteArray encodedPath;
    QByteArray header; // the log's first line; empty while the file is empty
    qint64 end = 0;    // the file's size after the last line written here
    dev_t device = 0;
    ino_t inode = 0;

    enum State { Kept, WrittenByOthers, Replaced };
    // Whether the file at the log's name is still the one kept open, and whether anything but this log
    // wrote to it since its last line: one look at the name answers both.
    State state() const
    {
        struct stat st;
        if (::lstat(encodedPath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device ||
            st.st_ino != inode)
            return Replaced;
        return st.st_size == end ? Kept : WrittenByOthers;
    }
};

DriverLog::DriverLog() = default;
DriverLog::~DriverLog() = default;

void DriverLog::setEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        for (auto &k : m_kept)
            k.reset(); // a log switched off is not held open
}

QString DriverLog::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarvik/logs");
}

QString DriverLog::resolvePath(const QString &path)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return QString();
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (windowsPath.match(p).hasMatch() || p.contains(u'\\')) {
        const QString name = p.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
        if (name.isEmpty())
            return QString();
        return defaultDirectory() + u'/' + name;
    }
    if (QDir::isRelativePath(p))
        return defaultDirectory() + u'/' + p;
    return p;
}

namespace {

bool isHeader(const QByteArray &line)
{
    static const QRegularExpression header(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ") +
        QRegularExpression::escape(DriverLog::headerMark()) + QStringLiteral("\n$"));
    return header.match(QString::fromUtf8(line)).hasMatch();
}

} // namespace

// The local time to the millisecond; the date and time up to the second are formatted once a second.
QByteArray DriverLog::timestamp()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = QDateTime::fromMSecsSinceEpoch(second * 1000)
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
                      .toUtf8();
    }
    const int ms = int(now % 1000);
    const char millis[4] = {char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10), ' '};
    return m_stamp + QByteArray(millis, 4);
}

namespace {

// A control character (C0, DEL and C1, Unicode's Cc) or a line or paragraph separator.
bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

} // namespace

// One line a call: a line break or any other control character inside a text is written as an escape
// (\n, \r, \t, \xHH), so no argument can start a line of its own.
QString DriverLog::escaped(const QString &line)
{
    const QChar *first =
        std::find_if(line.cbegin(), line.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == line.cend())
        return line; // nearly every line: nothing to escape, nothing copied
    QString out;
    out.reserve(line.size() + 8);
    out.append(line.constData(), first - line.cbegin());
    for (auto it = first; it != line.cend(); ++it) {
        const QChar c = *it;
        if (!needsEscape(c.unicode())) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c.unicode() <= 0xff ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        }
    }
    return out;
}

bool DriverLog::openLog(QFile &f, QByteArray *header)
{
    header->clear();
    QString why;
    if (!PrivateFiles::open(f, QIODevice::ReadWrite | QIODevice::Unbuffered, &why)) {
        m_error = why;
        return false;
    }
    if (f.size() == 0)
        return true;
    const QByteArray start = f.read(256); // one read: the file is unbuffered
    const qsizetype end = start.indexOf('\n');
    const QByteArray first = end >= 0 ? start.left(end + 1) : QByteArray();
    if (!isHeader(first)) {
        f.close();
        m_error = QStringLiteral("файл не пуст и не является логом драйвера: он не изменяется");
        return false;
    }
    *header = first;
    return true;
}

bool DriverLog::setFile(Kind kind, const QString &path)
{
    m_error.clear();
    const QString resolved = resolvePath(path);
    if (resolved.isEmpty()) {
        m_error = QStringLiteral("не задано имя файла");
        return false;
    }
    // Only the driver's own log folder is made when missing; a folder the user names must be there.
    const QString folder = QFileInfo(resolved).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        const bool own = QDir::cleanPath(folder) == QDir::cleanPath(defaultDirectory());
        if (!own || !PrivateFiles::makeFolder(folder)) {
            m_error =
                own ? QStringLiteral("не удается создать папку %1").arg(folder)
                    : QStringLiteral("нет папки %1: лог пишется только в существующую папку").arg(folder);
            return false;
        }
    }
    QFile f(resolved);
    QByteArray header;
    if (!openLog(f, &header))
        return false;
    f.close();
    (kind == LowLevel ? m_llPath : m_hlPath) = resolved;
    return true;
}

DriverLog::Open *DriverLog::openKept(Kind kind, const QString &path)
{
    std::unique_ptr<Open> &k = m_kept[kind == LowLevel ? 0 : 1];
    if (k && k->path != path)
        k.reset();
    if (k) {
        const Open::State state = k->state();
        if (state == Open::Kept)
            return k.get();
        // Replaced, or written by someone else since this log's last line (another program logging
        // here, or the file rewritten in place): it is opened again and checked to be a log.
        k.reset();
    }
    auto fresh = std::make_unique<Open>();
    fresh->file.setFileName(path);
    if (!openLog(fresh->file, &fresh->header))
        return nullptr; // replaced by something that is not a log since it was set: left alone
    struct stat st;
    if (::fstat(fresh->file.handle(), &st) != 0)
        return nullptr;
    fresh->path = path;
    fresh->encodedPath = QFile::encodeName(path);
    fresh->device = st.st_dev;
    fresh->inode = st.st_ino;
    fresh->end = st.st_size;
    k = std::move(fresh);
    return k.get();
}

void DriverLog::write(Kind kind, const QString &line)
{
    write(kind, {&line, 1});
}

void DriverLog::write(Kind kind, std::initializer_list<QString> lines)
{
    write(kind, {lines.begin(), lines.size()});
}

void DriverLog::write(Kind kind, std::span<const QString> lines)
{
    if (!m_enabled || lines.empty())
        return;
    const QString &path = kind == LowLevel ? m_llPath : m_hlPath;
    if (path.isEmpty())
        return;
    Open *log = openKept(kind, path);
    if (!log)
        return;
    QByteArray text;
    if (log->header.isEmpty()) {
        log->header = timestamp() + headerMark().toUtf8() + '\n';
        text = log->header;
    }
    const QByteArray stamp = timestamp();
    for (const QString &line : lines)
        text += stamp + escaped(line).toUtf8() + '\n';
    // The lines go in one write at the log's end, as one piece.
    if (::pwrite(log->file.handle(), text.constData(), size_t(text.size()), log->end) != text.size()) {
        m_kept[kind == LowLevel ? 0 : 1].reset(); // tried afresh at the next line
        return;
    }
    log->end += text.size();
    if (log->end > m_maxSize) {
        cut(log->file, path, log->header);
        m_kept[kind == LowLevel ? 0 : 1].reset(); // the cut log is a new file at the name
    }
}

// Cuts the oldest lines after the header: at least the truncation size, and enough to get under the
// limit, ending at a line boundary. The kept part goes to a new file beside the log that is renamed over
// it, so a program killed meanwhile leaves the whole log or the cut one, never a part of either.
void DriverLog::cut(QFile &f, const QString &path, const QByteArray &header)
{
    const qint64 size = f.size();
    const qint64 bodyStart = header.size();
    const qint64 cut = qMin(size - bodyStart, qMax(m_cutSize, size - m_maxSize));
    if (!f.seek(bodyStart + cut - 1))
        return;
    QByteArray rest = f.readAll();
    const qsizetype nl = rest.indexOf('\n');
    rest.remove(0, nl >= 0 ? nl + 1 : rest.size()); // start at a whole line
    const QString temporary = path + QStringLiteral(".cut");
    QFile::remove(temporary); // one left by a program killed in the middle of a cut
    QFile kept(temporary);
    QString why;
    if (!PrivateFiles::open(kept, QIODevice::WriteOnly | QIODevice::NewOnly, &why))
        return;
    const QByteArray text = header + rest;
    const bool written = kept.write(text) == text.size() && kept.flush();
    kept.close();
    if (!written ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(temporary);
}
