#pragma once
// The local store's register of meters (one bookkeeping row per meter ever seen). The connect
// sequence enters each meter of the panel's list that the store does not know yet, so that
// its archives can be read later.

#include <QtGlobal>

namespace zef {

class KnownMeters {
public:
    virtual ~KnownMeters() = default;
    virtual bool containsMeter(quint32 serial) = 0;
    // Adds the meter with nothing read yet and writes it to disk.
    virtual void addMeter(quint32 serial) = 0;
};

} // namespace zef
