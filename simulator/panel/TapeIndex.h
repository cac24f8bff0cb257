#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// A document as the tape shows it: where it is on the tape and what its lines tell.
struct TapeDocument
{
    int firstLine = 0; // line numbers on the tape, from 0
    int lastLine = 0;
    qint64 firstByte = 0;  // where its lines are in the tape's file: from its first line's first byte
    qint64 endByte = 0;    // to the byte after its last line
    QString number;        // "0001", empty for documents without a number
    QString kind;          // "ПРОДАЖА", "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ (Z)", ...
    QString time;          // "02.03.26 09:00"
    QString total;         // "373.20", empty when the document has no total
    bool complete = false; // its closing rule has been printed
};

// The documents of a paper tape, found in its lines as they are printed: a document runs from a rule of
// '=' to the next one (a shift's opening and closing between rules of '-'); the copies of documents an
// ЭКЛЗ report prints belong to the report. Lines are fed in order, as the tape grows.
class TapeIndex
{
public:
    void clear();
    // Adds printed lines. Returns the index of the first document added or changed (documents().size()
    // when none). `ends` holds where each line ends in the file (after its line break); without it the
    // lines are taken to be UTF-8, each ended by a line break.
    size_t append(const QStringList &lines, const QList<qint64> &ends = {});
    const std::vector<TapeDocument> &documents() const { return m_documents; }
    int lineCount() const { return m_lines; }
    qint64 byteCount() const { return m_bytes; }

private:
    enum class State { Outside, Document, ShiftNote, Copy };
    void describe(TapeDocument &d, const QString &line);
    void open(int line, qint64 byte);
    QString shared(const QString &text);

    std::vector<TapeDocument> m_documents;
    State m_state = State::Outside;
    int m_lines = 0;
    qint64 m_bytes = 0;
    int m_lineInDocument = 0;
    bool m_eklzReport = false;
    bool m_duplicate = false; // the next document is a duplicate
    QString m_previous;       // the line before the current one
    QSet<QString> m_texts;    // kinds and times, shared by the documents
};
