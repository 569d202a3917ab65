/*
 * Builds one .vd5 file per meter from the archive store and writes it to disk as a cancellable
 * operation. run() walks the chosen cells and exportCell() asks BuildVd5File for the bytes.
 * BuildVd5File starts from Vd5Header, then for each kind queries the store for records within the
 * descriptor's time range, converts each row with Vd5Record and patches the kind's offset and
 * count into the header. Each file is written atomically: successes update m_written and
 * m_lastFileName, failures collect in m_failures, and finalText() turns these into the run's
 * message. A StoreError from a query ends the run at once.
 */
#include "archives/ArchiveExporter.h"

#include "archives/ArchiveStore.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "panel/MeterTable.h"
#include "store/AtomicFile.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace zef {

namespace {

// Writes in place, low byte first: 0x1234 at `at` gives 0x34 then 0x12. The two bytes must already
// exist, since indexing does not grow the array.
void PutU16(QByteArray &bytes, int at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Same little-endian order over four bytes: 0x01020304 is stored as 04 03 02 01.
void PutU32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Fills header bytes 0..3. Models 0 and 1 share a signature, and model 3 or any other unlisted
// model gives four zero bytes.
QByteArray FamilySignature(int model)
{
    switch (model) {
    case 0:
    case 1:
        return QByteArray("\x82\x84\x2D\x35", 4);  // "RO-5" in code page 866
    case 2:
        return QByteArray("\x83\x8D\x2D\x35", 4);  // "DE-5" in code page 866
    case 4:
        return QByteArrayLiteral("YKT-");
    case 5:
        return QByteArrayLiteral("YKP-");
    default:
        return QByteArray(4, '\0');
    }
}

// A descriptor time that was never filled counts as the zero date-time.
QDateTime RangeEnd(const QDateTime &t)
{
    return t.isValid() ? t : ZeroDateTime();
}

} // namespace

QString Vd5FileName(quint32 serial)
{
    // Width 8, base 16, zero fill, then upper case: serial 0xABCDEF gives "00ABCDEF.vd5".
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".vd5");
}

QString Vd5ExportFolder(const QString &configured, const QString &programFolder)
{
    // A configured path of only blanks counts as empty, but a non-empty one is returned as given,
    // untrimmed.
    return configured.trimmed().isEmpty() ? programFolder : configured;
}

QByteArray Vd5Header(const TMeterEntry &entry)
{
    // Starts zero-filled, so every byte not set below stays 0. That includes the offsets and
    // counts from byte 64, which BuildVd5File fills later.
    QByteArray h(kVd5HeaderSize, '\0');
    const QByteArray signature = FamilySignature(entry.Model);
    std::memcpy(h.data(), signature.constData(), 4);
    h[4] = '-';
    h[5] = '0';
    // Modification 0 gives '1' and 1 gives '2'. Byte 7 stays 0.
    h[6] = char('1' + entry.Modification);
    PutU32(h, 8, entry.Serial);
    const QByteArray version = entry.versionText().toLatin1();
    // At most five bytes of the version are copied into 16..20. A shorter text leaves the rest
    // zero, and a longer one is cut off before the 0xAA at 21.
    std::memcpy(h.data() + 16, version.constData(), size_t(qMin<qsizetype>(version.size(), 5)));
    h[21] = char(0xAA);
    for (int k = 1; k <= kArchiveKinds; ++k) {
        const TArchiveDesc &a = entry.archive(k);
        // Kind 1's index pair sits at 22/24 and kind 5's at 38/40. The capacities follow, packed
        // two bytes apart at 42..51.
        PutU16(h, 22 + 4 * (k - 1), a.FirstIndex);
        PutU16(h, 24 + 4 * (k - 1), a.LastIndex);
        PutU16(h, 42 + 2 * (k - 1), a.Capacity);
    }
    return h;
}

QByteArray Vd5Record(int kind, double dateMs, qint64 flags, const std::array<double, 14> &values)
{
    const QDateTime t = StoreMsToDateTime(dateMs);
    const QDate d = t.date();
    const QTime tm = t.time();
    QByteArray r;
    // Layout of the first eight bytes: flags low byte, day, month and two-digit year in BCD,
    // flags' second byte, then hour, minute and second. This is the whole record for events.
    r.reserve(ArchiveRecordSize(kind));
    AppendU8(r, quint8(flags & 0xFF));
    AppendU8(r, ToBcd(d.day()));
    AppendU8(r, ToBcd(d.month()));
    AppendU8(r, ToBcd(d.year() % 100));
    AppendU8(r, quint8((flags >> 8) & 0xFF));
    const bool reading = kind != ArchEvents;
    // Only reading kinds are remapped. An event stamped 23:59:59 keeps 23 59 59.
    if (reading && tm.hour() == 23 && tm.minute() == 59 && tm.second() == 59) {
        // The end of the day, as the meter writes it.
        AppendU8(r, 0x24);
        AppendU8(r, 0);
        AppendU8(r, 0);
    } else {
        AppendU8(r, ToBcd(tm.hour()));
        AppendU8(r, ToBcd(tm.minute()));
        AppendU8(r, ToBcd(tm.second()));
    }
    if (reading) {
        // Each value is narrowed to a 32-bit float and its bit pattern appended. 14 × 4 = 56 bytes
        // after the 8-byte head gives the 64-byte reading record.
        for (double v : values) {
            const float f = float(v);
            quint32 raw;
            std::memcpy(&raw, &f, sizeof raw);
            AppendU32(r, raw);
        }
    }
    return r;
}

