/*
 * Converts rows of the store into the database's text forms. PushRowFromFields decodes the scanned
 * fields, and ValueKeyBytes builds the normalized key of the values. DoubleText and TimestampText
 * render single values. AppendCopyLine and AppendValuesTuple write a whole row, as a COPY text
 * line or as an INSERT tuple, and both follow the column order of PushColumnList.
 */
#include "fleet/PushRow.h"

#include "archives/ArchiveStore.h"
#include "store/StoreDateTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zef {

PushRow PushRowFromFields(const FieldSpan *fields)
{
    PushRow row;
    // The integers are narrowed to the row's types: the serial to 32 bits and the kind to int.
    row.meterSerial = quint32(SpanToInteger('i', fields[DataVd5]));
    row.kind = int(SpanToInteger('i', fields[DataNarch]));
    row.dateMs = SpanToDateTimeMs('t', fields[DataDate]);
    row.flags = SpanToInteger('i', fields[DataFlags]);
    // The fourteen values are taken from consecutive fields starting at DataD1.
    for (int i = 0; i < kValueCount; ++i)
        row.values[size_t(i)] = SpanToDouble('f', fields[DataD1 + i]);
    return row;
}

QByteArray ValueKeyBytes(const std::array<double, 14> &values)
{
    // 14 values × 8 bytes gives 112 bytes.
    QByteArray bytes(int(values.size() * 8), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i) {
        double v = values[i];
        // -0.0 == 0.0 holds, so this assignment turns -0 into +0 before its bits are taken.
        if (v == 0.0)
            v = 0.0;  // -0 is the same value as 0
        quint64 bits = 0;
        // NaNs whose bits differ all map to this one pattern, so they produce the same key.
        if (std::isnan(v))
            bits = 0x7FF8000000000000ull;  // every NaN is the same value
        else
            std::memcpy(&bits, &v, sizeof bits);
        // Bytes are written least significant first whatever the host's order: 1.0 (bits
        // 0x3FF0000000000000) becomes 00 00 00 00 00 00 f0 3f.
        for (int b = 0; b < 8; ++b)
            bytes[qsizetype(i * 8 + size_t(b))] = char((bits >> (8 * b)) & 0xFF);
    }
    return bytes;
}

QByteArray DoubleText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    char text[40];
    // %.17g gives enough digits to round-trip any double: 0.1 prints as "0.10000000000000001" and
    // -0.0 as "-0".
    const int n = std::snprintf(text, sizeof text, "%.17g", value);
    return QByteArray(text, n);
}

QByteArray TimestampText(double dateMs)
{
    const QDateTime at = StoreMsToDateTime(dateMs);
    // An invalid or empty date-time is written as "-infinity", which is still a valid timestamp
    // for the NOT NULL column.
    if (!at.isValid())
        return QByteArrayLiteral("-infinity");
    const QDate d = at.date();
    const QTime t = at.time();
    char text[40];
    // Fixed-width, zero-padded fields with milliseconds and no zone.
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                                t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(text, n);
}

namespace {

void AppendHex(QByteArray &out, const QByteArray &bytes)
{
    // Each byte becomes two lowercase hex digits, high nibble first.
    static const char digits[] = "0123456789abcdef";
    for (char c : bytes) {
        out.append(digits[(uchar(c) >> 4) & 0xF]);
        out.append(digits[uchar(c) & 0xF]);
    }
}

} // namespace

void AppendCopyLine(QByteArray &out, const PushRow &row, std::optional<quint32> panelSerial)
{
    // "\N" is the NULL marker of COPY's text form.
    out.append(panelSerial ? QByteArray::number(*panelSerial) : QByteArrayLiteral("\\N"));
    out.append('\t').append(QByteArray::number(row.meterSerial));
    out.append('\t').append(QByteArray::number(row.kind));
    out.append('\t').append(TimestampText(row.dateMs));
    out.append('\t').append(QByteArray::number(row.flags));
    // COPY's text form takes a backslash as "\\": the bytea text "\x.." is written "\\x..".
    out.append("\t\\\\x");
    AppendHex(out, ValueKeyBytes(row.values));
    for (double v : row.values)
        out.append('\t').append(DoubleText(v));
    out.append('\n');
}

void AppendValuesTuple(QByteArray &out, const PushRow &row, std::optional<quint32> panelSerial)
{
    out.append('(');
    // In SQL text an unknown panel is the NULL keyword.
    out.append(panelSerial ? QByteArray::number(*panelSerial) : QByteArrayLiteral("NULL"));
    out.append(',').append(QByteArray::number(row.meterSerial));
    out.append(',').append(QByteArray::number(row.kind));
    // Both the time and the doubles are quoted and cast, because "-infinity", "NaN" and "Infinity"
    // are only accepted as string literals.
    out.append(",'").append(TimestampText(row.dateMs)).append("'::timestamp");
    out.append(',').append(QByteArray::number(row.flags));
    out.append(",'\\x");
    AppendHex(out, ValueKeyBytes(row.values));
    out.append("'::bytea");
    for (double v : row.values)
        out.append(",'").append(DoubleText(v)).append("'::float8");
    out.append(')');
}

QByteArray PushColumnList()
{
    // The column order matches both append functions, field for field.
    QByteArray list = QByteArrayLiteral("panel_serial, meter_serial, kind, at, flags, value_key");
    for (int i = 1; i <= kValueCount; ++i)
        list.append(", d").append(QByteArray::number(i));
    return list;
}

} // namespace zef
