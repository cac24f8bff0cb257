#pragma once

#include <QString>

namespace CardNumber {

// A payment card's number as a receipt, the logs and the call journal show it: every digit but the last
// four masked with '*', everything else (spaces, dashes) kept ("**** **** **** 5678").
inline QString masked(const QString &card)
{
    QString out = card;
    int digits = 0;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (!out.at(i).isDigit())
            continue;
        if (++digits > 4)
            out[i] = u'*';
    }
    return out;
}

} // namespace CardNumber
