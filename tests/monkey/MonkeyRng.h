#pragma once

#include <QList>
#include <cstdint>
#include <random>

// The monkey's only source of chance: one 64-bit Mersenne twister seeded from the run's seed, so a run
// is repeated exactly by its seed. Bounded numbers are taken by rejection, not by a library
// distribution, so the sequence is the same with every standard library.
class MonkeyRng
{
public:
    explicit MonkeyRng(std::uint64_t seed) : m_engine(seed) {}

    std::uint64_t next() { return m_engine(); }

    // 0 <= result < bound (bound > 0).
    std::uint64_t below(std::uint64_t bound)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        std::uint64_t v;
        do
            v = m_engine();
        while (v >= limit);
        return v % bound;
    }
    int below(int bound) { return static_cast<int>(below(static_cast<std::uint64_t>(bound))); }
    qsizetype index(qsizetype size)
    {
        return static_cast<qsizetype>(below(static_cast<std::uint64_t>(size)));
    }
    // lo <= result <= hi
    qint64 between(qint64 lo, qint64 hi)
    {
        return lo + static_cast<qint64>(below(static_cast<std::uint64_t>(hi - lo) + 1));
    }
    // True with probability per / 1000.
    bool perMille(int per) { return below(1000) < per; }

    template <typename T> const T &pick(const QList<T> &list) { return list.at(index(list.size())); }

private:
    std::mt19937_64 m_engine;
};
