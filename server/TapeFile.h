#pragma once

#include <QJsonObject>
#include <QString>

// The simulated registrar's paper tape (tape.txt in its data folder, as its settings name it), read in
// pieces for the admin page: from a byte offset to the last whole line.
class TapeFile
{
public:
    // The tape of the simulated registrar: its registry setting DataDirectory, else
    // $XDG_DATA_HOME/tarvik/simulator.
    static QString path();

    // {"offset": where the next read starts, "text": whole lines from `offset`, "reset": the tape is
    // shorter than `offset` (a new tape) and the text starts from its beginning}. A negative offset reads
    // the last `tail` bytes' whole lines. At most `limit` bytes at once. 404 when there is no tape.
    static QJsonObject read(const QString &path, qint64 offset, qint64 limit = 256 * 1024,
                            qint64 tail = 64 * 1024);
};
