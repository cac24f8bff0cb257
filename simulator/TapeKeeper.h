#pragma once

#include <QString>

class DeviceState;

// Keeps tape.txt complete. The tape is derived from the printed lines the device's store keeps (one row
// a line, by its offset): a command's lines are stored in its transaction and written to the file after
// it is committed, so the one disk sync per command is the store's. A file that is shorter than what the
// device accepted (a program killed between the commit and the write, a power cut before the system
// wrote the file, a removed tape), longer (lines no command committed), or damaged (a tail of NULs after
// a power cut) is mended from the store: checked in part at every InitDevice and wholly after an unclean
// end (from where it was last synced), and completed before the next printing command. Where the store does
// not hold the lines to mend it with, it is an error; nothing is taken silently.
class TapeKeeper
{
public:
    // The end of the tape checked at every InitDevice after a clean end (which synced the tape).
    static constexpr qint64 TailCheck = 4096;

    explicit TapeKeeper(DeviceState &state) : m_state(state) {}

    // At InitDevice, in its transaction: takes in the lines of a tape printed before the device stored
    // them, then mends the file. After an unclean end every stored line printed since the tape was last
    // synced (when the device was let go cleanly with synchronous=FULL; every line when it never was) is
    // checked against the file, and the TailCheck bytes before; otherwise its last TailCheck bytes and its
    // length.
    bool check(bool uncleanEnd);
    // Before a command's printed lines are accepted: the file is open, holds exactly what the device
    // accepted so far, and the disk has room for `bytes` more.
    bool prepare(qint64 bytes);
    // Why the tape could not be kept (the file is not named).
    QString errorString() const { return m_error; }

private:
    bool adopt(bool *adopted);
    // Mends the file from the stored lines, comparing from `checkFrom` on (the bytes before it are taken
    // as they are).
    bool complete(qint64 checkFrom);
    bool fail(const QString &why);

    DeviceState &m_state;
    QString m_error;
};
