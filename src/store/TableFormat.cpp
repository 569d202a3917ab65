/*
 * Writes and reads the bytes of a table file: BuildDescription and BuildHeader produce the header
 * that ParseTableHeader reads back, field by field through ParseEntry. A RecordLayout built from
 * the parsed fields keeps, per field, the largest accepted length byte and whether its data is
 * fixed, a long text or a binary. Scan must pass over a record before Field or Spans read it,
 * since those two trust the length bytes and prefixes without bounds checks. The SpanTo* functions
 * then turn one field's bytes into integers, doubles, store milliseconds, text or a QVariant.
 */
#include "store/TableFormat.h"

#include "base/Cp1251.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QtEndian>

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>

namespace zef {

namespace {

// Closes each field entry of the description; kDescriptionEnd follows the last entry.
constexpr char kEntryEnd = 0x12;
constexpr char kDescriptionEnd = 0x14;
constexpr char kNotesMark = '*';

// Copies through memcpy so p needs no alignment; the caller guarantees four readable bytes.
quint32 ReadU32(const char *p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return qFromLittleEndian(v);
}

// Overwrites four bytes in place, so out must already be at least offset + 4 bytes long.
void PutU32(QByteArray &out, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void AppendU32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

[[noreturn]] void DescriptionError()
{
    throw StoreError(QStringLiteral("Error in buffer structure (field description section)"));
}

[[noreturn]] void EndOfBuffer()
{
    throw StoreError(QStringLiteral("Unexpected end of buffer"));
}

// Splits "alias.name type[size][extras]", e.g. "XXX.Price s20~k" gives alias "XXX", name "Price",
// type 's', size 20, extras "~k"; at least one byte must follow the space.
TStoreFieldDef ParseEntry(QByteArrayView entry)
{
    const qsizetype space = entry.indexOf(' ');
    if (space < 0 || space + 1 >= entry.size())
        DescriptionError();
    const QByteArrayView head = entry.first(space);
    TStoreFieldDef field;
    // Only the first dot separates the alias, so any further dots stay in the name.
    const qsizetype dot = head.indexOf('.');
    if (dot >= 0) {
        field.alias = QString::fromLatin1(head.first(dot));
        field.name = QString::fromLatin1(head.sliced(dot + 1));
    } else {
        field.name = QString::fromLatin1(head);
    }
    if (field.name.isEmpty())
        DescriptionError();
    field.type = entry[space + 1];
    if (!IsValidFieldType(field.type))
        DescriptionError();
    qsizetype pos = space + 2;
    if (IsShortTextType(field.type)) {
        const char t = field.type;
        // The letter is the size itself: '7' gives 7, 'C' gives 12, 'Z' gives 35.
        field.size = t <= '9' ? t - '0' : t - 'A' + 10;
    } else if (field.type == 's') {
        int size = 0;
        int digits = 0;
        // At most nine digits are read so the size stays below 2^31; a tenth digit and anything
        // after it ends up in extras.
        while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9' && digits < 9) {
            size = size * 10 + (entry[pos] - '0');
            ++pos;
            ++digits;
        }
        // An "s" with no digits gets the default size 100.
        field.size = digits ? size : 100;
    }
    field.extras = entry.sliced(pos).toByteArray();
    return field;
}

} // namespace

// The size argument is used only for "s"; short texts take their size from the letter and every
// other type keeps 0.
TStoreFieldDef TStoreFieldDef::Make(const QString &name, char type, int size)
{
    TStoreFieldDef field;
    field.name = name;
    field.type = type;
    if (IsShortTextType(type))
        field.size = type <= '9' ? type - '0' : type - 'A' + 10;
    else if (type == 's')
        field.size = size > 0 ? size : 100;
    return field;
}

bool IsShortTextType(char type)
{
    return (type >= '0' && type <= '9') || (type >= 'A' && type <= 'Z');
}

bool IsBlobType(char type)
{
    return type == 'o' || type == 'm' || type == 'r' || type == 'g';
}

bool IsPrefixedType(char type)
{
    return type == 's' || IsBlobType(type);
}

bool IsTextType(char type)
{
    // Memo and rich text count as text, binary and graphic do not.
    return IsShortTextType(type) || type == 's' || type == 'm' || type == 'r';
}

bool IsNumericType(char type)
{
    switch (type) {
    case 'i': case 'l': case 'b': case 'f': case 'c': case 'v': case 'a':
        return true;
    default:
        return false;
    }
}

bool IsFloatType(char type)
{
    return type == 'f' || type == 't' || type == 'c';
}

bool IsValidFieldType(char type)
{
    switch (type) {
    case 'i': case 'f': case 't': case 'l': case 'b': case 'c': case 'd': case 'v': case 'a': case 'e':
    case 's': case 'o': case 'm': case 'r': case 'g':
        return true;
    default:
        return IsShortTextType(type);
    }
}

// The length byte of a fixed type is its byte width (e.g. 'f' 8, 'l' 2), a short text's is its
// letter size, and a prefixed type's is the 4 of its length prefix.
int MaxLengthByte(const TStoreFieldDef &field)
{
    switch (field.type) {
    case 'i': case 'd': case 'v': case 'a':
        return 4;
    case 'f': case 't': case 'c': case 'e':
        return 8;
    case 'l': case 'b':
        return 2;
    default:
        return IsPrefixedType(field.type) ? 4 : field.size;
    }
}

// The alias and its dot are written even when the alias is empty, and spaces in names become '_'
// because ParseEntry takes the first space as the end of the name.
QByteArray BuildDescription(const QList<TStoreFieldDef> &fields)
{
    QByteArray text;
    for (const TStoreFieldDef &f : fields) {
        text += f.alias.toLatin1();
        text += '.';
        text += f.name.toLatin1().replace(' ', '_');
        text += ' ';
        text += f.type;
        // Only "s" writes digits; a short text's size is already in its type letter.
        if (f.type == 's')
            text += QByteArray::number(f.size > 0 ? f.size : 100);
        text += f.extras;
        text += kEntryEnd;
    }
    text += kDescriptionEnd;
    return text;
}

QByteArray BuildHeader(const QList<TStoreFieldDef> &fields, quint32 recordCount, quint32 totalLength,
                       bool hasNotes, const QByteArray &notes)
{
    const QByteArray description = BuildDescription(fields);
    QByteArray out;
    // The 3 is the notes mark plus its two length bytes.
    out.reserve(kFixedHeaderSize + description.size() + (hasNotes ? 3 + notes.size() : 0));
    // Field order matches what ParseTableHeader reads: length word at 0, kind at 4, record count
    // at 5, field count at 9, description length at 13.
    AppendU32(out, totalLength);
    out.append('S');
    AppendU32(out, recordCount);
    AppendU32(out, quint32(fields.size()));
    AppendU32(out, quint32(description.size()));
    out += description;
    if (hasNotes) {
        // Notes beyond 0xFFFF bytes are dropped so the size fits the 16-bit length, written low
        // byte first.
        const QByteArray text = notes.left(0xFFFF);
        out.append(kNotesMark);
        out.append(char(text.size() & 0xFF));
        out.append(char(text.size() >> 8));
        out += text;
    }
    return out;
}

// The file length is only known once the header is built, so the length word is written as 0 and
// patched afterwards.
QByteArray EmptyTableFile(const QList<TStoreFieldDef> &fields)
{
    QByteArray file = BuildHeader(fields, 0, 0);
    PutU32(file, 0, quint32(file.size()));
    return file;
}

void ThrowRecordCountMismatch(quint32 read, quint32 declared)
{
    throw StoreError(QStringLiteral("Number of records read (%1) does not match declared record count (%2)")
                         .arg(read)
                         .arg(declared));
}

// Each read is preceded by a check of avail, and the kind byte is checked before the rest of the
// fixed header is required.
TableHeader ParseTableHeader(const char *data, qsizetype avail, qint64 fileSize)
{
    TableHeader header;
    if (avail < 5)
        EndOfBuffer();
    header.declaredLength = ReadU32(data);
    header.kind = data[4];
    if (header.kind != 'S')
        throw StoreError(QStringLiteral("Buffer structure corruption!"));
    if (avail < kFixedHeaderSize)
        EndOfBuffer();
    header.recordCount = ReadU32(data + 5);
    const quint32 n = ReadU32(data + 9);
    const quint32 l = ReadU32(data + 13);
    // Bounding L keeps the whole header within kMaxHeaderSize and keeps kFixedHeaderSize + l from
    // overflowing.
    if (l > kMaxDescriptionLength)
        throw StoreError(QStringLiteral("Buffer structure corruption!"));
    if (qsizetype(kFixedHeaderSize + l) > avail)
        EndOfBuffer();
    // Every entry takes at least four bytes ("a b" and its end mark), so a field count the
    // description cannot hold is caught before anything is allocated for it.
    if (n == 0 || n > l / 4)
        DescriptionError();
    const QByteArrayView description(data + kFixedHeaderSize, l);
    header.fields.reserve(n);
    qsizetype pos = 0;
    for (quint32 i = 0; i < n; ++i) {
        // Every one of the n entries must be non-empty and end in 0x12; bytes after the n-th
        // entry, the final 0x14 included, are not read.
        const qsizetype end = description.indexOf(kEntryEnd, pos);
        if (end < 0 || end == pos)
            DescriptionError();
        header.fields.append(ParseEntry(description.sliced(pos, end - pos)));
        pos = end + 1;
    }
    qsizetype offset = kFixedHeaderSize + l;
    const qint64 remaining = fileSize - offset;
    // The notes block is looked for only when the file still holds the smallest thing that could
    // follow: 3 bytes for a table without records, otherwise the n length bytes of a record. E.g.
    // offset 100, fileSize 120, n 30 and 5 records leaves 20 < 30, so a '*' there is not taken as
    // notes.
    const qint64 needed = header.recordCount == 0 ? 3 : qint64(n);
    if (remaining >= needed && remaining > 0 && offset < avail && data[offset] == kNotesMark) {
        if (offset + 3 > avail)
            EndOfBuffer();
        // Notes length is 16-bit little-endian, as BuildHeader writes it.
        const int m = quint8(data[offset + 1]) | (quint8(data[offset + 2]) << 8);
        if (offset + 3 + m > avail)
            EndOfBuffer();
        header.hasNotes = true;
        header.notes = QByteArray(data + offset + 3, m);
        offset += 3 + m;
    }
    header.recordsOffset = offset;
    return header;
}

// Class 0 is every fixed-size field including short texts, 1 is "s", 2 the binaries; no length
// limit exceeds 35, so it fits a byte.
RecordLayout::RecordLayout(const QList<TStoreFieldDef> &fields)
{
    m_maxLen.reserve(fields.size());
    m_class.reserve(fields.size());
    for (const TStoreFieldDef &f : fields) {
        m_maxLen.push_back(quint8(MaxLengthByte(f)));
        const quint8 cls = f.type == 's' ? 1 : IsBlobType(f.type) ? 2 : 0;
        m_class.push_back(cls);
        m_anyPrefixed = m_anyPrefixed || cls != 0;
        m_names.append(f.name);
    }
}

qsizetype RecordLayout::Scan(const uchar *p, qsizetype avail, quint64 recordNumber) const
{
    const qsizetype n = qsizetype(m_maxLen.size());
    // All n length bytes must be present before any is read.
    if (avail < n)
        return -1;
    const quint8 *maxLen = m_maxLen.data();
    // Data starts right after the n length bytes, so the size starts at n.
    qsizetype total = n;
    bool bad = false;
    qsizetype j = 0;
#ifdef __SSE2__
    // Sixteen length bytes at a time: any above its field's limit, and their sum.
    for (; j + 16 <= n; j += 16) {
        const __m128i len = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
        const __m128i max = _mm_loadu_si128(reinterpret_cast<const __m128i *>(maxLen + j));
        // max(len, limit) equals limit exactly when len <= limit; any lane failing clears a
        // movemask bit.
        bad |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(len, max), max)) != 0xFFFF;
        // SAD against zero leaves two sums of eight bytes each, at 16-bit positions 0 and 4.
        const __m128i sums = _mm_sad_epu8(len, _mm_setzero_si128());
        total += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; j < n; ++j) {
        const quint8 len = p[j];
        bad |= len > maxLen[j];
        total += len;
    }
    // The per-field loop runs only when a limit was exceeded or prefixed fields exist, so the
    // error names the first bad field; a prefixed field accepts only 0 or 4.
    if (bad || m_anyPrefixed) {
        for (qsizetype j = 0; j < n; ++j) {
            const quint8 len = p[j];
            if (len > m_maxLen[j] || (m_class[j] != 0 && len != 0 && len != 4))
                throw StoreError(QStringLiteral("Field '%1' has wrong length %2 in record %3")
                                     .arg(m_names[j]).arg(len).arg(recordNumber));
        }
    }
    // Without prefixed fields the sum of the length bytes is the exact record size.
    if (!m_anyPrefixed)
        return total <= avail ? total : -1;
    // Prefixed data sizes come from their 4-byte prefixes, so the size is recounted: a "s" with
    // length byte 4 and prefix 10 adds 14 bytes.
    total = n;
    for (qsizetype j = 0; j < n; ++j) {
        const quint8 len = p[j];
        if (len == 0)
            continue;
        if (m_class[j] == 0) {
            total += len;
            continue;
        }
        // The prefix itself must lie within avail before it is read.
        if (total + 4 > avail)
            return -1;
        const qint32 size = qint32(ReadU32(reinterpret_cast<const char *>(p + total)));
        if (m_class[j] == 1 && (size < 0 || size > kMaxStringLength))
            throw StoreError(QStringLiteral("String field '%1' has wrong length %2 in record %3")
                                 .arg(m_names[j]).arg(size).arg(recordNumber));
        if (m_class[j] == 2 && (size < 0 || quint32(size) > kMaxBlobLength))
            throw StoreError(QStringLiteral("BLOB field '%1' has wrong length %2 in record %3")
                                 .arg(m_names[j]).arg(size).arg(recordNumber));
        total += 4 + size;
    }
    return total <= avail ? total : -1;
}

