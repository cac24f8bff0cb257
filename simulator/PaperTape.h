#pragma once

#include <QString>
#include <QStringList>

// The paper the device prints on: a plain UTF-8 text file (tape.txt beside the database) that grows as
// the device prints. Lines printed by a command are written as the command is accepted, before it is
// committed; the device's store keeps the length of the tape that belongs to what it accepted, so the
// lines of a command that never committed (the program was killed in between) are cut off again.
class PaperTape
{
public:
    static constexpr int Width = 48; // characters in a printed line

    void setFile(const QString &path) { m_path = path; }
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
    QString errorString() const { return m_error; }

    // The line as the printer can print it: a control character (a line break, a carriage return, an
    // escape sequence's ESC, a bell...) or a character that reorders the text is printed as Substitute,
    // so no text can start a line of its own or reach a terminal that follows the tape.
    static QString printable(const QString &line);
    static constexpr char16_t Substitute = u'\u00B7';

    // Helpers for laying out a line of the tape.
    static QString twoColumns(const QString &left, const QString &right);
    static QString centred(const QString &text);
    static QString rule(QChar c = u'-') { return QString(Width, c); }
    static QString money(qint64 kopecks);
    // Lines longer than the paper continue on the next line.
    static QStringList wrapped(const QStringList &lines);

private:
    QString m_path;
    QStringList m_pending;
    QString m_error;
};
