#pragma once
// One row of the store's "data.d" as the database takes it: the meter, the archive kind, the
// panel's local time (no zone, no shift), the flags word, the fourteen values exactly as stored
// and the key of the values (their bytes, with -0 written as 0 and every NaN as one NaN, so
// that the database counts as the same record what the store counts as the same record).

#include "store/TableFormat.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace zef {

struct PushRow
{
    quint32 meterSerial = 0;
    int kind = 0;
    double dateMs = 0.0;  // store milliseconds; 0.0 is the empty date-time
    qint64 flags = 0;
    std::array<double, 14> values{};
};

// The row from the data of "data.d" fields 0..DataD1 + 13 (TStoreTable::ScanRows).
PushRow PushRowFromFields(const FieldSpan *fields);

// The 112 bytes of the value key (see above), little-endian.
QByteArray ValueKeyBytes(const std::array<double, 14> &values);

// A double as PostgreSQL reads it back to the same bits: 17 significant digits, "-0",
// "NaN", "Infinity", "-Infinity".
QByteArray DoubleText(double value);
// The panel's local time as a timestamp without zone, "yyyy-MM-dd hh:mm:ss.zzz";
// "-infinity" for the empty date-time.
QByteArray TimestampText(double dateMs);

// The row as a line of COPY's text form (columns as PushColumnList(), ending in '\n'),
// appended to `out`. `panelSerial` empty is NULL.
void AppendCopyLine(QByteArray &out, const PushRow &row, std::optional<quint32> panelSerial);
// The row as one parenthesized tuple of an INSERT's VALUES list, appended to `out`.
void AppendValuesTuple(QByteArray &out, const PushRow &row, std::optional<quint32> panelSerial);
// "panel_serial, meter_serial, kind, at, flags, value_key, d1, ..., d14".
QByteArray PushColumnList();

} // namespace zef
