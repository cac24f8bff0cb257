#pragma once

#include <QString>

// The nine document kinds: 1 sale, 2 annulment, 3 text, 4 cash-in, 5 cash-out, 6 return, 7 text without a
// number, 8 purchase, 9 purchase return.
class DocumentKind
{
public:
    static bool isFiscal(int kind);
    static bool hasPositions(int kind);
    static int moneyDirection(int kind); // +1 money in, -1 money out
    static QString title(int kind);      // as printed
};
