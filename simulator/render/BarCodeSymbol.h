#pragma once

#include "PrintLine.h"

#include <QBitArray>
#include <QString>

// A bar code's bars as the printer prints them, encoded by libzint: one row of modules (narrowest bars
// and spaces), and the text printed with it. A value the code type cannot encode gives no bars but the
// text the printer prints instead: the device's answer to such a value. A value libzint would change
// to encode it (another number system, padding) is refused the same way: the printer never prints a
// symbol that reads as another value.
struct BarCodeSymbol
{
    QBitArray modules; // true: a bar
    QString text;      // the human-readable text (the value with its check digit, if any)
    QString error;     // not empty: what is printed instead of the bars

    bool isValid() const { return error.isEmpty(); }

    static BarCodeSymbol encode(const PrintBarCode &code);
    // The quiet zone kept blank on each side of the bars, in modules.
    static int quietModules(BarCodeType type);
};
