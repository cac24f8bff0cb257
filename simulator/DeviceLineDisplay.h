#pragma once

#include "DevicePart.h"

// The customer line display (models with one): two lines of 20 characters, shown in display.txt in the
// data directory.
class DeviceLineDisplay : public DevicePart
{
public:
    DeviceLineDisplay(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int initLineDisplay();
    int stringToLineDisplay(const QString &text);
    int stringToLineDisplayDirect(const QString &data);

private:
    QString displayFile() const;
};
