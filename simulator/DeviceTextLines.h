#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

// Text: lines of a text document (or of a receipt, version 5 and later), extra lines printed at the start
// of documents (version 4 and later) and at their end (version 6).
class DeviceTextLines : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceTextLines(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int textLine(const QString &text);
    int addExtraString(const QString &text);
    int addExtraString2(const QString &text, const QString &number);
    int clearExtraStrings();
    int clearExtraStrings2();
};
