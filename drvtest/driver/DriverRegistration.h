#pragma once

#include <QString>

// Registers a driver module under a ProgID, as regsvr32 does for automation servers:
//   HKEY_CLASSES_ROOT\<ProgID>\CLSID and HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32.
namespace DriverRegistration {

struct Outcome
{
    bool ok = false;
    bool kept = false; // a usable registration was there already and was left alone
    QString message;   // what was done, or why not
};

// The module must load and serve the ProgID. With `ifUnregistered`, a registration whose module file
// exists is kept as it is.
Outcome registerModule(const QString &progId, const QString &modulePath, bool ifUnregistered);
Outcome unregisterModule(const QString &progId);

// Where an installed copy of the toolkit keeps the simulated registrar: beside the program's folder, in
// ../<libdir>/tarvik/. Empty when there is none.
QString installedSimulator(const QString &programDirectory, const QString &libDirectory);

} // namespace DriverRegistration
