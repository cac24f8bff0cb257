#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <span>
#include <vector>

class TarvikDevice;

// The arguments of one driver call as the dispatcher has checked and converted them, by position:
// i(k)/n(k) a whole number, s(k) a text (also a number given as text), d(k) a double, t(k) a date.
// raw holds the call's arguments as given; a command writes its by-reference outputs there.
struct DriverArgs
{
    QVariantList &raw;
    std::vector<qint64> ints;
    std::vector<QString> texts;
    std::vector<double> doubles;
    std::vector<QDate> dates;
    qint64 i(int k) const { return ints[static_cast<size_t>(k)]; }
    int n(int k) const { return static_cast<int>(ints[static_cast<size_t>(k)]); }
    const QString &s(int k) const { return texts[static_cast<size_t>(k)]; }
    double d(int k) const { return doubles[static_cast<size_t>(k)]; }
    QDate t(int k) const { return dates[static_cast<size_t>(k)]; }
};

// One operation of the driver as the dispatcher calls it: its name, its arguments (one letter each:
// i whole number, s text, d double, t date, q number or numeric text, o by-reference output) and the
// handler that runs it on the device. Each part of the device declares the operations it implements in
// a table of its own .cpp file (its commands()); DriverDispatcher.cpp lists the parts' tables.
struct DriverCommand
{
    const char *name;
    const char *signature;
    QVariant (*handler)(TarvikDevice &device, DriverArgs &args);
};

using DriverCommands = std::span<const DriverCommand>;

// A command's result code as the driver returns it (a 32-bit integer).
inline QVariant resultCode(int code)
{
    return QVariant::fromValue<qint32>(code);
}
