#pragma once

#include <QString>
#include <QStringList>

// The paper the device prints on: a plain UTF-8 text file (tape.txt beside the database) that grows as
// the device prints. Lines printed by a command are written when the command is accepted.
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
    // Appends the pending lines to the file. False when the file cannot be written.
    bool flush();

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

private:
    QString m_path;
    QStringList m_pending;
};
