#pragma once
// The table file format: header, field descriptions, notes block and records.
//
// File: length word, kind byte "S", record count, field count N, description length L, the
// description text, an optional notes block ("*", 16-bit length, text), then the records.
// A record is N length bytes (one per field, 0 = empty) followed by the data of every
// non-empty field in field order. All integers are little-endian.
//
// The functions here work on bytes and throw StoreError with the bare message of the format
// ("Unexpected end of buffer"); the table and the query add their own prefixes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace zef {

// One field of a table: the entry "alias.name type[size][extras]" of the description text.
struct TStoreFieldDef
{
    QString alias = QStringLiteral("XXX");
    QString name;
    char type = 'i';
    // Short texts: the size given by the letter ("0".."9", "A".."Z" = 0..35). Long texts "s":
    // the declared size (100 when the description gives none). 0 for the other types.
    int size = 0;
    // Text after the type (and size), "~"-introduced extras, written back unchanged.
    QByteArray extras;

    static TStoreFieldDef Make(const QString &name, char type, int size = 0);
    bool operator==(const TStoreFieldDef &other) const = default;
};

// Field type letters: "i" int32, "f" float, "t" date-time, "l" int16, "b" boolean, "c" currency,
// "d" date, "v" time, "a" auto-increment, "e" int64, "0".."Z" short text, "s" long text,
// "o"/"m"/"r"/"g" binary, memo, rich text, graphic.
bool IsValidFieldType(char type);
// Long texts and binaries: the data is a 4-byte length and the bytes.
bool IsPrefixedType(char type);
bool IsBlobType(char type);
bool IsShortTextType(char type);
bool IsTextType(char type);
// Types whose empty value reads as 0 (not null).
bool IsNumericType(char type);
bool IsFloatType(char type);  // "f", "t", "c": stored as a double
// Largest length byte a field accepts (4 for the prefixed types).
int MaxLengthByte(const TStoreFieldDef &field);

constexpr quint32 kMaxDescriptionLength = 99999;
constexpr qsizetype kFixedHeaderSize = 17;
// No header (fixed part, description and notes block) is longer than this.
constexpr qsizetype kMaxHeaderSize = kFixedHeaderSize + kMaxDescriptionLength + 3 + 0xFFFF;
constexpr int kMaxStringLength = 8191;
constexpr quint32 kMaxBlobLength = 0x3FFFFFFF;

struct TableHeader
{
    char kind = 'S';
    quint32 declaredLength = 0;  // the length word, not checked against anything
    quint32 recordCount = 0;
    QList<TStoreFieldDef> fields;
    bool hasNotes = false;
    QByteArray notes;
    qsizetype recordsOffset = 0;  // where the first record starts
};

// Description text of the fields, final 0x14 included.
QByteArray BuildDescription(const QList<TStoreFieldDef> &fields);
// Header bytes of a table of `recordCount` records whose file is `totalLength` bytes long.
QByteArray BuildHeader(const QList<TStoreFieldDef> &fields, quint32 recordCount, quint32 totalLength,
                       bool hasNotes = false, const QByteArray &notes = {});
// A complete empty table file.
QByteArray EmptyTableFile(const QList<TStoreFieldDef> &fields);

// Parses the header from the first `avail` bytes of a file of `fileSize` bytes; `avail` must be
// the whole file or at least kMaxHeaderSize bytes.
TableHeader ParseTableHeader(const char *data, qsizetype avail, qint64 fileSize);

// The error of a table whose records end before the count its header declares.
[[noreturn]] void ThrowRecordCountMismatch(quint32 read, quint32 declared);

// The data of one field inside a record: for prefixed types the bytes after the 4-byte length.
struct FieldSpan
{
    const uchar *data = nullptr;
    qsizetype size = 0;  // 0 = empty field
};

// Record walking for one table's fields.
class RecordLayout
{
public:
    RecordLayout() = default;
    explicit RecordLayout(const QList<TStoreFieldDef> &fields);

    int fieldCount() const { return int(m_maxLen.size()); }

    // Size of the record that starts at p when it lies wholly within `avail` bytes; -1 when it
    // runs past them. Throws for a length byte its field does not accept (recordNumber, 1-based,
    // goes into the message).
    qsizetype Scan(const uchar *p, qsizetype avail, quint64 recordNumber) const;

    // Data of field `index` of a complete record.
    FieldSpan Field(const uchar *record, int index) const;
    // Data of fields 0..last of a complete record into out[0..last].
    void Spans(const uchar *record, int last, FieldSpan *out) const;

private:
    std::vector<quint8> m_maxLen;
    std::vector<quint8> m_class;  // 0 fixed size, 1 long text, 2 binary
    QStringList m_names;
    bool m_anyPrefixed = false;
};

// Field values as numbers. Integers are read from the lowest byte up (a shorter length byte
// leaves the higher bytes 0); "i", "a", "d", "v" are signed 32-bit, "l" signed 16-bit, "e"
// 64-bit, "b" 0 or 1; the double types give their value truncated toward zero.
qint64 SpanToInteger(char type, FieldSpan span);
// "f", "t", "c" as stored; integer types converted; texts parsed (invalid text gives 0).
double SpanToDouble(char type, FieldSpan span);
// Date-time types in store milliseconds ("d" at midnight, "v" on the zero date); others as
// SpanToDouble. An empty field gives 0.0.
double SpanToDateTimeMs(char type, FieldSpan span);
// Display text: texts as they are, numbers in C notation, date-times "dd.MM.yyyy hh:mm:ss".
QString SpanToString(char type, FieldSpan span);
// The value as a QVariant of the field's natural type; a null QVariant for an empty field of
// a non-numeric type.
QVariant SpanToVariant(char type, FieldSpan span);

} // namespace zef
