#pragma once

#include "DeviceClock.h"
#include "DeviceModel.h"
#include "DeviceStore.h"
#include "DeviceValues.h"
#include "DriverLog.h"
#include "OpenDocument.h"
#include "PaperTape.h"
#include "SimulatorSettings.h"

#include <QString>
#include <QStringList>

// The simulated registrar as the parts of the model share it: the settings and the model they make, the
// device's memory (store), paper tape and logs, the device's values, its clock and the open document.
// It owns these pieces, gives each to the parts, and does what spans several of them: loading the device
// and letting it go, starting and undoing a command, the business day and the ЭКЛЗ journal. The driver's
// own values are the driver session's (see DriverSession).
class DeviceState
{
public:
    explicit DeviceState(const SimulatorSettings &settings);
    DeviceState(const DeviceState &) = delete;
    DeviceState &operator=(const DeviceState &) = delete;

    SimulatorSettings &settings() { return m_settings; }
    const SimulatorSettings &settings() const { return m_settings; }
    const DeviceModel &model() const { return m_model; }
    DeviceStore &store() { return m_store; }
    const DeviceStore &store() const { return m_store; }
    PaperTape &tape() { return m_tape; }
    DriverLog &log() { return m_log; }
    DeviceValues &values() { return m_values; }
    const DeviceValues &values() const { return m_values; }
    DeviceClock &clock() { return m_clock; }
    const DeviceClock &clock() const { return m_clock; }
    OpenDocument &document() { return m_document; }
    const OpenDocument &document() const { return m_document; }

    void beginCommand(); // the values' changes begin, and the document is remembered for undoChanges
    void undoChanges();  // the values and the document as the command found them
    // In a command: once the paper is back in a document it ran out in, prints the document's last line
    // again (the line the paper ended on) and clears the mark. False when there was nothing to do.
    bool reprintAfterPaperOut();

    void loadState(); // reads the values and the open document from the store
    void forget();    // the values and the document, when the device is let go
    // Lets the device go (DeinitDevice, or the driver's end): with the Full durability the tape is synced
    // first, so a clean end leaves it whole on the disk; then the store is closed (its lock file removed).
    void closeDevice();

    void openBusinessDayIfNeeded();
    void appendJournal(int docType, qint64 total, const QStringList &text);

private:
    SimulatorSettings m_settings;
    DeviceModel m_model{m_settings};
    DeviceStore m_store;
    PaperTape m_tape;
    DriverLog m_log;
    DeviceValues m_values{m_store};
    DeviceClock m_clock{m_settings, m_values};
    OpenDocument m_document{m_values, m_store, m_tape};
};
