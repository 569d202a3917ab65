#pragma once
// The simulator's one source of variety. SplitMix64: tiny, fast and the same on every
// platform and library version, so a seed always gives the same panel, meters and records.

#include <QtGlobal>

namespace zef::sim {

class Random {
public:
    explicit Random(quint64 seed = 0) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [low, high] (inclusive); low when the range is empty.
    qint64 range(qint64 low, qint64 high)
    {
        if (high <= low)
            return low;
        const quint64 span = quint64(high - low) + 1;
        return low + qint64(next() % span);
    }

    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    // A generator for one purpose, independent of how much the parent has been used for
    // others: adding a field to the scenario does not shift every later value.
    Random fork(quint64 salt) const
    {
        Random r(m_state ^ (salt * 0xD1B54A32D192ED03ull));
        r.next();
        return r;
    }

private:
    quint64 m_state;
};

} // namespace zef::sim
