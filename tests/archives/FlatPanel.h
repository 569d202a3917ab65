/*
 * Plays a panel's link in the archive tests. FlatPanel, a Transport, logs every frame into a
 * FlatPanelMemory it shares with the test and answers reads and writes from that byte image. It
 * sends each answer through a zero-delay timer, so the answer arrives from the event loop after
 * write has returned. The memory's helpers place meter cells, descriptors and records with the
 * same address functions the archive code uses. pageIndexes turns logged page reads back into ring
 * indexes. The pass and spoil hooks let a test drop or alter answers, and frames get answers only
 * after open().
 */
#pragma once
// A panel reduced to its memory, for the archive operations: function 3 reads and function 16
// writes on one flat byte image (meter list at 0x1000, archive rings from 0x2000), answered a
// moment after each frame. Tests fill the image directly: cells, descriptors and records.

#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/Transport.h"
#include "panel/MeterTable.h"

#include <QDateTime>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

namespace zef::test {

struct FlatPanelMemory
{
    // The image spans the 0x2000 bytes before the rings plus kCellBlocks blocks of kBlockSize
    // bytes for each of kMeterCells cells.
    QByteArray bytes = QByteArray(0x2000 + kMeterCells * kCellBlocks * kBlockSize, '\0');
    QList<QByteArray> frames;  // every frame received
    // Frames for which this returns false get no answer.
    std::function<bool(const QByteArray &frame)> pass;
    // Lets a test spoil an answer (a wrong page).
    std::function<QByteArray(const QByteArray &frame, const QByteArray &answer)> spoil;

    // Overwrites data.size() bytes starting at the absolute address in the image.
    void put(quint32 address, QByteArrayView data) { std::memcpy(bytes.data() + address, data.data(), size_t(data.size())); }

    // Writes an 8-byte cell head: the serial, the modification, the model in the top three bits of
    // the next byte (model 1 gives 0x20), then the version.
    void setMeter(int cell, quint32 serial, quint8 model = 1, quint8 modification = 0, quint16 version = 0x0113)
    {
        QByteArray c;
        AppendU32(c, serial);
        AppendU8(c, modification);
        AppendU8(c, quint8(model << 5));
        AppendU16(c, version);
        put(MeterCellAddress(cell), c);
    }

    static QByteArray Bcd6(const QDateTime &t)
    {
        QByteArray b;
        for (int v : {t.date().day(), t.date().month(), t.date().year() % 100, t.time().hour(), t.time().minute(),
                      t.time().second()})
            AppendU8(b, ToBcd(v));
        return b;
    }

    // Byte 0 is 08 when the archive is present; bytes 2-3 hold the first index and 4-5 the last,
    // low byte first; the BCD times sit at 6 and 12; bytes 18-19 hold the capacity. Kind k's
    // descriptor starts at the cell address + 8 + (k - 1) * kDescriptorSize, right after the cell
    // head.
    void setDescriptor(int cell, int kind, bool present, quint16 first, quint16 last, quint16 capacity,
                       const QDateTime &firstTime, const QDateTime &lastTime)
    {
        QByteArray d(kDescriptorSize, '\0');
        d[0] = char(present ? 0x08 : 0x00);
        d[2] = char(first & 0xFF);
        d[3] = char(first >> 8);
        d[4] = char(last & 0xFF);
        d[5] = char(last >> 8);
        d.replace(6, 6, Bcd6(firstTime));
        d.replace(12, 6, Bcd6(lastTime));
        d[18] = char(capacity & 0xFF);
        d[19] = char(capacity >> 8);
        put(MeterCellAddress(cell) + 8 + quint32(kDescriptorSize * (kind - 1)), d);
    }

    void putRecord(int cell, int kind, quint32 index, QByteArrayView record)
    {
        put(ArchiveRecordAddress(cell, kind, index), record);
    }

