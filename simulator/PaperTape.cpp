/*
 * Collects what the device prints and puts it in the tape file. TapeLines holds text lines plus
 * print lines keyed by line index, appended in ascending index order. PaperTape keeps pending
 * printable lines with a parallel list of records; stage turns the pending lines into UTF-8 bytes
 * at an offset, and writeStaged writes them. File access goes through one kept descriptor, which
 * open re-checks by device, inode and write access before reuse. The static helpers lay out tape
 * lines at Width columns.
 */
#include "PaperTape.h"

#include "PrivateFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TapeLines &TapeLines::operator<<(const TapeLines &lines)
{
    // Indices of the appended print lines are shifted by the number of lines already held.
    const qsizetype base = m_text.size();
    m_text << lines.m_text;
    for (const auto &[i, line] : lines.m_drawn)
        m_drawn.append({base + i, line});
    return *this;
}

void TapeLines::add(const QString &line, const PrintLine &drawn)
{
    // The index is taken before the text is appended, so it is the new line's index.
    m_drawn.append({m_text.size(), drawn});
    m_text << line;
}

void TapeLines::add(const QStringList &lines, const QList<PrintLine> &drawn)
{
    // Print lines beyond the count of text lines are ignored.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i < drawn.size())
            add(lines.at(i), drawn.at(i));
        else
            m_text << lines.at(i);
    }
}

const PrintLine *TapeLines::drawn(qsizetype i) const
{
    // Lines are few and mostly drawn as their text says: a look along the short list.
    for (const auto &[at, line] : m_drawn) {
        if (at == i)
            return &line;
        if (at > i)
            break;
    }
    return nullptr;
}

PaperTape::PaperTape() = default;

PaperTape::~PaperTape()
{
    close();
}

void PaperTape::setFile(const QString &path)
{
    // Pending and staged lines are discarded so none of them reach the new file.
    close();
    discard();
    m_path = path;
}

void PaperTape::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PaperTape::fail(const QString &what, int error)
{
    // An empty message means the system's text for the error number is used.
    m_error = what.isEmpty() ? PrivateFiles::systemError(error) : what;
    close();
    return false;
}

bool PaperTape::open()
{
    m_error.clear();
    if (m_path.isEmpty())
        return fail(QStringLiteral("не задан файл ленты"), 0);
    // The handle kept open is used while it still writes to the file at the tape's path and that file may
    // be written: a tape replaced, removed or made read-only meanwhile is opened again, and fails as it
    // should.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat st;
    // lstat does not follow a link, so a link put at the path shows as a different inode.
    if (m_fd >= 0 && ::lstat(path.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode &&
        ::access(path.constData(), W_OK) == 0)
        return true;
    close();
    QString why;
    m_fd = PrivateFiles::openDescriptor(m_path, O_RDWR | O_CREAT, &why);
    if (m_fd < 0)
        return fail(why, errno);
    if (::fstat(m_fd, &st) != 0)
        return fail(QString(), errno);
    // Device and inode of the opened file are remembered for the check above.
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

qint64 PaperTape::size()
{
    struct stat st;
    if (!ready())
        return -1;
    if (::fstat(m_fd, &st) != 0) {
        fail(QString(), errno);
        return -1;
    }
    return st.st_size;
}

bool PaperTape::truncate(qint64 length)
{
    if (!ready())
        return false;
    if (::ftruncate(m_fd, length) != 0)
        return fail(QString(), errno);
    return true;
}

bool PaperTape::writeAt(qint64 offset, const QByteArray &data)
{
    if (!ready())
        return false;
    // A write may take only a part: the rest is written on, and a failure names the system's reason for
    // the write that failed (a full disk after a part went through).
    qint64 done = 0;
    // pwrite may write only part of the data, so the loop continues from where it stopped. An
    // interrupted call is retried, and a zero-byte write is treated as EIO so the loop cannot
    // spin.
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_fd, data.constData() + done, size_t(data.size() - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QString(), errno);
        }
        if (n == 0)
            return fail(QString(), EIO);
        done += n;
    }
    return true;
}

bool PaperTape::readAt(qint64 offset, qint64 length, QByteArray *data)
{
    if (!ready())
        return false;
    // The buffer is sized for the whole request, then cut to what was read; a read that ends at
    // the end of the file still succeeds with fewer bytes.
    data->resize(length);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, data->data() + done, size_t(length - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QString(), errno);
        }
        if (n == 0)
            break; // the end of the file
        done += n;
    }
    data->resize(done);
    return true;
}

