#pragma once

#include <QStringList>

// The exchange speeds of the registrar's port, by position: the value sent for a speed is its position in
// the list, the same in the start window and in the main window's exchange-speed dialog.
namespace ExchangeSpeeds {

// "4800" to "1M" (positions 0 to 9): what the start window offers.
inline QStringList all()
{
    using namespace Qt::StringLiterals;
    return {u"4800"_s,  u"9600"_s,   u"19200"_s, u"38400"_s, u"57600"_s,
            u"76800"_s, u"115200"_s, u"0.25M"_s, u"0.5M"_s,  u"1M"_s};
}

// "4800" to "115200" (positions 0 to 6): what the exchange-speed dialog sets on the device.
inline QStringList upTo115200()
{
    return all().mid(0, 7);
}

} // namespace ExchangeSpeeds