    // Page requests (function 3, 512 bytes) sent for the given cell and kind, as ring indexes.
    QList<int> pageIndexes(int cell, int kind) const
    {
        QList<int> indexes;
        const quint32 base = ArchiveRecordAddress(cell, kind, 0);
        // A kind's ring ends where the next kind's ring begins; kind 5's ends at the next cell's
        // kind 1.
        const quint32 end = kind < 5 ? ArchiveRecordAddress(cell, kind + 1, 0) : ArchiveRecordAddress(cell + 1, 1, 0);
        for (const QByteArray &f : frames) {
            // Only function 3 frames that ask for kArchivePageSize bytes count as page requests.
            if (U8At(f, 1) != 3 || U16At(f, 6) != kArchivePageSize)
                continue;
            const quint32 a = U32At(f, 2);
            // The index is the offset divided by the record size; for example, base + 512 in a
            // 64-byte ring is index 8.
            if (a >= base && a < end)
                indexes << int((a - base) / quint32(ArchiveRecordSize(kind)));
        }
        return indexes;
    }
};

// A record in the panel layout: flags low byte, BCD date, flags high byte, BCD time, values.
inline QByteArray MakeRecord(int kind, const QDateTime &t, quint16 flags, float base = 0.0f, bool endOfDay = false)
{
    QByteArray r;
    AppendU8(r, quint8(flags & 0xFF));
    AppendU8(r, ToBcd(t.date().day()));
    AppendU8(r, ToBcd(t.date().month()));
    AppendU8(r, ToBcd(t.date().year() % 100));
    AppendU8(r, quint8(flags >> 8));
    // endOfDay writes hour 24 with zero minutes and seconds, which decoding reads as 23:59:59 of
    // that date.
    AppendU8(r, endOfDay ? 0x24 : ToBcd(t.time().hour()));
    AppendU8(r, endOfDay ? 0 : ToBcd(t.time().minute()));
    AppendU8(r, endOfDay ? 0 : ToBcd(t.time().second()));
    // Kind 5 records stop after the 8 head bytes; the others carry 14 floats: base, base + 0.25,
    // ..., base + 3.25.
    if (kind != 5) {
        for (int i = 0; i < 14; ++i) {
            const float v = base + float(i) * 0.25f;
            quint32 raw;
            std::memcpy(&raw, &v, 4);
            AppendU32(r, raw);
        }
    }
    return r;
}

class FlatPanel : public Transport
{
    Q_OBJECT
public:
    explicit FlatPanel(std::shared_ptr<FlatPanelMemory> memory, QObject *parent = nullptr)
        : Transport(parent), m_memory(std::move(memory))
    {
    }

    void open() override
    {
        m_open = true;
        Q_EMIT opened();
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &frame) override
    {
        FlatPanelMemory &m = *m_memory;
        m.frames << frame;
        // Every frame is logged first. A frame that arrives while closed, is refused by pass or is
        // shorter than 10 bytes gets no answer, yet write still reports success.
        if (!m_open || (m.pass && !m.pass(frame)) || frame.size() < 10)
            return true;
        const quint8 fn = U8At(frame, 1);
        const quint32 address = U32At(frame, 2);
        const quint16 length = U16At(frame, 6);
        // A request that runs past the image's end gets no answer.
        if (qint64(address) + length > m.bytes.size())
            return true;
        QByteArray answer;
        // An answer echoes byte 0 and the function; a read then adds the length and the bytes, a
        // write the address and the length.
        AppendU8(answer, U8At(frame, 0));
        AppendU8(answer, fn);
        if (fn == 3) {
            AppendU16(answer, length);
            answer.append(m.bytes.mid(address, length));
        } else if (fn == 16) {
            // The write data starts at byte 8, is at most length bytes long, and never reaches the
            // frame's last two bytes.
            m.put(address, QByteArrayView(frame).sliced(8, qMin<qsizetype>(length, frame.size() - 10)));
            AppendU32(answer, address);
            AppendU16(answer, length);
        } else {
            return true;
        }
        // The CRC is added before spoil runs, so spoil receives a complete answer to change.
        answer.append(Crc16(answer));
        if (m.spoil)
            answer = m.spoil(frame, answer);
        // The answer reaches received from the event loop after write returns, and it is dropped
        // if the transport was closed in between.
        QTimer::singleShot(0, this, [this, answer] {
            if (m_open)
                Q_EMIT received(answer);
        });
        return true;
    }

private:
    std::shared_ptr<FlatPanelMemory> m_memory;
    bool m_open = false;
};

} // namespace zef::test
