#pragma once
// What a simulated meter wrote into its archives: the bytes of one reading record (hourly,
// daily, monthly, yearly) or one event record, made from the meter's profile, the period and
// a seed. A record depends only on these, never on the ring it lies in, so the same record
// reads the same after the ring has moved on or been cleared, and two panels built from the
// same seed hold the same bytes.
//
// Readings follow the weather: the air temperature runs through the seasons (and the day,
// for hourly records); the heating water is hotter and flows faster the colder it is; outside
// the heating season only the hot-water flow remains. Masses, volumes, heat and operating
// time are the amounts of the period; temperatures and pressures its averages.

#include <QDateTime>
#include <QtGlobal>

namespace zef::sim {

// A record's time stamp; hour 24 is the end of the day (daily, monthly and yearly records).
struct RecordStamp {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The meter behind a set of rings.
struct MeterProfile {
    quint64 seed = 0;   // the meter's own variety
    double flow = 5.0;  // supply mass flow in t/h at an outdoor temperature of 0 °C
    int system = 1;     // heating system 0..15; systems 3 and up have a third pipe (M3)
};

constexpr int kReadingRecordBytes = 64;
constexpr int kEventRecordBytes = 8;

// The 64-byte reading record of the period [start, end) stamped `stamp`. `kind` 1..4
// (1 hourly) decides how much the values wander; `salt` tells records apart.
void MakeReadingRecord(const MeterProfile &meter, int kind, const QDateTime &start, const QDateTime &end,
                       const RecordStamp &stamp, quint64 salt, char *out);

// The 8-byte event record number `sequence` of the meter's event archive. Records come in
// pairs: an even number begins an event (code bit 7 set), the odd one after it ends it.
void MakeEventRecord(const MeterProfile &meter, qint64 sequence, const RecordStamp &stamp, char *out);

// The numbers of the events the simulated meters raise (all have names in the tool).
int SimulatedEventNumber(const MeterProfile &meter, qint64 pair);

} // namespace zef::sim
