#pragma once

#include "CommandFrame.h"
#include "DeviceConfiguration.h"
#include "DeviceDocuments.h"
#include "DeviceEklz.h"
#include "DeviceGraphics.h"
#include "DeviceInformation.h"
#include "DeviceLineDisplay.h"
#include "DevicePayments.h"
#include "DevicePositions.h"
#include "DeviceReports.h"
#include "DeviceShift.h"
#include "DeviceState.h"
#include "DeviceStore.h"
#include "DeviceTextLines.h"
#include "DocumentCompletion.h"
#include "DriverLog.h"
#include "DriverSession.h"
#include "PaperTape.h"
#include "ResultCode.h"
#include "SimulatorSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

// The simulated Tarvik registrar together with its driver: the driver's side (languages, logging,
// connection settings, payment caching, driver options) and the device's side (shift, documents,
// counters, fiscal memory, ЭКЛЗ, settings, printer). Acting operations return a ResultCode; each
// accepted one is one transaction of the device's store. The device is modelled by parts sharing one
// state (see DeviceState); this class holds them together. The driver's operations are called by name
// through DriverDispatcher, or on the part that implements them.
class TarvikDevice
{
public:
    // With followRegistry, the simulator's settings are read again from the registry at InitDevice, and
    // the faults and the clock offset whenever the registry file changes, so a user can inject them while
    // working.
    explicit TarvikDevice(const SimulatorSettings &settings, bool followRegistry = false);
    TarvikDevice();
    ~TarvikDevice();
    TarvikDevice(const TarvikDevice &) = delete;
    TarvikDevice &operator=(const TarvikDevice &) = delete;

    // The device clock runs from this source plus the offset set by SetDate/SetTime.
    void setClock(std::function<QDateTime()> clock) { m_state.clock().setSource(std::move(clock)); }
    const SimulatorSettings &settings() const { return m_state.settings(); }
    bool isInitialised() const { return m_state.store().isOpen(); }
    QString dataDirectory() const { return m_state.settings().effectiveDataDirectory(); }
    // The device's memory, for tests and benchmarks that look at how it is kept.
    DeviceStore &store() { return m_state.store(); }

    // The parts of the device, each with the driver operations it implements (see DriverCommand.h):
    // the driver's own side, and the device's.
    DriverSession &driver() { return m_driver; }
    CommandFrame &frame() { return m_frame; }
    DeviceShift &shift() { return m_shift; }
    DeviceDocuments &documents() { return m_documents; }
    DevicePositions &positions() { return m_positions; }
    DevicePayments &payments() { return m_payments; }
    DeviceTextLines &textLines() { return m_text; }
    DeviceReports &reports() { return m_reports; }
    DeviceEklz &eklz() { return m_eklz; }
    DeviceConfiguration &configuration() { return m_configuration; }
    DeviceGraphics &graphics() { return m_graphics; }
    DeviceLineDisplay &lineDisplay() { return m_lineDisplay; }
    // Information: values, not result codes; -1 (empty text) for what the model lacks or before
    // InitDevice. They leave the extended error of the last command alone.
    DeviceInformation &information() { return m_information; }

    // Model features by version.
    bool hasEklz() const { return m_state.model().hasEklz(); }
    bool hasLineDisplay() const { return m_state.model().hasLineDisplay(); }
    int counterCount() const { return m_state.model().counterCount(); }

private:
    DeviceState m_state;
    CommandFrame m_frame{m_state};
    DriverSession m_driver{m_state, m_frame};
    DeviceConfiguration m_configuration{m_state, m_frame};
    DeviceGraphics m_graphics{m_state, m_frame};
    DocumentCompletion m_completion{m_state, m_frame, m_configuration, m_graphics};
    DevicePayments m_payments{m_state, m_frame, m_configuration, m_completion};
    DevicePositions m_positions{m_state, m_frame, m_configuration};
    DeviceDocuments m_documents{m_state, m_frame, m_configuration, m_graphics, m_payments, m_completion};
    DeviceTextLines m_text{m_state, m_frame};
    DeviceReports m_reports{m_state, m_frame, m_configuration};
    DeviceShift m_shift{m_state, m_frame, m_reports};
    DeviceEklz m_eklz{m_state, m_frame};
    DeviceLineDisplay m_lineDisplay{m_state, m_frame};
    DeviceInformation m_information{m_state, m_frame, m_configuration};
};
