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

    void print(const QString &line) { m_pending.append(line); }
    void print(const QStringList &lines) { m_pending.append(lines); }
    const QStringList &pending() const { return m_pending; }
    void discard() { m_pending.clear(); }
    // Appends the pending lines to the file. False when the file cannot be written.
    bool flush();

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
};