QByteArray BuildVd5File(const TMeterEntry &entry, ArchiveStore &store, std::array<int, 5> *counts)
{
    QByteArray file = Vd5Header(entry);
    quint32 offset = kVd5HeaderSize;
    // The store's one query object is reused for every kind, so it is closed before each new
    // statement and after its rows are read.
    TStoreQuery &q = store.Query1;
    for (int k = 1; k <= kArchiveKinds; ++k) {
        const TArchiveDesc &a = entry.archive(k);
        q.Close();
        q.SetSQL(ArchiveSelectStatement(entry.Serial, k, RangeEnd(a.FirstTime), RangeEnd(a.LastTime)));
        q.Open();
        int count = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            // Events carry no values: their array stays zero and Vd5Record does not write it.
            std::array<double, 14> values{};
            if (k != ArchEvents)
                for (int i = 0; i < kValueCount; ++i)
                    values[size_t(i)] = q.AsFloat(QueryD1 + i);
            file.append(Vd5Record(k, q.AsDateTimeMs(QueryDate), q.AsInteger(QueryFlags), values));
            ++count;
        }
        q.Close();
        // Offsets are absolute file positions. Kind 1 starts at 256; if it has 3 records of 64
        // bytes, kind 2 starts at 448. A kind with no records gets count 0 and the offset where
        // the next kind starts.
        PutU32(file, 64 + 8 * (k - 1), offset);
        PutU32(file, 68 + 8 * (k - 1), quint32(count));
        offset += quint32(count * ArchiveRecordSize(k));
        if (counts)
            (*counts)[size_t(k - 1)] = count;
    }
    return file;
}

ArchiveExporter::ArchiveExporter(MeterTable &meters, ArchiveStore &store, QObject *parent)
    : Operation(nullptr, parent), m_meters(meters), m_store(store)
{
}

void ArchiveExporter::setJob(const QList<int> &cells, const QString &folder)
{
    m_cells = cells;
    m_folder = folder;
}

QString ArchiveExporter::finalText() const
{
    // Only m_lastFileName is used, so with several files the message names just the last one
    // written.
    if (m_failures.isEmpty())
        return QStringLiteral("Выгрузка в файлы ") + m_lastFileName + QStringLiteral(" завершена");
    // The total is written plus failed: 3 written and 1 failed give "записано файлов 3 из 4".
    // Skipped out-of-range cells are in neither number.
    QString text = QStringLiteral("Выгрузка в файлы не выполнена: записано файлов %1 из %2.\nНе записаны:")
                       .arg(m_written)
                       .arg(m_written + m_failures.size());
    for (const Failure &failure : m_failures)
        text += u'\n' + QDir::toNativeSeparators(failure.path) + QStringLiteral(": ") + failure.reason;
    return text;
}

OperationResult ArchiveExporter::run()
{
    // Reset before any early return, so nothing from a previous run reaches this run's
    // finalText().
    m_lastFileName.clear();
    m_written = 0;
    m_failures.clear();
    if (m_cells.isEmpty())
        return OperationResult::failed(kExportNothingCheckedText);
    int done = 0;
    try {
        for (int cell : std::as_const(m_cells)) {
            // Checked before each cell, so a cancel lets the current file finish, and files
            // already written stay on disk.
            if (stopRequested())
                return OperationResult::cancelled();
            // Reports the cells started before this one: 0 of 3 before the first. The call after
            // the loop gives 3 of 3, out-of-range cells included.
            setProgress(done++, int(m_cells.size()));
            if (cell >= 0 && cell < kMeterCells)
                exportCell(cell);
        }
    } catch (const StoreError &e) {
        return OperationResult::failed(e.message());
    }
    setProgress(done, int(m_cells.size()));
    // A file that was not written makes the whole export a failure, whatever else was written.
    if (!m_failures.isEmpty())
        return OperationResult::failed(finalText());
    return OperationResult::done(finalText());
}

void ArchiveExporter::exportCell(int cell)
{
    const TMeterEntry &entry = m_meters[cell];
    std::array<int, 5> counts{};
    // The whole content is built in memory before the folder or the file is touched, so a
    // StoreError here leaves nothing on disk for this cell.
    const QByteArray content = BuildVd5File(entry, m_store, &counts);
    // Only the last level of the export folder is created.
    if (!m_folder.isEmpty() && !QFileInfo(m_folder).isDir())
        QDir().mkdir(m_folder);
    const QString name = Vd5FileName(entry.Serial);
    // With no folder, the bare name is resolved against the process's current directory.
    const QString path = m_folder.isEmpty() ? name : QDir(m_folder).filePath(name);
    QString reason;
    if (WriteFileAtomically(path, content, &reason)) {
        m_lastFileName = path;
        ++m_written;
        int records = 0;
        for (int c : counts)
            records += c;
        Q_EMIT fileWritten(cell, path, records);
    } else {
        m_failures.append({path, reason});
        Q_EMIT fileFailed(cell, path, reason);
    }
    // Sent whether the file was written or not.
    Q_EMIT rowFinished(cell);
}

} // namespace zef
