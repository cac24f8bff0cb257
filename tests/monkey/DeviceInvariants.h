#pragma once

#include "DeviceRecords.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class Driver;
struct DriverCall;

// Statements that hold for every coherent Tarvik registrar, checked on what the simulated registrar has
// stored: its ЭКЛЗ journal, its counters, its fiscal memory, its open document and its paper tape. Each
// function returns the statements found false, as sentences naming the numbers involved; empty when the
// device is coherent.
namespace DeviceInvariants {

// Receipt kinds: documents with positions, whose total is the sum of their lines.
bool hasPositions(int kind);

// The journal, the counters and the fiscal memory agree with one another; the open document's total is
// the sum of its lines. `observedTotals` maps a КПК number to the sum of the lines its receipt had just
// before it was closed, as seen while the device worked (see DeviceWatch).
QStringList checkRecords(DeviceRecords &records, const QHash<qint64, qint64> &observedTotals = {});

// Every document of the journal was printed whole on the tape, in the order of the КПК numbers.
QStringList checkTape(DeviceRecords &records, const QString &tape);

// What the driver reports (document counters, shifts, the sales total, the last КПК) agrees with the
// journal. The driver must hold the initialised device.
QStringList checkDriver(Driver &driver, DeviceRecords &records);

// Money as the device prints it: "-12.05".
QString money(qint64 kopecks);

} // namespace DeviceInvariants

// Watches the device while it works: after every driver call that may change it, reads the open document
// and the end of the journal. Checks that an open receipt's total is the sum of its lines, that the
// journal grows by consecutive КПК numbers, and that a receipt entering the journal has the total its
// lines had just before it was closed. Read-only calls (Get…) and dispatch failures are skipped.
class DeviceWatch
{
public:
    explicit DeviceWatch(const QString &databasePath);

    void afterCall(const DriverCall &call);

    // Called with each statement found false, at the call that broke it.
    std::function<void(const QString &)> onViolation;

    // КПК number -> the sum of the lines of its receipt, for checkRecords().
    const QHash<qint64, qint64> &observedTotals() const { return m_totals; }
    qint64 callsChecked() const { return m_checked; }

private:
    void violation(const QString &text);

    DeviceRecords m_records;
    DeviceRecords::OpenDocument m_before;
    qint64 m_lastKpk = -1; // not read yet
    QHash<qint64, qint64> m_totals;
    qint64 m_checked = 0;
};
