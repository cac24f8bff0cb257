#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

class DeviceConfiguration;

// What the driver tells about the device: status flags and numbers (GetDeviceInfo), texts
// (GetTextDeviceInfo), counters (GetDoubleDeviceInfo) and the open document (GetDocInfo). Values, not
// result codes: -1 (an empty text) for what the model lacks or before InitDevice. They leave the
// extended error of the last command alone.
class DeviceInformation : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceInformation(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration)
        : DevicePart(state, frame), m_configuration(configuration)
    {
    }

    int getDeviceInfo(int n);
    QString getTextDeviceInfo(int n);
    double getDoubleDeviceInfo(int n);
    int getDocInfo(int n);

private:
    int paymentMeanFlag(int n) const;

    const DeviceConfiguration &m_configuration;
};
