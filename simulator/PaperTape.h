#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QFile;

// The paper the device prints on: a plain UTF-8 text file (tape.txt beside the database) that grows as
// the device prints. Lines printed by a command are written when the command is accepted. The file stays
// open between commands.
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

    void print(const QString &line) { m_pending.append(line); }
    void print(const QStringList &lines) { m_pending.append(lines); }
    const QStringList &pending() const { return m_pending; }
    void discard() { m_pending.clear(); }
    // Appends the pending lines to the file. False when the file cannot be written.
    bool flush();

    // Helpers for laying out a line of the tape.
    static QString twoColumns(const QString &left, const QString &right, int width = Width);
    static QString centred(const QString &text, int width = Width);
    static QString rule(QChar c = u'-') { return QString(Width, c); }
    static QString money(qint64 kopecks);
    // A bold line: text laid out in BoldWidth columns, then the marker, Width columns in all. A longer
    // text goes on as many bold lines as it needs.
    static QStringList bold(const QString &text);
    static QString boldMarker() { return QStringLiteral(" [Ж]"); }
    static bool isBold(const QString &line);
    static QString withoutBoldMarker(const QString &line);

private:
    QString m_path;
    QStringList m_pending;
    std::unique_ptr<QFile> m_file;
};
