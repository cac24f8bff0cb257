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

// Why `progId` cannot name a registration (empty when it can). A ProgID is a key directly below
// HKEY_CLASSES_ROOT: not empty, without '\', '/' or control characters, none of the keys the classes
// root keeps for itself (CLSID, Interface, TypeLib, AppID, ...), no file extension (".txt") and not the
// key of every file ("*").
QString progIdProblem(const QString &progId);

// The module must load and serve the ProgID. With `ifUnregistered`, a registration whose module file
// exists is kept as it is.
Outcome registerModule(const QString &progId, const QString &modulePath, bool ifUnregistered);
// Removes the ProgID's key and its class registration CLSID\{...}, the latter only when it is the
// ProgID's own: its InprocServer32 names a module, its ProgID value names this ProgID and no other
// ProgID names the class.
Outcome unregisterModule(const QString &progId);

// Where an installed copy of the toolkit keeps the simulated registrar: beside the program's folder, in
// ../<libdir>/tarvik/. Empty when there is none.
QString installedSimulator(const QString &programDirectory, const QString &libDirectory);

} // namespace DriverRegistration
