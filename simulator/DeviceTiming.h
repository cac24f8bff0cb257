#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// How long a Tarvik registrar on a serial line takes for a command, when the simulator's "Timing" setting
// is on (see README.md, "A real device's time", for the figures and their sources): the transfer of the
// command and of its answer at the exchange speed in use, 10 bits a byte, plus the device's own work —
// the lines it prints, the paper cuts, the ЭКЛЗ records a report reads.
namespace DeviceTiming {

// What one command made the device do.
struct Work
{
    int printedLines = 0; // lines of 48 characters printed
    int cuts = 0;         // paper cuts
    int eklzLines = 0;    // lines of ЭКЛЗ records read (an ЭКЛЗ report, printed or electronic)
};

constexpr int BitsPerByte = 10;         // start bit, 8 data bits, stop bit
constexpr int FrameBytes = 6;           // STX, length (2), command code, CRC, ETX around the data
constexpr qint64 LineMicros = 25'000;   // a printed line: a thermal head prints about 40 lines a second
constexpr qint64 CutMicros = 1'000'000; // a paper cut with its feed to the cutter and back
constexpr int EklzLineBytes = 48;       // an ЭКЛЗ record line, read through the registrar

// The exchange speed of the start window's list (its position: 0 = 4800 … 6 = 115200 … 9 = 1M), in baud.
int baud(int speedIndex);
// The time `bytes` take on the line, framed, at that speed.
qint64 transferMicros(qsizetype bytes, int speedIndex);
// The time the device works on what a command made it do, at that speed (the ЭКЛЗ's records come
// through the registrar).
qint64 workMicros(const Work &work, int speedIndex);
// Operations the driver answers by itself, without a word to the device (texts, languages, its own
// options and logs, the password and the connection settings it keeps until InitDevice).
bool isDriverOwn(const QString &operation);
// Sleeps the calling thread.
void sleep(qint64 micros);
// Tests take the time instead of waiting it: `sleeper` is called in place of sleeping (null: sleep).
void setSleeper(std::function<void(qint64 micros)> sleeper);

} // namespace DeviceTiming
