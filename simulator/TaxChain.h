#pragma once

#include <QString>
#include <array>

// A tax chain: 20 characters in five groups of four. Group 1 holds the first-level taxes, group L+1 the
// taxes computed after tax L. "A".."D": tax 1..4 charged on top of the amount; "a".."d": tax included
// in the amount; "0": empty; "1".."4" are read as "a".."d".
class TaxChain
{
public:
    struct Result
    {
        std::array<qint64, 4> tax{}; // kopecks per tax rate
        qint64 added = 0;            // what direct taxes add to the amount
    };

    // The chain in its canonical form, or an empty string with the reason when it is not a chain.
    static QString normalise(const QString &chain, QString *why);
    // Taxes of an amount (kopecks); rates in hundredths of a per cent.
    static Result compute(const QString &chain, qint64 amount, const std::array<int, 4> &rates);
    // Tax included in / added to an amount, rounded half up.
    static qint64 includedTax(qint64 amount, int rate);
    static qint64 addedTax(qint64 amount, int rate);

private:
    static void computeGroup(const QString &chain, int start, qint64 base, const std::array<int, 4> &rates,
                             Result &result, int depth);
};
