/*
 * Turns a command's size and its Work into microseconds at the chosen exchange speed, and sleeps
 * that long; the sleep goes through a replaceable function so tests can record the time instead of
 * waiting.
 */
#include "DeviceTiming.h"

#include <QSet>
#include <QThread>

namespace DeviceTiming {

int baud(int speedIndex)
{
    // An index outside the table, such as -1 or 10, reads as 9600.
    static constexpr int speeds[] = {4800, 9600, 19200, 38400, 57600, 76800, 115200, 250000, 500000, 1000000};
    if (speedIndex < 0 || speedIndex >= int(std::size(speeds)))
        return 9600;
    return speeds[speedIndex];
}

qint64 transferMicros(qsizetype bytes, int speedIndex)
{
    // Adds the frame's bytes and divides by the baud in whole microseconds: 10 bytes at index 1
    // give (10+6)*10*1000000/9600 = 16666.
    return (qint64(bytes) + FrameBytes) * BitsPerByte * 1'000'000 / baud(speedIndex);
}

qint64 workMicros(const Work &work, int speedIndex)
{
    qint64 micros = qint64(work.printedLines) * LineMicros + qint64(work.cuts) * CutMicros;
    if (work.eklzLines > 0)
        micros += qint64(work.eklzLines) * EklzLineBytes * BitsPerByte * 1'000'000 / baud(speedIndex);
    return micros;
}

bool isDriverOwn(const QString &operation)
{
    static const QSet<QString> own = {
        QStringLiteral("GetLanguagesCount"), QStringLiteral("GetLanguage"),
        QStringLiteral("SetLanguage"),       QStringLiteral("GetErrorComment"),
        QStringLiteral("GetErrorCode2"),     QStringLiteral("GetErrorComment2"),
        QStringLiteral("SetPassword"),       QStringLiteral("SetStartupOpt"),
        QStringLiteral("SetLogOpt"),         QStringLiteral("SetLogFile"),
        QStringLiteral("SetDriverOpt"),      QStringLiteral("GetDriverOpt"),
    };
    return own.contains(operation);
}

namespace {

std::function<void(qint64)> &sleeper()
{
    static std::function<void(qint64)> s;
    return s;
}

} // namespace

void sleep(qint64 micros)
{
    // A set sleeper receives every call, even zero or negative times; without one only positive
    // times sleep.
    if (sleeper())
        sleeper()(micros);
    else if (micros > 0)
        QThread::usleep(quint64(micros));
}

void setSleeper(std::function<void(qint64 micros)> s)
{
    sleeper() = std::move(s);
}

} // namespace DeviceTiming
