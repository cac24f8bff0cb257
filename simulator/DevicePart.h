#pragma once

#include "CommandFrame.h"
#include "DeviceState.h"

#include <cmath>

// Base of the parts of the model: each part models one side of the device over the shared state and
// runs its commands in the shared command frame.
class DevicePart
{
protected:
    DevicePart(DeviceState &state, CommandFrame &frame) : m_state(state), m_frame(frame) {}

    int fail(int code, const QString &detail = QString()) { return m_frame.fail(code, detail); }
    QString tr(const char16_t *ru, const char16_t *en) const { return m_frame.tr(ru, en); }
    const SimulatorSettings &settings() const { return m_state.settings(); }
    int majorVersion() const { return m_state.settings().majorVersion; }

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
};
