#pragma once

#include "DeviceTiming.h"
#include "Requires.h"

#include <QString>
#include <functional>

class DeviceState;
class DriverState;
struct SimulatorSettings;

// The frame every command of the driver runs in: the device must be initialised and answering, a fault
// injected by the simulator's settings refuses the command, the requirements are checked, and what the
// command changed is one transaction of the device's store: written (with what it printed, and the
// tape's new length) when the command is accepted, undone when it is refused. What it printed goes on the
// tape after the commit. The extended error describes the last refusal.
class CommandFrame
{
public:
    using Step = std::function<int()>; // a result code: 0 goes on, anything else refuses

    explicit CommandFrame(DeviceState &state) : m_state(state) {}

    // The driver's values: of the driver session, which gives them to the frame when it is made.
    void attachDriver(DriverState &driver) { m_driver = &driver; }
    DriverState &driverState() const { return *m_driver; }

    int run(const char *name, const Requires &needs, const Step &body);
    // Requirements, the command's own parameter checks, more requirements, then the body.
    int run(const char *name, const Requires &before, const Step &parameters, const Requires &after,
            const Step &body);
    // Requirements a command can only state once it knows its parameters.
    int check(const Requires &needs);

    // Refuses with a code and its text (with a detail after a colon) as the extended error.
    int fail(int code, const QString &detail = QString());
    QString tr(const char16_t *ru, const char16_t *en) const;
    int printerFault();
    // Stores what the command printed, as part of accepting it, and makes ready to write it to the tape:
    // the printer's fault when the tape cannot be written.
    int printPending();
    // Writes what an accepted command printed to the tape, once the command is committed.
    void printCommitted();
    // With a registry to follow, reads the faults and the clock offset again when the registry file has
    // changed. Returns why the file could not be read (it does not parse: the last good settings stay),
    // or nothing.
    QString reloadFaults();
    // With a registry to follow, reads the simulator's settings again (at InitDevice): the model takes
    // effect, the faults too. Returns why the file could not be read, or nothing.
    QString reloadSettings();

    // With the "Timing" setting on, sleeps as long as the device takes for the call just made: the
    // transfer of its request and answer (bytes, unframed) when it reached the device, and the work of the
    // command the frame last ran. Called once the call is done, outside the store's transaction, so that
    // another program asking for the device meanwhile gets its answer.
    void takeDeviceTime(const QString &operation, qsizetype requestBytes, qsizetype answerBytes);

private:
    // Takes the freshly read settings the given way unless the registry did not parse.
    QString takeSettings(const SimulatorSettings &fresh,
                         void (SimulatorSettings::*take)(const SimulatorSettings &));

    DeviceState &m_state;
    DriverState *m_driver = nullptr;
    DeviceTiming::Work m_work;   // what the last command made the device do
    bool m_markDocError = false; // the failing command leaves the document in the error state
    bool m_markPaperOut = false; // the failing command ran out of paper in the open document
};
