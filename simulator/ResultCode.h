#pragma once

#include "ProtocolNumbers.h"

#include <QString>

// Result codes of the simulated registrar (named in ResultCodes) and their texts in the two message
// languages.
class ResultCode : public ResultCodes
{
public:
    // Languages offered by the driver: identifiers are Windows language identifiers.
    enum Language { Russian = 1049, English = 1033 };

    static QString text(int code, Language language);
    static bool isKnown(int code);
    static int lastCode() { return PurchaseModeOff; }
};
