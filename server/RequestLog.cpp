#include "RequestLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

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

QString line(const QString &peer, const QString &client, const QByteArray &method, const QString &path,
             int status, double milliseconds, bool replayed)
{
    return u"%1 %2 %3 %4 %5 %6 %7 ms%8"_s
        .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), peer,
             client.isEmpty() ? u"-"_s : client, QString::fromLatin1(method.left(16)), maskedPath(path))
        .arg(status)
        .arg(milliseconds, 0, 'f', 1)
        .arg(replayed ? u" replayed"_s : QString());
}

void write(const QString &text)
{
    QTextStream err(stderr);
    err << text << '\n';
    err.flush();
}

} // namespace RequestLog
