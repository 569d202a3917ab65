#pragma once
// Little-endian field access on byte strings. Every reader checks the bounds: a field that
// does not lie wholly inside the bytes reads as 0, so a short answer can never be read past
// its end. Callers validate answer lengths first; these checks are the last line of defence.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <cstring>

namespace zef {

inline bool HasBytes(QByteArrayView bytes, qsizetype offset, qsizetype size)
{
    return offset >= 0 && size >= 0 && offset <= bytes.size() && size <= bytes.size() - offset;
}

inline quint8 U8At(QByteArrayView bytes, qsizetype offset)
{
    return HasBytes(bytes, offset, 1) ? static_cast<quint8>(bytes[offset]) : 0;
}

inline quint16 U16At(QByteArrayView bytes, qsizetype offset)
{
    if (!HasBytes(bytes, offset, 2))
        return 0;
    return static_cast<quint16>(U8At(bytes, offset) | (U8At(bytes, offset + 1) << 8));
}

inline quint32 U32At(QByteArrayView bytes, qsizetype offset)
{
    if (!HasBytes(bytes, offset, 4))
        return 0;
    return quint32(U8At(bytes, offset)) | (quint32(U8At(bytes, offset + 1)) << 8)
        | (quint32(U8At(bytes, offset + 2)) << 16) | (quint32(U8At(bytes, offset + 3)) << 24);
}

inline float F32At(QByteArrayView bytes, qsizetype offset)
{
    const quint32 raw = U32At(bytes, offset);
    float value;
    static_assert(sizeof(value) == sizeof(raw));
    std::memcpy(&value, &raw, sizeof(value));
    return value;
}

inline void AppendU8(QByteArray &out, quint8 value) { out.append(static_cast<char>(value)); }

inline void AppendU16(QByteArray &out, quint16 value)
{
    AppendU8(out, value & 0xFF);
    AppendU8(out, value >> 8);
}

inline void AppendU32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        AppendU8(out, (value >> (8 * i)) & 0xFF);
}

inline void PutU8(QByteArray &out, qsizetype offset, quint8 value)
{
    if (HasBytes(out, offset, 1))
        out[offset] = static_cast<char>(value);
}

inline void PutU16(QByteArray &out, qsizetype offset, quint16 value)
{
    PutU8(out, offset, value & 0xFF);
    PutU8(out, offset + 1, value >> 8);
}

inline void PutU32(QByteArray &out, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        PutU8(out, offset + i, (value >> (8 * i)) & 0xFF);
}

} // namespace zef
