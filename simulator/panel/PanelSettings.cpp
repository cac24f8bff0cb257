/*
 * Writes the given values under the simulator's registry key for the current user, then syncs the
 * registry. It stops at the first failure and reports the registry's own error string.
 */
#include "PanelSettings.h"

#include "SimulatorSettings.h"

namespace PanelSettings {

bool write(const QList<QPair<QString, RegistryValue>> &values, QString *error)
{
    Registry reg(Registry::CurrentUser);
    bool ok = reg.isValid();
    for (const auto &v : values)
        ok = ok && reg.setValue(SimulatorSettings::keyPath(), v.first, v.second);
    ok = ok && reg.sync();
    if (!ok)
        *error = reg.errorString();
    return ok;
}

bool write(const QString &name, const RegistryValue &value, QString *error)
{
    return write({{name, value}}, error);
}

} // namespace PanelSettings
