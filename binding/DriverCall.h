#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// One call through the driver, as seen at its single observable point.
struct DriverCall
{
    QString operation;
    QVariantList arguments; // as passed in, with their types
    QVariantList outputs;   // the arguments after the call (by-reference outputs written back)
    QVariant result;
    QString error; // non-empty when the call failed with DriverError
    qint64 nanoseconds = 0;
};
