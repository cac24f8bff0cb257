#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class QFile;

// The paper the device prints on: a plain UTF-8 text file (tape.txt beside the database) that grows as
// the device prints. Lines printed by a command are written as the command is accepted, before it is
// committed; the device's store keeps the length of the tape that belongs to what it accepted, so the
// lines of a command that never committed (the program was killed in between) are cut off again.
// The file stays open between commands.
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

    void print(const QString &line) { m_pending.append(printable(line)); }
    void print(const QStringList &lines)
    {
        for (const QString &line : lines)
            print(line);
    }
    const QStringList &pending() const { return m_pending; }
    void discard() { m_pending.clear(); }
    // Writes the pending lines to the file after its first `length` bytes, cutting off whatever follows
    // them; a negative length keeps the whole file. Returns the file's new length and forgets the pending
    // lines; -1 when the file cannot be written (errorString() says why), leaving the file as it was.
    qint64 write(qint64 length);
    // Cuts the file back to `length` bytes (when it is longer): what a command printed before it was
    // refused after all.
    bool cutBack(qint64 length);
    // Closes the file (it is opened again at the next write).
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
    bool openFile();

    QString m_path;
    QStringList m_pending;
    QString m_error;
    std::unique_ptr<QFile> m_file;
    // The file the open handle writes to, to notice when the tape is replaced or made read-only.
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};
