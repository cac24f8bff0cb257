#pragma once

#include "Driver.h"

#include <QLibrary>
#include <QString>
#include <memory>

struct tarvik_value;

// A driver served by a driver module (a shared library speaking the contract of tarvik_driver.h).
class ModuleDriver : public Driver
{
public:
    // Loads `modulePath`, checks the contract version and creates the object for `progId`.
    // Throws DriverError with the precise reason when it cannot.
    ModuleDriver(const QString &modulePath, const QString &progId);
    ~ModuleDriver() override;

    QString modulePath() const { return m_library.fileName(); }

    // The contract version a module file declares; -1 with `error` set when it is not a driver module.
    static int contractVersion(const QString &modulePath, QString *error = nullptr);

protected:
    QVariant invoke(const QString &operation, QVariantList &args) override;

private:
    struct Exports;
    QLibrary m_library;
    std::unique_ptr<Exports> m_api;
    void *m_object = nullptr;
};
