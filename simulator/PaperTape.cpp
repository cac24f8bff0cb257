#include "PaperTape.h"

#include "PrivateFiles.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

PaperTape::PaperTape() = default;

PaperTape::~PaperTape() = default;

void PaperTape::setFile(const QString &path)
{
    close();
    m_path = path;
}

void PaperTape::close()
{
    m_file.reset();
}

bool PaperTape::openFile()
{
#ifdef Q_OS_UNIX
    // The handle kept open is used while it still writes to the file at the tape's path and that file may
    // be written: a tape replaced, removed or made read-only meanwhile is opened again, and fails as it
    // should.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    const bool found = ::stat(path.constData(), &st) == 0;
    if (m_file && found && st.st_dev == m_device && st.st_ino == m_inode &&
        ::access(path.constData(), W_OK) == 0)
        return true;
#else
    const bool found = false;
#endif
    m_file = std::make_unique<QFile>(m_path);
    // Unbuffered, so a full disk shows in the write itself.
    if (!PrivateFiles::open(*m_file, QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
#ifdef Q_OS_UNIX
    if (found || ::stat(path.constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
#endif
    return true;
}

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
    if (!openFile())
        return -1;
    QFile &f = *m_file;
    qint64 start = f.isSequential() ? 0 : f.size();
    if (length >= 0 && start > length) {
        if (!f.resize(length)) {
            m_error = f.errorString();
            m_file.reset();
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
            m_file.reset();
            return -1;
        }
    }
    m_pending.clear();
    return start + out.size();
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

QString PaperTape::dateTimeLine(const QDateTime &when)
{
    return twoColumns(when.toString(QStringLiteral("dd.MM.yy")), when.toString(QStringLiteral("HH:mm")));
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

QStringList PaperTape::styled(const QString &text, bool wide, bool high, bool underlined)
{
    const int columns = Width - (high ? int(highMarker().size()) : 0);
    const int perLine = wide ? (columns + 1) / 2 : columns;
    QStringList out;
    qsizetype at = 0;
    do {
        const QString part = text.mid(at, perLine);
        at += perLine;
        QString shown;
        if (wide) {
            for (QChar c : part)
                shown += QString(c) + u' ';
            shown.chop(1);
        } else {
            shown = part;
        }
        const qsizetype textColumns = shown.size();
        if (high)
            shown = shown.leftJustified(columns) + highMarker();
        out << shown;
        if (underlined && textColumns > 0)
            out << QString(textColumns, u'_');
    } while (at < text.size());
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