bool PaperTape::reserve(qint64 offset, qint64 length)
{
    if (length <= 0)
        return true;
    if (!ready())
        return false;
#ifdef Q_OS_LINUX
    // FALLOC_FL_KEEP_SIZE allocates without moving the file's end. On other systems nothing is
    // reserved.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, offset, length) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(QString(), errno);
#else
    Q_UNUSED(offset);
#endif
    return true;
}

bool PaperTape::sync()
{
    if (m_fd < 0)
        return true;
    if (::fdatasync(m_fd) != 0)
        return fail(QString(), errno);
    return true;
}

QByteArray PaperTape::recordOf(const QString &line, const PrintLine &drawn)
{
    // What reaches the paper is printable, the text of a print line as well.
    PrintLine printed = drawn;
    // The text is made printable before comparing, so a line that differs only in substituted
    // characters still matches its tape text.
    if (const PrintText *t = drawn.asText())
        printed = PrintLine::text(printable(t->text), t->style);
    if (printed == PrintLine::fromTapeLine(line))
        return QByteArray();
    return printed.toRecord(); // empty for a line out of its ranges: drawn as its text says
}

void PaperTape::print(const TapeLines &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PrintLine *drawn = lines.drawn(i);
        if (!drawn) {
            print(lines.text().at(i));
            continue;
        }
        const QString line = printable(lines.text().at(i));
        const QByteArray record = recordOf(line, *drawn);
        // m_records stays empty until the first line that needs a record. Earlier pending lines
        // then get empty records: with 3 plain lines pending, the list is sized to 3 before the
        // new record makes 4.
        if (!record.isEmpty() && m_records.size() < m_pending.size())
            m_records.resize(m_pending.size());
        m_pending.append(line);
        // Once the list is in use, every line adds an entry, keeping it one for one with
        // m_pending.
        if (!m_records.isEmpty() || !record.isEmpty())
            m_records.append(record);
    }
}

void PaperTape::stage(qint64 offset)
{
    // The records are cleared here as well, so pendingRecords has to be read before stage.
    m_staged = bytes(m_pending);
    m_stagedAt = offset;
    m_pending.clear();
    m_records.clear();
}

bool PaperTape::writeStaged()
{
    if (m_staged.isEmpty())
        return true;
    const bool written = writeAt(m_stagedAt, m_staged);
    // The staged bytes are dropped even when the write fails.
    m_staged.clear();
    return written;
}

void PaperTape::discard()
{
    m_pending.clear();
    m_records.clear();
    m_staged.clear();
}

QByteArray PaperTape::bytes(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

QString PaperTape::printable(const QString &line)
{
    QString out = line;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // These ranges are the bidirectional embedding, override and isolate controls.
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
    // With no room for a space, left is cut to leave exactly one. At width 48, a right part of 5
    // characters cuts left to 42.
    const qsizetype gap = width - left.size() - right.size();
    if (gap >= 1)
        return left + QString(gap, u' ') + right;
    return left.left(qMax<qsizetype>(0, width - right.size() - 1)) + u' ' + right;
}

QString PaperTape::centred(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    // Padding goes only on the left, rounded down: a 10-character text at width 48 gets 19 spaces.
    return QString((width - text.size()) / 2, u' ') + text;
}

QString PaperTape::dateTimeLine(const QDateTime &when)
{
    return twoColumns(when.toString(QStringLiteral("dd.MM.yy")), when.toString(QStringLiteral("HH:mm")));
}

QString PaperTape::money(qint64 kopecks)
{
    const bool negative = kopecks < 0;
    // Digits come from the absolute value so the remainder is never negative: -5 gives "-0.05".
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
    // The do-while yields one line even for empty text: 44 spaces plus the marker.
    do {
        out << rest.left(BoldWidth).leftJustified(BoldWidth) + boldMarker();
        rest = rest.mid(BoldWidth);
    } while (!rest.isEmpty());
    return out;
}

QStringList PaperTape::styled(const QString &text, bool wide, bool high, bool underlined)
{
    // High takes the marker's columns from the line; wide halves the characters, rounding up. At
    // 48 columns, wide gives 24 characters, which show as 47 columns with the spaces between.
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
        // The underline spans the text's columns, not the padding before the high marker, and is
        // left out for an empty part.
        if (underlined && textColumns > 0)
            out << QString(textColumns, u'_');
    } while (at < text.size());
    return out;
}

bool PaperTape::isBold(const QString &line)
{
    // A line counts as bold only at exactly Width characters.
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
        // A long line is cut into Width-character pieces; the last piece may be shorter.
        for (qsizetype at = 0; at < line.size(); at += Width)
            out << line.mid(at, Width);
    }
    return out;
}
