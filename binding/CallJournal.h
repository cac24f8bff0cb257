#pragma once

#include "DriverCall.h"

#include <QObject>
#include <deque>

class Driver;

// Every driver call of the program's run, from the driver's creation on: when, what was passed (with
// its types), what came back (the result and the values written back to by-reference arguments) and how
// long it took. The device password is masked before the call is kept, and a card number to its last
// four digits. The last `capacity()` calls are
// kept; older ones are dropped.
class CallJournal : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        qint64 serial = 0;          // 1 for the first call of the run
        qint64 msecsSinceEpoch = 0; // when the call ended
        DriverCall call;
    };

    explicit CallJournal(qsizetype capacity = 200000, QObject *parent = nullptr);

    // The journal of this program run.
    static CallJournal &program();

    // Records every call of `driver` from now on, while both live.
    void attach(Driver &driver);
    void record(const DriverCall &call);

    qsizetype capacity() const { return m_capacity; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Serial of the oldest entry kept (the next serial when empty).
    qint64 firstSerial() const { return m_nextSerial - qint64(m_entries.size()); }
    qint64 nextSerial() const { return m_nextSerial; }
    const Entry &at(qsizetype index) const { return m_entries[size_t(index)]; }
    // The entry with this serial; it must be kept (firstSerial() <= serial < nextSerial()).
    const Entry &bySerial(qint64 serial) const { return at(qsizetype(serial - firstSerial())); }

    void clear();

signals:
    void appended();
    void cleared();

private:
    std::deque<Entry> m_entries;
    qsizetype m_capacity;
    qint64 m_nextSerial = 1;
};
