#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

#include <QStringList>

struct ZReportRecord;

// Reports from the ЭКЛЗ (models with one): the activation, a shift's control tape and totals, a document
// by its КПК number, shifts by number or by date. Codes above 100 give the report electronically (read
// back line by line through GetTextDeviceInfo -1, -2, ...) instead of printing it.
class DeviceEklz : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceEklz(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int eklzReportByNum(int code, qint64 first, qint64 second, int third);
    int eklzReportByDate(int code, int department, const QDate &from, const QDate &to);

private:
    int eklzReport(int code, const QStringList &lines);
    static QStringList shiftTotals(const ZReportRecord &record, bool full);
};
