// libFuzzer targets for what the tool decodes from the outside: the panel's meter-list cell,
// the archive descriptors in it (and the reading plan made from them), archive records (and
// the stored row made from one), the broker's envelope, and zef.ini. One source, five targets:
// ZEF_FUZZ_TARGET picks one (bench/store/fuzz/run-fuzz.sh builds and runs them).
//
// Besides "no crash, no undefined behaviour" each checks what the tool relies on:
//  cell        every decoded ring count fits its capacity;
//  descriptor  a reading plan never starts outside the ring nor reads more than it holds;
//  record      the row stored from a record reads back with the record's own key (the check
//              that keeps a record from being stored twice depends on it);
//  broker      a wrapped frame unwraps to itself, and an answer never yields more than it holds;
//  ini         what a document says survives writing it out and reading it back.

#include "base/IniDocument.h"
#include "archives/ArchiveReadPlan.h"
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "link/BrokerEnvelope.h"
#include "link/Bytes.h"
#include "panel/MeterTable.h"
#include "store/StoreDateTime.h"
#include "store/StoreError.h"
#include "store/TStoreTable.h"
#include "store/TableFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <unistd.h>

using namespace zef;

namespace {

[[noreturn]] void Finding(const char *what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    __builtin_trap();
}

#if ZEF_FUZZ_TARGET == 3
TStoreTable *g_table = nullptr;
int g_rows = 0;

void OpenRecordTable()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/zef-record-fuzz-%1.d").arg(::getpid());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(EmptyTableFile(DataTableFields()));
    f.close();
    delete g_table;
    g_table = new TStoreTable(QStringLiteral("T_data"));
    g_table->TableName = path;
    g_table->SetFieldDefs(DataTableFields());
    g_table->ReadOnly = true;  // rows are posted in memory only, never written
    g_table->Open();
    g_rows = 0;
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
#if ZEF_FUZZ_TARGET == 3
    OpenRecordTable();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
#if ZEF_FUZZ_TARGET == 1
    // A read answer of the meter list (address, function, byte count, cells, CRC), decoded as
    // the list read does, and each cell as the archive reading does.
    MeterTable table;
    const int first = size > 0 ? data[0] % 16 : 0;
    table.decodeBlock(input, first, size > 1 && (data[1] & 1));
    for (const TMeterEntry &e : table.entries())
        for (const TArchiveDesc &a : e.Archives)
            if (a.isValid() && a.Capacity > 0 && a.Count > a.Capacity)
                Finding("a ring counts more records than it holds");
    for (qsizetype at = 4; at + kCellSize <= input.size(); at += kCellSize) {
        TMeterEntry e;
        RefreshEntryFromCell(input.sliced(at, kCellSize), e, 2024);
        for (const TArchiveDesc &a : e.Archives)
            if (a.isValid() && a.Capacity > 0 && a.Count > a.Capacity)
                Finding("a ring counts more records than it holds");
    }
#elif ZEF_FUZZ_TARGET == 2
    // One descriptor (24 bytes) in a cell, and a bookkeeping pair (index, BCD date) after it.
    if (size < 24 + 2 + 7)
        return 0;
    QByteArray cell(kCellSize, '\0');
    cell[0] = 1;  // a meter
    const int kind = 1 + data[0] % 5;
    cell.replace(8 + kDescriptorSize * (kind - 1), kDescriptorSize, input.first(kDescriptorSize).toByteArray());
    TMeterEntry e;
    RefreshEntryFromCell(cell, e, 2024);
    const TArchiveDesc &a = e.archive(kind);
    const qint64 end = U16At(input, 24);
    const double dateMs = DecodeRecordTimeMs(input.sliced(26, 7), 2024);
    for (bool replace : {false, true}) {
        const ArchiveReadPlan p = PlanArchiveRead(a.isValid(), a.FirstIndex, a.LastIndex, a.Capacity, a.Count,
                                                  DateTimeToStoreMs(a.FirstTime), DateTimeToStoreMs(a.LastTime), end,
                                                  dateMs, replace);
        if (p.count < 0 || (p.count > 0 && (p.start >= a.Capacity || p.count > a.Capacity)))
            Finding("a reading plan leaves its ring");
    }
#elif ZEF_FUZZ_TARGET == 3
    // A record of any kind as a page holds it, and as a meter's record and header answers.
    if (size < 1)
        return 0;
    const int kind = 1 + data[0] % 5;
    const QByteArrayView rest = input.sliced(1);
    QByteArray record = rest.first(qMin<qsizetype>(rest.size(), ArchiveRecordSize(kind))).toByteArray();
    record.resize(ArchiveRecordSize(kind), '\0');
    StoreRecord(*g_table, 0x12345, kind, record, 2024);
    const ArchiveRowKey expected = RecordRowKey(kind, record, 2024);
    g_table->Last();
    ArchiveRowKey stored;
    stored.dateMs = g_table->AsDateTimeMs(DataDate);
    stored.flags = g_table->AsInteger(DataFlags);
    for (int i = 0; i < kValueCount; ++i)
        stored.values[size_t(i)] = g_table->AsFloat(DataD1 + i);
    if (!(stored == expected) || qHash(stored) != qHash(expected))
        Finding("a stored row does not read back with its record's key");
    (void)EventText(quint8(record[0]));
    MeterArchiveHeader header;
    ParseMeterArchiveHeader(rest, data[0] & 0x80, &header, 2024);
    (void)MeterAnswerRecord(rest, kind);
    if (++g_rows == 20000)
        OpenRecordTable();
#elif ZEF_FUZZ_TARGET == 4
    // The broker's answer as it comes, and a frame wrapped and unwrapped again.
    const QByteArray bytes = input.toByteArray();
    // (The envelope's own check bytes are not examined, so a frame may end at the answer's end.)
    if (const std::optional<QByteArray> inner = UnwrapBrokerAnswer(bytes))
        if (inner->size() > bytes.size() - kBrokerHeaderSize)
            Finding("an answer yields more than it holds");
    TBroker broker;
    broker.PanelId = size > 4 ? qint32(U32At(input, 0)) : 1;
    broker.SpeedIndex = size > 5 ? quint8(data[4] % 7) : 0;
    const QByteArray frame = bytes.mid(5, 0xFFFF);
    const std::optional<QByteArray> back = UnwrapBrokerAnswer(WrapBrokerEnvelope(broker, frame));
    if (!back || *back != frame)
        Finding("a wrapped frame does not unwrap to itself");
#elif ZEF_FUZZ_TARGET == 5
    // zef.ini: every value read survives a write and a read.
    const IniDocument doc = IniDocument::fromBytes(input.toByteArray());
    const IniDocument again = IniDocument::fromBytes(doc.toBytes());
    if (doc.sections() != again.sections())
        Finding("sections change when written and read");
    for (const QString &section : doc.sections())
        for (const QString &key : doc.keys(section))
            if (doc.value(section, key) != again.value(section, key))
                Finding("a value changes when written and read");
    int n = 0;
    (void)IniDocument::ParseInt(QString::fromUtf8(input.first(qMin<qsizetype>(size, 40))), &n);
#else
#error "ZEF_FUZZ_TARGET: 1 cell, 2 descriptor, 3 record, 4 broker, 5 ini"
#endif
    return 0;
}
