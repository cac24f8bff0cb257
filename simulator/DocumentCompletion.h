#pragma once

#include "DevicePart.h"
#include "PaperTape.h"

class DeviceConfiguration;
class DeviceGraphics;

// Ending a document once it is complete: the totals, taxes, payments and change it prints, its counters,
// its copies on the slip printer, its record in the journal; then the document is closed.
class DocumentCompletion : public DevicePart
{
public:
    DocumentCompletion(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration,
                       const DeviceGraphics &graphics)
        : DevicePart(state, frame), m_configuration(configuration), m_graphics(graphics)
    {
    }

    // automatic: ended by its last payment rather than by EndDocument. Refuses a document not paid up.
    int finishDocument(bool automatic);

private:
    TapeLines endLines(int kind, bool automatic);
    void count(int kind, qint64 amount);
    void printSlipCopies(int kind);

    const DeviceConfiguration &m_configuration;
    const DeviceGraphics &m_graphics;
};
