#include "PaperTape.h"

#include <QFile>

bool PaperTape::flush()
{
    if (m_pending.isEmpty())
        return true;
    if (m_path.isEmpty()) {
        m_pending.clear();
        return true;
    }
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_pending.clear();
        return false;
    }
    QByteArray out;
    for (const QString &line : std::as_const(m_pending)) {
        out += line.toUtf8();
        out += '\n';
    }
    m_pending.clear();
    return f.write(out) == out.size();
}

QString PaperTape::printable(const QString &line)
{
    QString out = line;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool reorders = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            c = QChar(Substitute);
            break;
        default:
            if (reorders)
                c = QChar(Substitute);
            break;
        }
    }
    return out;
}

QString PaperTape::twoColumns(const QString &left, const QString &right)
{
    const qsizetype gap = Width - left.size() - right.size();
    if (gap >= 1)
        return left + QString(gap, u' ') + right;
    return left.left(qMax<qsizetype>(0, Width - right.size() - 1)) + u' ' + right;
}

QString PaperTape::centred(const QString &text)
{
    if (text.size() >= Width)
        return text;
    return QString((Width - text.size()) / 2, u' ') + text;
}

QString PaperTape::money(qint64 kopecks)
{
    const bool negative = kopecks < 0;
    const qint64 a = negative ? -kopecks : kopecks;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.' +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}
