#pragma once

#include "Registry.h"

#include <QList>
#include <QPair>
#include <QString>

// The simulator's registry values the panel changes, written at once (the simulator reads the faults and
// the clock offset at its next command, the model at its next InitDevice).
namespace PanelSettings {

// Sets values of the simulator's key and saves the registry. False with the reason.
bool write(const QList<QPair<QString, RegistryValue>> &values, QString *error);
bool write(const QString &name, const RegistryValue &value, QString *error);

} // namespace PanelSettings
