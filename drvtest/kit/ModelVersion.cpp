/*
 * Reads the registrar's major and minor version from device information and maps the major version
 * to the number of counters the statistics window shows.
 */
#include "ModelVersion.h"

#include "Driver.h"
#include "DriverValue.h"
#include "ProtocolNumbers.h"

ModelVersion ModelVersion::read(Driver &driver)
{
    ModelVersion v;
    // The major version is asked before the minor one, two separate driver calls.
    v.m_MajorVersion = DriverValue::whole32(driver.deviceInfo(DeviceInfo::MajorVersion));
    v.m_MinorVersion = DriverValue::whole32(driver.deviceInfo(DeviceInfo::MinorVersion));
    return v;
}

qint32 ModelVersion::readMajor(Driver &driver)
{
    return DriverValue::whole32(driver.deviceInfo(DeviceInfo::MajorVersion));
}

ModelVersion ModelVersion::readMajorOnly(Driver &driver)
{
    ModelVersion v;
    v.m_MajorVersion = readMajor(driver);
    return v;
}

int ModelVersion::counterCount() const
{
    // Version 5 gives 40 counters and version 6 gives 56; every other major version gives 38,
    // including 0 when nothing was read.
    switch (m_MajorVersion) {
    case 5:
        return 40;
    case 6:
        return 56;
    default:
        return 38;
    }
}
