/*
 * Converts a variant to a bounded integer: whole() reads it as a double, rounds it and clamps it
 * to the target type, and the two exported functions only choose the width.
 */
#include "DriverValue.h"

#include <cmath>
#include <limits>

namespace DriverValue {
namespace {

template <typename T> T whole(const QVariant &value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    // Uses the current rounding mode, which by default rounds half to even, so 2.5 becomes 2; NaN,
    // infinity and non-numbers give 0 above.
    const double r = std::nearbyint(d);
    // Example: 40000.0 asked for as qint16 clamps to 32767.
    if (r < double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (r > double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(r);
}

} // namespace

qint32 whole32(const QVariant &value)
{
    return whole<qint32>(value);
}

qint16 whole16(const QVariant &value)
{
    return whole<qint16>(value);
}

} // namespace DriverValue
