#include "DriverLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "PrivateFiles.h"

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

QByteArray timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8();
}

bool isHeader(const QByteArray &line)
{
    static const QRegularExpression header(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} ") +
        QRegularExpression::escape(DriverLog::headerMark()) + QStringLiteral("\n$"));
    return header.match(QString::fromUtf8(line)).hasMatch();
}

} // namespace

bool DriverLog::openLog(QFile &f, QByteArray *header)
{
    header->clear();
    const QFileInfo info(f.fileName());
    if (info.exists() && !info.isFile()) {
        m_error = QStringLiteral("не обычный файл: в него лог не пишется");
        return false;
    }
    if (!PrivateFiles::open(f, QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_error = f.errorString();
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
    const QString folder = QFileInfo(resolved).absolutePath();
    if (!PrivateFiles::makeFolder(folder)) {
        m_error = QStringLiteral("не удается создать папку %1").arg(folder);
        return false;
    }
    QFile f(resolved);
    QByteArray header;
    if (!openLog(f, &header))
        return false;
    f.close();
    (kind == LowLevel ? m_llPath : m_hlPath) = resolved;
    return true;
}

void DriverLog::write(Kind kind, const QString &line)
{
    if (!m_enabled)
        return;
    const QString &path = kind == LowLevel ? m_llPath : m_hlPath;
    if (path.isEmpty())
        return;
    QFile f(path);
    QByteArray header;
    if (!openLog(f, &header))
        return; // replaced by something that is not a log since it was set: left alone
    QByteArray text;
    if (header.isEmpty()) {
        header = timestamp() + headerMark().toUtf8() + '\n';
        text = header;
    }
    text += timestamp() + line.toUtf8() + '\n';
    if (!f.seek(f.size()) || f.write(text) != text.size())
        return;
    const qint64 size = f.size();
    if (size <= m_maxSize)
        return;
    // Cut the oldest lines after the header: at least the truncation size, and enough to get under the
    // limit, ending at a line boundary.
    const qint64 bodyStart = header.size();
    const qint64 cut = qMin(size - bodyStart, qMax(m_cutSize, size - m_maxSize));
    if (!f.seek(bodyStart + cut - 1))
        return;
    QByteArray rest = f.readAll();
    const qsizetype nl = rest.indexOf('\n');
    rest.remove(0, nl >= 0 ? nl + 1 : rest.size()); // start at a whole line
    if (f.resize(bodyStart) && f.seek(bodyStart))
        f.write(rest);
}
