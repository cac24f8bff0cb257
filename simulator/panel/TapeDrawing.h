#pragma once

#include "PrintLine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class TapeRecordReader;

// The lines of the paper tape as the printer draws them: a line by the print line the device keeps beside
// it (its record in device.sqlite), any other line as its text says (PrintLine::fromTapeLine) — a plain
// line, a line of a device from before the print lines were kept, a record this version refuses, or a
// record of a line the file no longer holds at its place (another tape under the name). A picture kept
// apart is looked up by its key; one that cannot be had is drawn as its mark.
//
// Lines are known by their offset in tape.txt. The view asks for them one at a time: their records are
// read a block of the tape at a time (the blocks last asked for are kept), the pictures last drawn too.
class TapeDrawing
{
public:
    static constexpr qint64 BlockSize = 64 * 1024;

    // The device's data directory (tape.txt and device.sqlite); forgets what was read.
    void setDataDirectory(const QString &directory);
    QString dataDirectory() const { return m_directory; }

    // The line starting at `offset` whose text is `text` (the file's bytes, without the line break).
    PrintLine line(qint64 offset, const QByteArray &text);
    // Lines starting at `offsets` with the texts `texts`, in the order of the tape, their records read
    // through `reader` at once (for an export).
    QList<PrintLine> lines(TapeRecordReader &reader, const QList<qint64> &offsets,
                           const QList<QByteArray> &texts);

    // Forgets the records read for the lines from `offset` on (the tape grew there), or all of them.
    void forgetFrom(qint64 offset);
    void forget();
    // Why the records last read could not be read (the lines were drawn as their text says meanwhile).
    QString errorString() const { return m_error; }

private:
    struct Stored
    {
        QByteArray text;
        QByteArray record;
    };
    using Block = QHash<qint64, Stored>;
    const Block &block(qint64 index);
    PrintLine drawn(const Stored *stored, const QByteArray &text, TapeRecordReader *reader);
    std::optional<PrintLine> picture(const PrintPictureRef &ref, TapeRecordReader *reader);

    QString m_directory;
    QHash<qint64, Block> m_blocks;
    QList<qint64> m_blockUse; // least recently used first
    QHash<qint64, PrintLine> m_pictures;
    QList<qint64> m_pictureUse;
    QString m_error;
};
