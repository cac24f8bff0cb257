#pragma once

#include <QString>
#include <stdexcept>

// A dispatch failure of the driver: unknown operation, wrong arguments, a module fault, or a driver
// that cannot be created. Caught at each command's boundary; never crosses the event loop.
class DriverError : public std::runtime_error
{
public:
    explicit DriverError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    QString description() const { return m_description; }

private:
    QString m_description;
};
