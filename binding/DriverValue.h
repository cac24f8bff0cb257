#pragma once

#include <QVariant>

// How windows take the values information calls return.
namespace DriverValue {

// A value as a 32-bit integer: rounded half to even, clamped to the range; 0 when it is not a number.
qint32 whole32(const QVariant &value);
// The same, as a 16-bit integer.
qint16 whole16(const QVariant &value);
// A flag counts as set only when it is exactly 1.
inline bool flag(const QVariant &value)
{
    return whole32(value) == 1;
}

} // namespace DriverValue
