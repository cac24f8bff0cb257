/*
 * Checks tax chains and spreads the tax of an amount over four rates by walking the chain's groups
 * recursively. compute starts at group 1. Each non-empty tax in a group adds to its rate's total,
 * then recurses into that tax's own group on a new base: raised by an added tax, lowered by an
 * included one.
 */
#include "TaxChain.h"

namespace {
// Rounds the magnitude half up, then restores the sign, so halves go away from zero: 5/2 gives 3
// and -5/2 gives -3. A zero divisor gives 0.
qint64 divRound(qint64 num, qint64 den)
{
    if (den == 0)
        return 0;
    const bool neg = (num < 0) != (den < 0);
    const qint64 a = num < 0 ? -num : num;
    const qint64 b = den < 0 ? -den : den;
    const qint64 q = (a + b / 2) / b;
    return neg ? -q : q;
}
} // namespace

qint64 TaxChain::includedTax(qint64 amount, int rate)
{
    // Tax held inside a gross amount: 11800 kopecks at rate 1800 gives 11800·1800/11800 = 1800.
    return divRound(amount * rate, 10000 + rate);
}

qint64 TaxChain::addedTax(qint64 amount, int rate)
{
    return divRound(amount * rate, 10000);
}

QString TaxChain::normalise(const QString &chain, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (chain.size() != 20)
        return refuse(QStringLiteral("цепочка должна содержать 20 символов"));
    QString out = chain;
    for (QChar &c : out) {
        if (c >= u'1' && c <= u'4')
            c = QChar(u'a' + (c.unicode() - u'1'));
        // After the digits are mapped, only '0', 'A'..'D' and 'a'..'d' remain.
        if (c != u'0' && !(c >= u'A' && c <= u'D') && !(c >= u'a' && c <= u'd'))
            return refuse(QStringLiteral("недопустимый символ \"%1\"").arg(c));
    }
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 20; ++i) {
        const QChar c = out[i];
        if (c == u'0')
            continue;
        const int letter = c.toUpper().unicode() - u'A';
        // Each tax is allowed once in the whole chain, which also bounds how deep computeGroup can
        // recurse.
        if (seen[letter])
            return refuse(QStringLiteral("налог %1 встречается дважды").arg(letter + 1));
        seen[letter] = true;
        // Position i lies in group i/4, and groups 2..5 follow taxes 1..4. So 'b' at position 8
        // gives (8-4)/4 = 1 and would sit in its own group.
        if (i >= 4 && (i - 4) / 4 == letter)
            return refuse(QStringLiteral("налог %1 вложен сам в себя").arg(letter + 1));
    }
    return out;
}

void TaxChain::computeGroup(const QString &chain, int start, qint64 base, const std::array<int, 4> &rates,
                            Result &result, int depth)
{
    // Guards against chains that skipped normalise.
    if (depth > 4)
        return;
    for (int i = start; i < start + 4 && i < chain.size(); ++i) {
        const QChar c = chain[i];
        if (c == u'0')
            continue;
        const int letter = c.toUpper().unicode() - u'A';
        if (letter < 0 || letter > 3)
            continue;
        const bool direct = c.isUpper();
        const qint64 t = direct ? addedTax(base, rates[letter]) : includedTax(base, rates[letter]);
        result.tax[letter] += t;
        if (direct)
            result.added += t;
        // Tax L's dependents start at 4·(L+1), so tax A's are positions 4..7.
        computeGroup(chain, 4 * (letter + 1), direct ? base + t : base - t, rates, result, depth + 1);
    }
}

TaxChain::Result TaxChain::compute(const QString &chain, qint64 amount, const std::array<int, 4> &rates)
{
    Result r;
    if (chain.size() == 20)
        computeGroup(chain, 0, amount, rates, r, 0);
    return r;
}
