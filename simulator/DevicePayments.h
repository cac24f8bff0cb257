#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

class DeviceConfiguration;
class DocumentCompletion;

// Payments of the open document: by payment mean, with change where the mean gives it, money out of the
// drawer only when it is there; held by the driver while payment caching is on.
class DevicePayments : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DevicePayments(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration,
                   DocumentCompletion &completion)
        : DevicePart(state, frame), m_configuration(configuration), m_completion(completion)
    {
    }

    int tender2(double amount, int type, const QString &card, const QString &authorisation);
    int resetPayInfo();

    // Registers a payment in the device's document (refusing what the document cannot take).
    int registerPayment(const Payment &p);

private:
    QString overflowDetail(qint64 paid) const;

    const DeviceConfiguration &m_configuration;
    DocumentCompletion &m_completion;
};
