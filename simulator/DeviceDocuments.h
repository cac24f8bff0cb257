#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"
#include "PaperTape.h"

#include <QStringList>

class DeviceConfiguration;
class DeviceGraphics;
class DevicePayments;
class DocumentCompletion;

// Documents of the nine kinds: opening one (with its header), its extra data, ending and cancelling it,
// the emergency cancellation of an interrupted one, the cash drawer and the duplicate of the last
// receipt.
class DeviceDocuments : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceDocuments(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration,
                    DeviceGraphics &graphics, DevicePayments &payments, DocumentCompletion &completion)
        : DevicePart(state, frame), m_configuration(configuration), m_graphics(graphics),
          m_payments(payments), m_completion(completion)
    {
    }

    int startDocument(int type, int section, const QString &order, const QString &clerk);
    int setExtraDocData(int value42, int value81, int value82, const QString &value80);
    int setExtraDocData2(const QString &value42, const QString &value81, const QString &value82,
                         const QString &value80);
    int endDocument();
    int cancelDocument();
    int resetError();
    int openDrawer();
    int printDuplicate();

private:
    int openDocument(int type, int section, const QString &order, const QString &clerk);
    TapeLines headLines(int type, int section, const QString &order, const QString &who);

    const DeviceConfiguration &m_configuration;
    DeviceGraphics &m_graphics;
    DevicePayments &m_payments;
    DocumentCompletion &m_completion;
};
