#pragma once

#include "Driver.h"

#include <QString>
#include <memory>

// Finds a driver by its ProgID as an automation client does and creates it:
//   HKEY_CLASSES_ROOT\<ProgID>\CLSID            (default value: the class identifier)
//   HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (default value: the module's file path)
namespace DriverLoader {

struct Registration
{
    QString classId;
    QString modulePath;
};

// The registration of `progId`; throws DriverError saying what is missing.
Registration lookup(const QString &progId);

// Creates the driver; throws DriverError with the precise reason when it cannot (ProgID not registered,
// module file missing, not a driver module, wrong contract version, module does not serve the ProgID).
std::shared_ptr<Driver> create(const QString &progId);

} // namespace DriverLoader
