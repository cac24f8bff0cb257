#pragma once

#include "PrintLine.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Lines as the device prints them: the tape's text of each and, for a line whose text alone does not say
// how the printer draws it (a bar code and the lines of the tape it takes, a picture, a styled text, a
// text that only looks like a styled one), the print line. A line without one is drawn as its text says
// (PrintLine::fromTapeLine).
class TapeLines
{
public:
    TapeLines() = default;
    TapeLines(const QStringList &text) : m_text(text) {} // drawn as their text says

    TapeLines &operator<<(const QString &line)
    {
        m_text << line;
        return *this;
    }
    TapeLines &operator<<(const QStringList &lines)
    {
        m_text << lines;
        return *this;
    }
    TapeLines &operator<<(const TapeLines &lines);
    // A line drawn as `drawn`.
    void add(const QString &line, const PrintLine &drawn);
    // Lines drawn as the print lines, one for one (lines beyond the print lines are drawn as their text
    // says).
    void add(const QStringList &lines, const QList<PrintLine> &drawn);

    const QStringList &text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // The print line given for line i; nullptr when its text says how it is drawn.
    const PrintLine *drawn(qsizetype i) const;

private:
    QStringList m_text;
    QList<std::pair<qsizetype, PrintLine>> m_drawn; // by line, in order
};

// The paper the device prints on: a plain UTF-8 text file (tape.txt beside the database) that grows as
// the device prints. The tape follows the device's store, which keeps every printed line: what a command
// prints is staged while the command runs (the store keeps the lines in the command's transaction) and
// written to the file once the command is committed. A file behind the store (a program killed between
// the two, a power cut, a write that failed) is completed from the stored lines; see TapeKeeper. Beside a
// line whose text does not say how the printer draws it, the store keeps its print line's record.
//
// The file is opened without following a link and only as a regular file, and stays open between
// commands; a tape removed, replaced or made read-only meanwhile is opened again at the next print.
class PaperTape
{
public:
    static constexpr int Width = 48; // characters in a printed line
    // A bold line ends with the marker " [Ж]" in its last columns: its text takes the columns before.
    static constexpr int BoldWidth = Width - 4;

    PaperTape();
    ~PaperTape();
    PaperTape(const PaperTape &) = delete;
    PaperTape &operator=(const PaperTape &) = delete;

    void setFile(const QString &path);
    QString file() const { return m_path; }

    void print(const QString &line)
    {
        m_pending.append(printable(line));
        if (!m_records.isEmpty())
            m_records.append(QByteArray());
    }
    void print(const QStringList &lines)
    {
        for (const QString &line : lines)
            print(line);
    }
    void print(const TapeLines &lines);
    const QStringList &pending() const { return m_pending; }
    // The records of the pending lines' print lines, one for one (empty: the line is drawn as its text
    // says); an empty list when no pending line has one.
    const QList<QByteArray> &pendingRecords() const { return m_records; }
    // The record kept for a line drawn as `drawn`: empty when its text already says so.
    static QByteArray recordOf(const QString &line, const PrintLine &drawn);
    // Takes the pending lines as the bytes to write at `offset` once the command is committed.
    void stage(qint64 offset);
    qint64 stagedBytes() const { return m_staged.size(); }
    // Writes the staged bytes; false when they could not be written (the file then stays behind the store
    // until it is completed).
    bool writeStaged();
    // Forgets the pending and the staged lines (the command was refused).
    void discard();
    // The bytes of lines as they stand on the tape (UTF-8, each line ended by a line break).
    static QByteArray bytes(const QStringList &lines);

    // The file, opened (created owner-only when missing), and checked to be still the file at the tape's
    // path and writable; false with errorString(). The calls below use the file opened last (opening it
    // when it is not open), so a command checks it once.
    bool open();
    qint64 size();                // -1 when it cannot be told
    bool truncate(qint64 length); // cuts the file to `length` bytes
    bool writeAt(qint64 offset, const QByteArray &data);
    bool readAt(qint64 offset, qint64 length, QByteArray *data);
    // Keeps room on the disk for `length` more bytes at `offset` without changing the file, so a full
    // disk shows before a command is accepted rather than after. A file system that cannot keep room
    // is not an error.
    bool reserve(qint64 offset, qint64 length);
    // Writes what the system holds of the file to the disk (no-op when it is not open); false with
    // errorString().
    bool sync();
    // Closes the file (it is opened again when next needed).
    void close();
    QString errorString() const { return m_error; }

    // The line as the printer can print it: a control character (a line break, a carriage return, an
    // escape sequence's ESC, a bell...) or a character that reorders the text is printed as Substitute,
    // so no text can start a line of its own or reach a terminal that follows the tape.
    static QString printable(const QString &line);
    static constexpr char16_t Substitute = u'\u00B7';

    // Helpers for laying out a line of the tape.
    static QString twoColumns(const QString &left, const QString &right, int width = Width);
    static QString centred(const QString &text, int width = Width);
    static QString rule(QChar c = u'-') { return QString(Width, c); }
    static QString money(qint64 kopecks);
    // The date and the time of a printout on one line: "14.12.26" left, "12:04" right.
    static QString dateTimeLine(const QDateTime &when);
    // Lines longer than the paper continue on the next line.
    static QStringList wrapped(const QStringList &lines);
    // A bold line: text laid out in BoldWidth columns, then the marker, Width columns in all. A longer
    // text goes on as many bold lines as it needs.
    static QStringList bold(const QString &text);
    static QString boldMarker() { return QStringLiteral(" [Ж]"); }
    static bool isBold(const QString &line);
    static QString withoutBoldMarker(const QString &line);
    // A line of a text document in the printer's styles: wide (a space after each character, half as many
    // characters a line), high (the marker " [ВЫС]" in the last columns), underlined (a line of '_' under
    // the text). A text longer than a line goes on as many lines as it needs; every line keeps the paper's
    // width.
    static QStringList styled(const QString &text, bool wide, bool high, bool underlined);
    static QString highMarker() { return QStringLiteral(" [ВЫС]"); }

private:
    bool fail(const QString &what, int error);
    bool ready() { return m_fd >= 0 || open(); }

    QString m_path;
    QStringList m_pending;
    QList<QByteArray> m_records;
    QByteArray m_staged;
    qint64 m_stagedAt = 0;
    QString m_error;
    int m_fd = -1;
    // The file the open handle writes to, to notice when the tape is replaced or made read-only.
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};
