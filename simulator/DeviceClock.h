#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class DeviceValues;
struct SimulatorSettings;

// The device's clock: the computer's local time (or the clock set for a test), plus the simulator's
// ClockOffset setting, plus the device's own offset (SetDate/SetTime). Device times are wall-clock times
// kept in QDateTimes in Qt::UTC, so moving, comparing and printing them needs no time-zone lookup; the
// computer's offset from UTC is looked up once a minute.
class DeviceClock
{
public:
    DeviceClock(const SimulatorSettings &settings, const DeviceValues &values)
        : m_settings(settings), m_values(values)
    {
    }

    // The device clock runs from this source instead of the computer's clock (for tests).
    void setSource(std::function<QDateTime()> source) { m_source = std::move(source); }

    QDateTime now() const;
    QString nowText() const;
    // A stored device time ("yyyy-MM-ddTHH:mm:ss"); invalid for anything else.
    static QDateTime parseTime(const QString &text);
    // A wall-clock date and time as a device time.
    static QDateTime deviceTime(const QDate &date, const QTime &time);

    // The business day has lasted longer than the device allows (option 37, in hours).
    bool businessDayOverdue() const;

private:
    QDateTime computerTime() const;

    const SimulatorSettings &m_settings;
    const DeviceValues &m_values;
    std::function<QDateTime()> m_source;
    mutable qint64 m_utcOffsetUntil = 0; // the computer's offset from UTC holds until then (ms since epoch)
    mutable qint64 m_utcOffset = 0;      // ms
    mutable QString m_dayStartText;      // the stored start of the business day, parsed once
    mutable QDateTime m_dayStart;
};
