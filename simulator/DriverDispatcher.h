#pragma once

#include "DriverCommand.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <optional>

class TarvikDevice;

// Late binding of the driver's operations: an operation name and positional arguments (QVariant
// carrying the automation type) are checked against the operation's argument list, converted the way an
// automation server coerces them, and passed to the device. By-reference outputs are written back into
// the arguments.
class DriverDispatcher
{
public:
    explicit DriverDispatcher(TarvikDevice &device) : m_device(device) {}

    // True when the operation ran: *result holds its value; outputs lists the arguments it replaced.
    // False on a dispatch failure, described by *error.
    bool invoke(const QString &operation, QVariantList &args, QVariant *result, QString *error,
                QVector<int> *outputs = nullptr);

    static QStringList operations();
    // An operation's arguments, one letter each: i whole number, s text, d double, t date, q number or
    // numeric text, o by-reference output; nothing for an operation it does not know.
    static std::optional<QByteArray> signature(const QString &operation);

    // The parts' tables of operations, as the dispatcher reads them.
    static std::span<const DriverCommands> commandTables();

private:
    TarvikDevice &m_device;
};
