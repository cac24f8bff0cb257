#pragma once

// Automation dates (days since 30 December 1899, the time of day as the fraction) and Qt's dates.

#include <QDateTime>
#include <cmath>

namespace AutomationDate {

// Automation dates run from 1 January 100 to 31 December 9999, as automation itself has them. Anything
// else (NaN, infinities, 1e300) is to be refused before it is converted.
inline constexpr double FirstAutomationDate = -657434.0;
inline constexpr double EndOfAutomationDates = 2958466.0;

inline bool isAutomationDate(double d)
{
    return std::isfinite(d) && d >= FirstAutomationDate && d < EndOfAutomationDates;
}

inline QDateTime fromAutomationDate(double d)
{
    qint64 days = static_cast<qint64>(std::floor(d));
    qint64 ms = std::llround((d - double(days)) * 86400000.0);
    if (ms >= 86400000) { // a fraction within half a millisecond of midnight is the next day's start
        ++days;
        ms -= 86400000;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

inline double toAutomationDate(const QDateTime &dt)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace AutomationDate
