#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

class DeviceReports;

// The cashier's shift: opening it, closing it (with the Z report when the business day must end), and
// the clerk.
class DeviceShift : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceShift(DeviceState &state, CommandFrame &frame, DeviceReports &reports)
        : DevicePart(state, frame), m_reports(reports)
    {
    }

    int startSession(const QString &clerk, int registerNumber);
    int endSession();
    int setClerk(const QString &clerk);

private:
    DeviceReports &m_reports;
};