// Recomputes the offsets of all earlier fields on each call, so reading many fields is cheaper
// through Spans.
FieldSpan RecordLayout::Field(const uchar *record, int index) const
{
    const int n = int(m_maxLen.size());
    qsizetype offset = n;
    for (int j = 0; j < index; ++j) {
        const quint8 len = record[j];
        if (m_class[j] == 0 || len == 0)
            offset += len;
        else
            offset += 4 + qint32(ReadU32(reinterpret_cast<const char *>(record + offset)));
    }
    const quint8 len = record[index];
    if (len == 0)
        return {};
    if (m_class[index] == 0)
        return {record + offset, len};
    const qint32 size = qint32(ReadU32(reinterpret_cast<const char *>(record + offset)));
    return {record + offset + 4, size};
}

// One pass over fields 0..last; out must hold last + 1 entries.
void RecordLayout::Spans(const uchar *record, int last, FieldSpan *out) const
{
    qsizetype offset = qsizetype(m_maxLen.size());
    for (int j = 0; j <= last; ++j) {
        const quint8 len = record[j];
        if (len == 0) {
            out[j] = {};
        } else if (m_class[j] == 0) {
            out[j] = {record + offset, len};
            offset += len;
        } else {
            const qint32 size = qint32(ReadU32(reinterpret_cast<const char *>(record + offset)));
            out[j] = {record + offset + 4, size};
            offset += 4 + size;
        }
    }
}

