#pragma once

#include "DocumentDataStore.h"
#include "ModelVersion.h"

#include <memory>

class Driver;

// What the driver windows share about the device: the driver, the registrar's model, whether payment
// caching was switched on at initialisation, and the extra document data. The main window owns it and
// hands it to the windows it opens; a test builds one with a recording driver.
class DeviceContext
{
public:
    explicit DeviceContext(std::shared_ptr<Driver> driver, ModelVersion version = {}, bool cashPay = false)
        : version(version), m_bCashPay(cashPay), m_tarvik(std::move(driver))
    {
    }

    // The driver of the program; each window keeps its own reference while it is open.
    std::shared_ptr<Driver> GetTarvik() const { return m_tarvik; }
    Driver &driver() const { return *m_tarvik; }

    ModelVersion version;
    bool m_bCashPay = false;
    DocumentDataStore documentData;

private:
    std::shared_ptr<Driver> m_tarvik;
};
