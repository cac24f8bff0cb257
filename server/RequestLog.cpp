#include "RequestLog.h"

#include <QRegularExpression>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace RequestLog {

QString maskedPath(const QString &path)
{
    static const QRegularExpression card(u"\\d{12,19}"_s);
    QString out;
    qsizetype last = 0;
    auto it = card.globalMatch(path);
    while (it.hasNext()) {
        const auto m = it.next();
        out += path.mid(last, m.capturedStart() - last);
        out += u"****"_s + m.captured().right(4);
        last = m.capturedEnd();
    }
    out += path.mid(last);
    // Control characters never reach the log as they are.
    for (QChar &c : out)
        if (!c.isPrint())
            c = u'?';
    return out.left(300);
}

namespace {

// The local time with milliseconds, as ISO 8601. localtime_r does not look at the time zone file again for
// every line as QDateTime's local time does.
QString now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char text[40];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    snprintf(text + n, sizeof text - n, ".%03ld", ts.tv_nsec / 1000000);
    return QString::fromLatin1(text);
}

} // namespace

QString line(const QString &peer, const QString &client, const QByteArray &method, const QString &path,
             int status, double milliseconds, bool replayed)
{
    return u"%1 %2 %3 %4 %5 %6 %7 ms%8"_s
        .arg(now(), peer, client.isEmpty() ? u"-"_s : client, QString::fromLatin1(method.left(16)),
             maskedPath(path))
        .arg(status)
        .arg(milliseconds, 0, 'f', 1)
        .arg(replayed ? u" replayed"_s : QString());
}

void write(const QString &text)
{
    // One write a line, so lines from the server's threads are never mixed.
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace RequestLog
