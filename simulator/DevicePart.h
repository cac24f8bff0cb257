#pragma once

#include "CommandFrame.h"
#include "DeviceState.h"
#include "ResultCode.h"

#include <cmath>

class DriverState;

// Base of the parts of the model: each part models one side of the device over the shared state (its
// values, clock, model and open document at hand) and runs its commands in the shared command frame,
// which gives it the driver's values too.
class DevicePart
{
protected:
    DevicePart(DeviceState &state, CommandFrame &frame)
        : m_state(state), m_frame(frame), m_values(state.values()), m_document(state.document()),
          m_clock(state.clock()), m_model(state.model())
    {
    }

    int fail(int code, const QString &detail = QString()) { return m_frame.fail(code, detail); }
    QString tr(const char16_t *ru, const char16_t *en) const { return m_frame.tr(ru, en); }
    const SimulatorSettings &settings() const { return m_state.settings(); }
    int majorVersion() const { return m_state.settings().majorVersion; }
    DriverState &driverState() const { return m_frame.driverState(); }
    // The open document is over (ended or cancelled): the device's and the driver's part of it.
    void clearDocument();

    // A whole number written as text ("3", "3.0", "3,0"); false for anything else.
    static bool parseWhole(const QString &text, qint64 *value)
    {
        QString t = text.trimmed();
        t.replace(u',', u'.');
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e15)
            return false;
        if (d != std::floor(d))
            return false;
        *value = static_cast<qint64>(d);
        return true;
    }

    DeviceState &m_state;
    CommandFrame &m_frame;
    DeviceValues &m_values;
    OpenDocument &m_document;
    const DeviceClock &m_clock;
    const DeviceModel &m_model;
};
