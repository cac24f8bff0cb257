#pragma once

#include <QDateTime>
#include <QString>

// "Новое устройство": the device's data directory becomes a dated backup beside it, renamed whole in one
// step, and an empty directory takes its place, so the next InitDevice starts a new, empty device there.
// Refused while a program holds the device (between its InitDevice and DeinitDevice).
namespace DeviceReplacement {

struct Result
{
    bool ok = false;
    QString backup; // where the old device went
    QString error;
};

// The program holding the device ("PID 1234, drvtest"); empty when none does (a lock file left by a
// program that ended is not held).
QString holder(const QString &dataDirectory);
// The backup's name for a time: "<directory>-yyyyMMdd-HHmmss" (with "-2", "-3"… when taken).
QString backupPath(const QString &dataDirectory, const QDateTime &when);
Result replace(const QString &dataDirectory, const QDateTime &when);

} // namespace DeviceReplacement
