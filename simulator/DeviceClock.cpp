/*
 * Computes the device's time as the computer's local wall clock, or a test source, shifted by the
 * settings' offset and the device's own offset, and keeps it in UTC-tagged QDateTimes. It also
 * judges from the stored start of the business day whether the day has run past the hour limit of
 * option 37. The UTC offset and the parsed day start are cached in mutable members, so repeated
 * const calls skip the time-zone lookup and the parse.
 */
#include "DeviceClock.h"

#include "DeviceValues.h"
#include "SimulatorSettings.h"

QDateTime DeviceClock::deviceTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime DeviceClock::parseTime(const QString &text)
{
    if (text.size() != 19 || text.at(10) != u'T')
        return QDateTime();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(11), Qt::ISODate);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return deviceTime(date, time);
}

QDateTime DeviceClock::computerTime() const
{
    if (m_source) {
        const QDateTime c = m_source();
        return deviceTime(c.date(), c.time());
    }
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    // Recomputed once the cached minute is over, or when the clock has gone back more than a
    // minute: at utc 125000 ms the offset found holds until 180000.
    if (utc >= m_utcOffsetUntil || utc < m_utcOffsetUntil - 60000) {
        // Offsets change on whole minutes: the one found holds until the next minute.
        m_utcOffset = qint64(QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime).offsetFromUtc()) * 1000;
        m_utcOffsetUntil = utc - utc % 60000 + 60000;
    }
    return QDateTime::fromMSecsSinceEpoch(utc + m_utcOffset, Qt::UTC);
}

QDateTime DeviceClock::now() const
{
    // Both offsets are seconds and simply add; a zero total returns the computer's time untouched.
    const qint64 offset = m_settings.clockOffset + m_values.get(Key::clockOffset);
    const QDateTime base = computerTime();
    return offset ? base.addSecs(offset) : base;
}

QString DeviceClock::nowText() const
{
    return now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

bool DeviceClock::businessDayOverdue() const
{
    if (!m_values.get(Key::dayOpen))
        return false;
    const QString text = m_values.get(Key::dayStart);
    if (text != m_dayStartText) {
        m_dayStartText = text;
        m_dayStart = parseTime(text);
    }
    if (!m_dayStart.isValid())
        return false;
    // Option 37 is clamped to 1..24 hours, so a stored 0 means one hour, 3600 s; the day is
    // overdue only once it is past the limit, not at it.
    const qint64 limit = qBound<qint64>(qint64(1), m_values.get(Key::option(37)), qint64(24)) * 3600;
    return m_dayStart.secsTo(now()) > limit;
}
