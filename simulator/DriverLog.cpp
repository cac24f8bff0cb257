#include "DriverLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

bool DriverLog::setFile(Kind kind, const QString &path)
{
    const QString resolved = resolvePath(path);
    if (resolved.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(resolved).absolutePath());
    QFile f(resolved);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray text =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + line + u'\n')
            .toUtf8();
    f.write(text);
    const qint64 size = f.size();
    f.close();
    if (size <= m_maxSize)
        return;
    // Cut the oldest part: at least the truncation size, and enough to get under the limit.
    const qint64 cut = qMin(size, qMax(m_cutSize, size - m_maxSize));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    in.seek(cut);
    QByteArray rest = in.readAll();
    in.close();
    const qsizetype nl = rest.indexOf('\n');
    if (nl >= 0 && cut > 0)
        rest.remove(0, nl + 1); // start at a whole line
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(rest);
}
