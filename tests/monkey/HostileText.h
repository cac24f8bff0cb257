#pragma once

#include "MonkeyRng.h"

#include <QString>

// What the monkey types into a field: plain numbers as a cashier would type them, numbers past every
// limit, negatives, empty and blank text, Cyrillic, control characters, 300-character strings, "NaN"
// and "inf" words, format and markup strings, characters outside the basic plane. The field's own first
// text comes back now and then, so a form spoilt by hostile input can still be used.
//
// The text never holds a '/': fields that name files (the start window's log files) would otherwise
// reach paths outside the run's temporary folders. A backslash only names a file in the log folder.
class HostileText
{
public:
    explicit HostileText(MonkeyRng &rng) : m_rng(rng) {}

    // A text for a field whose first text was `original`.
    QString next(const QString &original);
    // Text of `length` characters drawn from digits, Latin and Cyrillic letters, blanks and signs.
    QString randomChars(int length);

    // The fixed texts the generator draws on, for the tests.
    static QStringList hostileWords();

private:
    QString number();
    QString word();

    MonkeyRng &m_rng;
};
