#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"
#include "PaperTape.h"

#include <QStringList>

class DeviceConfiguration;

// The device's own reports: X and Z reports (the Z report closes the business day into the fiscal
// memory), the department and programming reports, printer tests and tax chain reports.
class DeviceReports : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceReports(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration)
        : DevicePart(state, frame), m_configuration(configuration)
    {
    }

    int printReport(int kind);
    int testPrinter(int kind);
    int taxChainReport(int chain, int amount);
    int taxChainsReport();

    // Prints the Z report and closes the business day: a record of the fiscal memory and of the journal,
    // the shift's counters cleared.
    int doZReport();

private:
    TapeLines shiftReportLines(bool zReport);

    const DeviceConfiguration &m_configuration;
};
