/*
 * Describes each meter command as a row of request fields (role, byte offset, encoding). The rows
 * are used to build requests, read values back out of them, work out the answer's length and
 * acceptance rule, and render frames as readable text. A request carries the serial in bytes 0..3
 * and the command in byte 4, with fields from byte 5 on and a two-byte check appended at the end.
 */
#include "meter/MeterProtocol.h"

#include "link/Bytes.h"
#include "link/Frames.h"

#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace zef {

namespace {

using R = MeterFieldRole;
using T = MeterFieldType;

constexpr MeterField F(R role, quint8 offset, T type) { return {role, offset, type}; }

// The command set. Lengths count the whole answer with its two check bytes: the fixed length
// where the command set fixes one, and the read length (serial, echo, the bytes read, check).
constexpr MeterCommandRow kCommands[] = {
    {MeterIdentity, "идентификация", {}, 0, 32, 32},
    {MeterDisplay, "дисплей", {}, 0, 0, 25},
    {MeterKey, "клавиша", {F(R::Key, 5, T::Byte)}, 1, 0, kMeterAckLength},
    {MeterSetPointCount, "запись числа точек", {F(R::Count, 5, T::Byte)}, 1, 0, kMeterAckLength},
    {MeterPointCount, "чтение числа точек", {}, 0, 0, 8},
    {MeterState, "состояние", {}, 0, 0, 16},
    {MeterVersion, "версия и модель", {}, 0, 0, 17},
    {MeterWriteParameter,
     "запись параметра",
     {F(R::Index, 5, T::Byte), F(R::Width, 6, T::Byte), F(R::Value, 7, T::WidthValue)},
     3,
     0,
     kMeterAckLength},
    {MeterReadParameter, "чтение параметра", {F(R::Index, 5, T::Byte), F(R::Width, 6, T::Byte)}, 2, 0, 11},
    {MeterWriteShs, "запись Shs точки", {F(R::Index, 5, T::Byte), F(R::Shs, 6, T::Float)}, 2, 0, kMeterAckLength},
    {MeterSetTime,
     "установка времени",
     {F(R::Day, 7, T::Bcd), F(R::Month, 8, T::Bcd), F(R::Year, 9, T::Bcd), F(R::Hour, 10, T::Bcd),
      F(R::Minute, 11, T::Bcd), F(R::Second, 12, T::Bcd)},
     6,
     0,
     kMeterAckLength},
    {MeterStartCounting, "запуск счета", {}, 0, 0, kMeterAckLength},
    {MeterWritePoint,
     "запись точки",
     {F(R::Index, 5, T::Byte), F(R::Gi, 6, T::Float), F(R::Ge, 10, T::Float)},
     3,
     0,
     kMeterAckLength},
    {MeterReadPoint, "чтение точки", {F(R::Index, 5, T::Byte)}, 1, 0, 20},
    {MeterArchiveHeaderOlder, "заголовок архива (3)", {F(R::ArchiveKind, 5, T::Byte)}, 1, 0, 30},
    {MeterArchiveHeaderNewer, "заголовок архива", {F(R::ArchiveKind, 5, T::Byte)}, 1, 0, 30},
    {MeterArchiveRecordOlder,
     "запись архива (A)",
     {F(R::ArchiveKind, 5, T::Byte), F(R::RecordIndex, 6, T::Word)},
     2,
     0,
     71},
    {MeterArchiveRecordNewer,
     "запись архива",
     {F(R::ArchiveKind, 5, T::Byte), F(R::RecordIndex, 6, T::Word)},
     2,
     0,
     71},
    {MeterTotals, "итоги и часы", {}, 0, 72, 72},
    {MeterAdcCodes, "коды АЦП", {}, 0, 72, 72},
    {MeterCurrentValues, "текущие значения", {}, 0, 72, 72},
};

bool IsWhole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Writes one value into its field; false when it does not fit exactly.
bool PutField(QByteArray &frame, const MeterField &f, double v, int width)
{
    // Byte, Word and Bcd write and return inside the switch. Float, and WidthValue with width 4,
    // break out to the shared float path after it. WidthValue follows the width taken from the
    // Width field: 1 writes a byte, 4 writes a float, and any other width fails.
    switch (f.type) {
    case T::Byte:
        if (!IsWhole(v) || v < 0 || v > 255)
            return false;
        PutU8(frame, f.offset, quint8(v));
        return true;
    case T::Word:
        if (!IsWhole(v) || v < 0 || v > 0xFFFF)
            return false;
        PutU16(frame, f.offset, quint16(v));
        return true;
    case T::Bcd:
        if (!IsWhole(v) || v < 0 || v > 99)
            return false;
        PutU8(frame, f.offset, ToBcd(int(v)));
        return true;
    case T::Float:
        break;
    case T::WidthValue:
        if (width == 1) {
            if (!IsWhole(v) || v < 0 || v > 255)
                return false;
            PutU8(frame, f.offset, quint8(v));
            return true;
        }
        if (width != 4)
            return false;
        break;
    }
    // A magnitude beyond the largest float is refused rather than becoming infinity; smaller
    // values are rounded by the conversion.
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    const float value = float(v);
    quint32 raw;
    // memcpy copies the float's bit pattern into an integer without type punning, and PutU32 then
    // places it in the frame.
    std::memcpy(&raw, &value, sizeof raw);
    PutU32(frame, f.offset, raw);
    return true;
}

// Width matters only for WidthValue, where 1 reads a byte and any other width reads a float.
double GetField(QByteArrayView frame, const MeterField &f, int width)
{
    switch (f.type) {
    case T::Byte:
        return U8At(frame, f.offset);
    case T::Word:
        return U16At(frame, f.offset);
    case T::Bcd:
        return FromBcd(U8At(frame, f.offset));
    case T::Float:
        return F32At(frame, f.offset);
    case T::WidthValue:
        return width == 1 ? double(U8At(frame, f.offset)) : double(F32At(frame, f.offset));
    }
    return 0;
}

QString RoleName(R role)
{
    switch (role) {
    case R::Key: return QStringLiteral("клавиша");
    case R::Count: return QStringLiteral("точек");
    case R::Index: return QStringLiteral("индекс");
    case R::Width: return QStringLiteral("ширина");
    case R::Value: return QStringLiteral("значение");
    case R::Gi: return QStringLiteral("Gi");
    case R::Ge: return QStringLiteral("Ge");
    case R::Shs: return QStringLiteral("Shs");
    case R::ArchiveKind: return QStringLiteral("архив");
    case R::RecordIndex: return QStringLiteral("запись");
    default: return {};
    }
}

// Relies on Day..Second being consecutive roles in this order; DescribeMeterFrame indexes its
// separators by the same offset from Day.
bool IsTimeRole(R role) { return role >= R::Day && role <= R::Second; }

// A frame needs at least one byte before its two check bytes. The check is recomputed over
// everything except the last two bytes and compared with them.
bool HasGoodCheck(QByteArrayView bytes)
{
    return bytes.size() >= 3 && XorSumCheck(bytes.first(bytes.size() - 2)) == bytes.last(2).toByteArray();
}

} // namespace

