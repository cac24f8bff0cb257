#include "PaperTape.h"

#include <QFile>

PaperTape::PaperTape() = default;

PaperTape::~PaperTape() = default;

void PaperTape::setFile(const QString &path)
{
    m_file.reset(); // opened at the next flush
    m_path = path;
}

bool PaperTape::flush()
{
    if (m_pending.isEmpty())
        return true;
    if (m_path.isEmpty()) {
        m_pending.clear();
        return true;
    }
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            m_file.reset();
            m_pending.clear();
            return false;
        }
    }
    QByteArray out;
    for (const QString &line : std::as_const(m_pending)) {
        out += line.toUtf8();
        out += '\n';
    }
    m_pending.clear();
    if (m_file->write(out) != out.size()) {
        m_file.reset(); // opened again at the next flush
        return false;
    }
    return true;
}

QString PaperTape::twoColumns(const QString &left, const QString &right, int width)
{
    const qsizetype gap = width - left.size() - right.size();
    if (gap >= 1)
        return left + QString(gap, u' ') + right;
    return left.left(qMax<qsizetype>(0, width - right.size() - 1)) + u' ' + right;
}

QString PaperTape::centred(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return QString((width - text.size()) / 2, u' ') + text;
}

QString PaperTape::money(qint64 kopecks)
{
    const bool negative = kopecks < 0;
    const qint64 a = negative ? -kopecks : kopecks;
    const qint64 cents = a % 100;
    QString text = QString::number(a / 100);
    if (negative)
        text.prepend(u'-');
    text += u'.';
    text += QChar(char16_t(u'0' + cents / 10));
    text += QChar(char16_t(u'0' + cents % 10));
    return text;
}

QStringList PaperTape::bold(const QString &text)
{
    QStringList out;
    QString rest = text;
    do {
        out << rest.left(BoldWidth).leftJustified(BoldWidth) + boldMarker();
        rest = rest.mid(BoldWidth);
    } while (!rest.isEmpty());
    return out;
}

bool PaperTape::isBold(const QString &line)
{
    return line.size() == Width && line.endsWith(boldMarker());
}

QString PaperTape::withoutBoldMarker(const QString &line)
{
    return isBold(line) ? line.left(BoldWidth) : line;
}
