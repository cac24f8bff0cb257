#include "PaperTape.h"

#include "PrivateFiles.h"

#include <QFile>

qint64 PaperTape::write(qint64 length)
{
    m_error.clear();
    if (m_path.isEmpty()) {
        m_pending.clear();
        return length;
    }
    QByteArray out;
    for (const QString &line : std::as_const(m_pending)) {
        out += line.toUtf8();
        out += '\n';
    }
    // Unbuffered, so a full disk shows in the write itself and not only when the file is closed.
    QFile f(m_path);
    if (!PrivateFiles::open(f, QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_error = f.errorString();
        return -1;
    }
    qint64 start = f.size();
    if (length >= 0 && start > length) {
        if (!f.resize(length)) {
            m_error = f.errorString();
            return -1;
        }
        start = length;
    }
    if (!out.isEmpty()) {
        const bool written = (f.isSequential() || f.seek(start)) && f.write(out) == out.size() && f.flush();
        if (!written) {
            m_error = f.errorString().isEmpty() ? QStringLiteral("write error") : f.errorString();
            if (!f.isSequential())
                f.resize(start);
            return -1;
        }
    }
    const qint64 end = f.isSequential() ? start + out.size() : f.size();
    f.close();
    if (f.error() != QFileDevice::NoError) {
        m_error = f.errorString();
        return -1;
    }
    m_pending.clear();
    return end;
}

bool PaperTape::cutBack(qint64 length)
{
    if (m_path.isEmpty() || length < 0)
        return true;
    QFile f(m_path);
    if (f.size() <= length)
        return true;
    return f.resize(length);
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

QStringList PaperTape::wrapped(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        if (line.size() <= Width) {
            out << line;
            continue;
        }
        for (qsizetype at = 0; at < line.size(); at += Width)
            out << line.mid(at, Width);
    }
    return out;
}