// A linear scan of this row's fields; null when the command has no field of that role, such as
// Width on the key command.
const MeterField *MeterCommandRow::field(MeterFieldRole role) const
{
    for (const MeterField &f : requestFields())
        if (f.role == role)
            return &f;
    return nullptr;
}

std::span<const MeterCommandRow> MeterCommandTable()
{
    return kCommands;
}

const MeterCommandRow *FindMeterCommand(quint8 code)
{
    for (const MeterCommandRow &row : kCommands)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Values go to the fields in table order, and there must be exactly fieldCount of them. Width
// precedes Value in the write-parameter row, so the width is known by the time the value is
// encoded. Example: {32, 4, 3.0} for MeterWriteParameter puts 32 at byte 5, 4 at byte 6 and 3.0 as
// a float at bytes 7..10. {32, 1, 3.5} fails, because a width-1 value must be whole.
std::optional<QByteArray> BuildMeterRequest(quint32 serial, quint8 command, std::initializer_list<double> values)
{
    const MeterCommandRow *row = FindMeterCommand(command);
    if (!row || int(values.size()) != row->fieldCount)
        return std::nullopt;
    QByteArray frame = MeterRequest(serial, command);
    frame.chop(2);  // the check is computed again once the fields are in
    int width = 0;
    auto value = values.begin();
    for (const MeterField &f : row->requestFields()) {
        if (f.role == R::Width) {
            // Only widths 1 and 4 are accepted; any other width ends the build without a frame.
            if (*value != 1 && *value != 4)
                return std::nullopt;
            width = int(*value);
        }
        if (!PutField(frame, f, *value, width))
            return std::nullopt;
        ++value;
    }
    frame.append(XorSumCheck(frame));
    return frame;
}

// Only full-size requests of a known command are read. Byte 6 is passed as the width, which only a
// WidthValue field uses.
std::optional<double> MeterRequestValue(QByteArrayView request, MeterFieldRole role)
{
    if (request.size() != kMeterRequestSize)
        return std::nullopt;
    const MeterCommandRow *row = FindMeterCommand(U8At(request, 4));
    const MeterField *f = row ? row->field(role) : nullptr;
    if (!f)
        return std::nullopt;
    return GetField(request, *f, U8At(request, 6));
}

// Example: reading a one-byte parameter expects 8 bytes instead of 11, the float taking three
// bytes more. Archive kind 4 (byte 5 plus one equals 5) expects 15 bytes instead of 71.
int MeterAnswerReadLength(QByteArrayView request)
{
    const MeterCommandRow *row = request.size() == kMeterRequestSize ? FindMeterCommand(U8At(request, 4)) : nullptr;
    if (!row)
        return 0;
    switch (row->code) {
    case MeterReadParameter:
        // A one-byte parameter is read from byte 5 alone.
        return U8At(request, 6) == 1 ? 8 : row->readLength;
    case MeterArchiveRecordNewer:
    case MeterArchiveRecordOlder:
        // An event record is read from bytes 5..12.
        return U8At(request, 5) + 1 == 5 ? 15 : row->readLength;
    default:
        return row->readLength;
    }
}

// An unknown command, or a frame of the wrong size, gets a rule whose accepts refuses every
// answer.
AnswerRule MeterAnswerRule(QByteArrayView request)
{
    const quint8 command = U8At(request, 4);
    const MeterCommandRow *row = request.size() == kMeterRequestSize ? FindMeterCommand(command) : nullptr;
    if (!row) {
        AnswerRule refuse;
        refuse.accepts = [](QByteArrayView) { return false; };
        return refuse;
    }
    // The expected answer carries the request's serial (bytes 0..3) and its command. fixedLength
    // is 0 for commands with no fixed length.
    return MeterAnswer(U32At(request, 0), command, row->fixedLength, MeterAnswerReadLength(request));
}

// Returns empty text for a frame that is too short, has a bad check or an unknown command, or is a
// request of the wrong size. An answer is only named, with a note when its length differs from a
// fixed one: an identity answer of 30 bytes gets " (длина 30 вместо 32)". A request also lists its
// fields.
QString DescribeMeterFrame(QByteArrayView frame, bool isAnswer)
{
    if (frame.size() < 7 || !HasGoodCheck(frame))
        return {};
    const MeterCommandRow *row = FindMeterCommand(U8At(frame, 4));
    if (!row || (!isAnswer && frame.size() != kMeterRequestSize))
        return {};
    QString text = QStringLiteral("прибор ") + SerialText(U32At(frame, 0)) + QStringLiteral(": ")
        + QString::fromUtf8(row->name);
    if (isAnswer)
        return text + (row->fixedLength == 0 || frame.size() == row->fixedLength
                           ? QString()
                           : QStringLiteral(" (длина %1 вместо %2)").arg(frame.size()).arg(row->fixedLength));
    QStringList parts;
    QString time;
    const int width = U8At(frame, 6);
    for (const MeterField &f : row->requestFields()) {
        const double v = GetField(frame, f, width);
        if (IsTimeRole(f.role)) {
            static const char *const sep[] = {"", ".", ".", " ", ":", ":"};
            // Time fields join into one part: day, month and year separated by dots, then a space
            // and hour:minute:second. Each is two digits with a leading zero, so 5 becomes 05.
            time += QLatin1String(sep[int(f.role) - int(R::Day)]) + QStringLiteral("%1").arg(int(v), 2, 10, QChar(u'0'));
            continue;
        }
        // Other fields print as the role name and the value with up to nine significant digits,
        // enough to show any float exactly.
        parts << RoleName(f.role) + u' ' + QString::number(v, 'g', 9);
    }
    if (!time.isEmpty())
        parts << time;
    if (!parts.isEmpty())
        text += QStringLiteral(", ") + parts.join(QStringLiteral(", "));
    return text;
}

} // namespace zef