namespace {

// Little-endian over at most eight bytes: bytes 0x34 0x12 give 0x1234, higher bytes stay 0.
quint64 LowBytes(FieldSpan span)
{
    quint64 u = 0;
    const qsizetype n = qMin<qsizetype>(span.size, 8);
    for (qsizetype i = 0; i < n; ++i)
        u |= quint64(span.data[i]) << (8 * i);
    return u;
}

double BitsToDouble(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QString SpanText(FieldSpan span)
{
    return Cp1251ToString(reinterpret_cast<const char *>(span.data), span.size);
}

// NaN, infinities and magnitudes outside the qint64 range give 0 instead of an out-of-range
// conversion.
qint64 DoubleToInteger(double d)
{
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return 0;
    return qint64(d);
}

} // namespace

qint64 SpanToInteger(char type, FieldSpan span)
{
    if (span.size == 0)
        return 0;
    switch (type) {
    case 'i': case 'a': case 'd': case 'v':
        // The sign comes from bit 31, so a one-byte field holding 0xFF reads as 255, not -1.
        return qint32(quint32(LowBytes(span)));
    case 'l':
        return qint16(quint16(LowBytes(span)));
    case 'b':
        return LowBytes(span) != 0 ? 1 : 0;
    case 'e':
        return qint64(LowBytes(span));
    case 'f': case 't': case 'c':
        return DoubleToInteger(BitsToDouble(LowBytes(span)));
    default:
        if (IsTextType(type)) {
            bool ok = false;
            // Text is trimmed and parsed as a whole; anything unparsable gives 0.
            const qint64 v = SpanText(span).trimmed().toLongLong(&ok);
            return ok ? v : 0;
        }
        return 0;
    }
}

double SpanToDouble(char type, FieldSpan span)
{
    if (span.size == 0)
        return 0.0;
    if (IsFloatType(type))
        return BitsToDouble(LowBytes(span));
    if (IsTextType(type)) {
        bool ok = false;
        // A decimal comma is accepted: "3,5" gives 3.5.
        const double v = SpanText(span).trimmed().replace(u',', u'.').toDouble(&ok);
        return ok ? v : 0.0;
    }
    return double(SpanToInteger(type, span));
}

double SpanToDateTimeMs(char type, FieldSpan span)
{
    if (span.size == 0)
        return 0.0;
    // "d" holds days, scaled by kMsPerDay; "v" is an offset added to kZeroDateTimeMs.
    if (type == 'd')
        return double(SpanToInteger(type, span)) * kMsPerDay;
    if (type == 'v')
        return kZeroDateTimeMs + double(SpanToInteger(type, span));
    return SpanToDouble(type, span);
}

// Binaries are decoded as text too; an empty numeric field falls through and prints 0.
QString SpanToString(char type, FieldSpan span)
{
    if (IsTextType(type) || IsBlobType(type))
        return SpanText(span);
    if (span.size == 0 && !IsNumericType(type))
        return {};
    if (type == 't' || type == 'd' || type == 'v') {
        const QDateTime dt = StoreMsToDateTime(SpanToDateTimeMs(type, span));
        if (type == 'd')
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (type == 'v')
            return dt.toString(QStringLiteral("hh:mm:ss"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    // Up to 15 significant digits, switching to exponent form for very large or small values.
    if (IsFloatType(type))
        return QString::number(SpanToDouble(type, span), 'g', 15);
    return QString::number(SpanToInteger(type, span));
}

// "l" widens to int, "b" becomes bool, and "s", "m", "r" and short texts fall to the default
// branch as text.
QVariant SpanToVariant(char type, FieldSpan span)
{
    if (span.size == 0 && !IsNumericType(type))
        return {};
    switch (type) {
    case 'i': case 'l': case 'a':
        return QVariant(int(SpanToInteger(type, span)));
    case 'b':
        return QVariant(SpanToInteger(type, span) != 0);
    case 'e':
        return QVariant(qlonglong(SpanToInteger(type, span)));
    case 'f': case 'c':
        return QVariant(SpanToDouble(type, span));
    case 't':
        return QVariant(StoreMsToDateTime(SpanToDateTimeMs(type, span)));
    case 'd':
        return QVariant(StoreMsToDateTime(SpanToDateTimeMs(type, span)).date());
    case 'v':
        return QVariant(StoreMsToDateTime(SpanToDateTimeMs(type, span)).time());
    case 'o': case 'g':
        return QVariant(QByteArray(reinterpret_cast<const char *>(span.data), span.size));
    default:
        return QVariant(SpanText(span));
    }
}

} // namespace zef
