// The simulated panel's archive rings, checked with the tool's own decoders: the meter list
// through MeterTable, the record addresses, time stamps and values through ArchiveRecords.
// The simulator encodes records by itself, so these tests compare two implementations.

#include "SimTestUtil.h"

#include "archives/ArchiveRecords.h"
#include "panel/MeterTable.h"
#include "sim/PanelSimulator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace zef;
namespace zs = zef::sim;
using zs::test::LoadShipped;
using zs::test::Parse;

namespace {

// Drives a PanelSimulator only through request and answer frames, via PanelView, and decodes what
// comes back with the tool's own MeterTable and archive-record helpers. Each test builds a
// simulator from a shipped or inline scenario and a seed, and often freezes its clock. It then
// reads the meter list from 0x1000 and walks each ring page by page from its descriptor. The tests
// cover time order and plausible values, sums across periods, descriptor arithmetic for every ring
// shape, byte-window reads, descriptor writes, advancing, determinism per seed and the meters' own
// archive commands.
constexpr int kYear = 2026;  // decoding window 1976..2075; the rings date from 2020 on

// One ring entry as PanelView::ring reads it: its index in the ring, the raw record bytes, and the
// stamp decoded from those bytes with kYear as the reference year.
struct Record {
    int index = 0;
    QByteArray bytes;
    QDateTime time;
};

// The tool's view of a simulated panel, through frames only.
class PanelView {
public:
    explicit PanelView(zs::PanelSimulator &sim) : m_sim(sim) {}

    // Both checks are non-fatal, so a refused or malformed answer is still returned and the test
    // goes on, while a failed shape check logs the address in hex. Callers strip the frame with
    // ReadAnswerData.
    QByteArray read(quint32 address, quint16 length)
    {
        QByteArray answer;
        EXPECT_TRUE(m_sim.handleFrame(PanelReadRequest(0, FnRead, address, length), answer));
        EXPECT_TRUE(IsReadAnswer(answer, FnRead, length)) << std::hex << address;
        return answer;
    }

    // Returns false both when the simulator gives no answer and when the answer is not a write
    // acknowledgement, so callers assert on the result.
    bool write(quint32 address, const QByteArray &data)
    {
        QByteArray answer;
        return m_sim.handleFrame(PanelWriteRequest(0, address, data), answer) && IsWriteAnswer(answer);
    }

    // The whole meter list, decoded as the list read does.
    MeterTable meterList()
    {
        MeterTable table;
        // Three 512-byte blocks and one of 256 cover 1792 bytes from 0x1000. Cells are 128 bytes,
        // as cell 3 at 0x1180 shows, so a block holds four cells and the last holds two, fourteen
        // in all; block * 4 is each block's first cell.
        for (int block = 0; block < 4; ++block) {
            const quint16 size = block < 3 ? 512 : 256;
            table.decodeBlock(read(0x1000 + 512 * block, size), block * 4, true);
        }
        return table;
    }

    // The ring's records from the first index to the last, page by page as the reading
    // walks them: a page ends at the ring's end and after the newest record.
    QList<Record> ring(int cell, int kind, const TArchiveDesc &d)
    {
        QList<Record> records;
        // An invalid or zero-capacity descriptor gives no records, which also keeps the modulo
        // below from dividing by zero.
        if (!d.isValid() || d.Capacity == 0)
            return records;
        const int n = d.Capacity;
        const int size = kind == 5 ? kEventRecordSize : kReadingRecordSize;
        // stop is one past the newest index, wrapped. For capacity 100, first 98 and last 42 it is
        // 43, and the walk reads 98 and 99, then a page from 0 through 42: 45 records.
        const int stop = (d.LastIndex + 1) % n;
        int o = d.FirstIndex;
        // A do-while is needed because a full ring has stop equal to its first index (capacity
        // 200, first 10, last 9 gives stop 10), which a plain while loop would read as empty.
        do {
            const QByteArray page = ReadAnswerData(read(ArchiveRecordAddress(cell, kind, quint32(o)), 512));
            for (int offset = 0; offset < 512;) {
                const QByteArray bytes = page.mid(offset, size);
                records.append({o, bytes, DecodeRecordTime(RecordTimeBytes(bytes), kYear)});
                o = (o + 1) % n;
                offset += size;
                // Breaking at index 0 makes the next read start at the ring's start address
                // instead of running past the ring's end. Breaking at stop ends the walk at the
                // newest record.
                if (o == 0 || o == stop)
                    break;
            }
        } while (o != stop && records.size() <= n);
        return records;
    }

private:
    zs::PanelSimulator &m_sim;
};

// Gives the stamp that the record after t must carry: one hour, one day, one month or one year
// later, by kind.
QDateTime NextPeriod(int kind, const QDateTime &t)
{
    // Stamps of the end of a day (23:59:59 once decoded) step by whole periods too.
    switch (kind) {
    case 1:
        return t.addSecs(3600);
    case 2:
        return t.addDays(1);
    case 3: {
        // Monthly stamps fall on a month's last day. From 2024-02-29, one day on gives 03-01, a
        // month on gives 04-01, and one day back gives 03-31, whereas addMonths alone would land
        // on 03-29.
        const QDate next = t.date().addDays(1).addMonths(1).addDays(-1);
        return QDateTime(next, t.time(), t.timeSpec());
    }
    default:
        return t.addYears(1);
    }
}

// Hours that a record's period spans, taken from its own stamp: a monthly record stamped in
// February 2024 spans 29 × 24 = 696 hours, and a yearly one in 2024 spans 366 × 24 = 8784.
double PeriodHours(int kind, const QDateTime &stamp)
{
    switch (kind) {
    case 1:
        return 1;
    case 2:
        return 24;
    case 3:
        return 24.0 * stamp.date().daysInMonth();
    default:
        return 24.0 * stamp.date().daysInYear();
    }
}

// Reading values of a record that a heat meter could have written.
void ExpectPlausible(int kind, const Record &r)
{
    const double ta = RecordValue(r.bytes, 0), p1 = RecordValue(r.bytes, 1), p2 = RecordValue(r.bytes, 2);
    const double t1 = RecordValue(r.bytes, 4), t2 = RecordValue(r.bytes, 5), t3 = RecordValue(r.bytes, 6);
    const double m1 = RecordValue(r.bytes, 7), m2 = RecordValue(r.bytes, 8), m3 = RecordValue(r.bytes, 9);
    const double v1 = RecordValue(r.bytes, 10), v2 = RecordValue(r.bytes, 11), q = RecordValue(r.bytes, 12);
    const double work = RecordValue(r.bytes, 13);
    const double hours = PeriodHours(kind, r.time);
    SCOPED_TRACE(testing::Message() << "index " << r.index << " " << r.time.toString(Qt::ISODate).toStdString());
    EXPECT_GT(ta, -45);
    EXPECT_LT(ta, 45);
    EXPECT_GT(p1, p2);
    EXPECT_GT(p2, 2);
    EXPECT_LT(p1, 10);
    EXPECT_GT(t1, t2);
    EXPECT_GE(t1, 50);
    EXPECT_LE(t1, 100);
    EXPECT_GE(t2, 30);
    EXPECT_GE(t3, 0);
    EXPECT_LE(t3, 30);
    EXPECT_GE(work, 0);
    // Operating time can never exceed the period; the 1e-3 absorbs rounding, so 24.0005 hours
    // still passes for a day.
    EXPECT_LE(work, hours + 1e-3);
    // Daily and longer records must have run for more than half their period. An hourly record may
    // show no operation at all, and then every flow, volume and heat field must be zero and the
    // remaining checks are skipped.
    if (kind > 1) {
        EXPECT_GT(work, hours * 0.5) << "outages are short";
    } else if (work == 0) {
        EXPECT_EQ(m1 + m2 + m3 + v1 + v2 + q, 0) << "an hour without counting";
        return;
    }
    EXPECT_GT(m1, 0);
    EXPECT_LT(m1, 40 * hours) << "below the largest flow";
    EXPECT_LT(m2, m1);
    EXPECT_GT(m2, 0.95 * m1);
    EXPECT_GE(m3, 0);
    EXPECT_GT(v1, m1) << "hot water is lighter than 1 t/m3";
    EXPECT_GT(v2, m2);
    EXPECT_GT(q, 0);
    // The heat bound is the supply mass times the temperature drop plus 10, over 1000: m1 = 10, t1
    // = 90 and t2 = 60 allow q below 0.4.
    EXPECT_LT(q, m1 * (t1 - t2 + 10) / 1000.0);
}

} // namespace

TEST(ArchiveRings, RecordsDecodeToPlausibleValuesInTimeOrder)
{
    // gen2 with seed 42 fills all fourteen cells, and the frozen clock keeps the panel time still
    // while the rings are read.
    zs::PanelSimulator sim(LoadShipped("gen2.json", 42), 42);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    const MeterTable list = panel.meterList();
    int wrapped = 0, partial = 0, empty = 0;
    for (int cell = 0; cell < 14; ++cell) {
        ASSERT_NE(list[cell].Serial, 0u);
        for (int kind = 1; kind <= 5; ++kind) {
            SCOPED_TRACE(testing::Message() << "cell " << cell << " kind " << kind);
            const TArchiveDesc &d = list[cell].archive(kind);
            const QList<Record> records = panel.ring(cell, kind, d);
            // The page walk must yield exactly the descriptor's count, which checks the first
            // index, last index and capacity together.
            ASSERT_EQ(records.size(), d.Count);
            empty += d.Count == 0;
            partial += d.Count > 0 && d.Count < d.Capacity;
            // Only a full ring whose oldest record is not at index 0 counts as wrapped; a partly
            // filled ring that wrapped counts as partial.
            wrapped += d.Count == d.Capacity && d.FirstIndex != 0;
            if (records.isEmpty())
                continue;
            EXPECT_EQ(records.first().time, d.FirstTime);
            EXPECT_EQ(records.last().time, d.LastTime);
            EXPECT_LE(d.LastTime, QDateTime(QDate(2024, 3, 15), QTime(13, 5), d.LastTime.timeSpec()))
                << "nothing from after the panel time";
            int begins = 0;
            for (int i = 0; i < records.size(); ++i) {
                const Record &r = records[i];
                ASSERT_TRUE(r.time.isValid());
                ASSERT_GT(r.time.date().year(), 2000);
                if (i > 0 && kind < 5) {
                    ASSERT_EQ(r.time, NextPeriod(kind, records[i - 1].time)) << "one record per period, no gaps";
                }
                if (i > 0 && kind == 5) {
                    ASSERT_GT(r.time, records[i - 1].time);
                }
                if (kind < 5) {
                    // Values are checked on every record of cell 0 and on every 37th record of the
                    // other cells.
                    if (cell == 0 || i % 37 == 0)
                        ExpectPlausible(kind, r);
                    if (kind > 1) {
                        EXPECT_EQ(r.time.time(), QTime(23, 59, 59)) << "periods end at 24:00";
                    }
                    continue;
                }
                // Events: named, and an event ends after it began.
                const quint8 code = quint8(r.bytes[0]);
                EXPECT_FALSE(EventName(code & 0x7F).isEmpty()) << int(code);
                if (code & 0x80) {
                    ++begins;
                    if (i + 1 < records.size()) {
                        EXPECT_EQ(quint8(records[i + 1].bytes[0]), code & 0x7F) << "the end follows its beginning";
                    }
                } else if (i > 0) {
                    EXPECT_EQ(quint8(records[i - 1].bytes[0]), code | 0x80);
                }
            }
            if (kind == 5) {
                EXPECT_NEAR(begins, records.size() / 2, 1);
            }
        }
    }
    // The scenario must hold at least one ring of each shape, so the checks above meet empty,
    // partly filled and wrapped full rings.
    EXPECT_GE(wrapped, 1);
    EXPECT_GE(partial, 1);
    EXPECT_GE(empty, 1);
}

TEST(ArchiveRings, HourlyRecordsAddUpToTheDailyOne)
{
    // gen1 cell 0: hourly records from 13.03.24 21:00 to 15.03.24 13:00 cover all of 14.03.
    zs::PanelSimulator sim(LoadShipped("gen1.json", 1), 1);
    PanelView panel(sim);
    const MeterTable list = panel.meterList();
    const QList<Record> hours = panel.ring(0, 1, list[0].archive(1));
    const QList<Record> days = panel.ring(0, 2, list[0].archive(2));
    ASSERT_EQ(hours.size(), 41);
    const Record &day = days.last();
    ASSERT_EQ(day.time.date(), QDate(2024, 3, 14));
    double sums[14] = {};
    int n = 0;
    for (const Record &h : hours) {
        // Hourly stamps mark the end of their hour, so the record stamped 00:00 on the 15th
        // belongs to the 14th and the one stamped 00:00 on the 14th does not. Subtracting an hour
        // picks exactly the 24 hours of the day.
        const QDateTime start = h.time.addSecs(-3600);
        if (start.date() != day.time.date())
            continue;
        ++n;
        for (int i = 0; i < 14; ++i)
            sums[i] += RecordValue(h.bytes, i);
    }
    ASSERT_EQ(n, 24);
    // Operating hours must add up within 1e-3, while the flows, volume and heat must be within 3%
    // of the daily value and the mean hourly air temperature within 0.5.
    EXPECT_NEAR(sums[13], RecordValue(day.bytes, 13), 1e-3) << "operating hours";
    for (int i : {7, 8, 10, 12})  // M1, M2, V1, Q
        EXPECT_NEAR(sums[i], RecordValue(day.bytes, i), 0.03 * RecordValue(day.bytes, i)) << "D" << i + 1;
    EXPECT_NEAR(sums[0] / 24, RecordValue(day.bytes, 0), 0.5) << "mean air temperature";

    // The monthly record of February 2024 is the sum of its 29 daily records.
    const QList<Record> months = panel.ring(0, 3, list[0].archive(3));
    const Record &february = months.last();
    ASSERT_EQ(february.time.date(), QDate(2024, 2, 29));
    double monthSums[14] = {};
    n = 0;
    for (const Record &d : days) {
        if (d.time.date().year() != 2024 || d.time.date().month() != 2)
            continue;
        ++n;
        for (int i = 0; i < 14; ++i)
            monthSums[i] += RecordValue(d.bytes, i);
    }
    ASSERT_EQ(n, 29);
    for (int i : {7, 8, 9, 10, 11, 12, 13})  // M1, M2, M3, V1, V2, Q, hours
        EXPECT_NEAR(monthSums[i], RecordValue(february.bytes, i), 1e-4 * (1 + RecordValue(february.bytes, i)))
            << "D" << i + 1;
    EXPECT_NEAR(monthSums[4] / 29, RecordValue(february.bytes, 4), 1e-3) << "mean t1";
}

TEST(ArchiveRings, DescriptorsAgreeWithRings)
{
    struct Case {
        const char *fill;  // the daily archive of the meter in cell 5
        bool valid;
        int first, last, count, capacity;
    };
    // Each fill is spliced in as the JSON value of cell 5's daily archive. It is "empty", a bare
    // count filled from index 0, "full", or an object giving capacity, count and either first or
    // last; without a capacity the ring holds 366.
    const Case cases[] = {
        {R"("empty")", false, 0, 0, 0, 366},
        {R"(1)", true, 0, 0, 1, 366},
        {R"(41)", true, 0, 40, 41, 366},
        {R"({"capacity": 100, "count": 45, "first": 98})", true, 98, 42, 45, 100},  // partly filled, wrapped
        {R"({"capacity": 100, "count": 53, "last": 2})", true, 50, 2, 53, 100},
        {R"("full")", true, 0, 365, 366, 366},
        {R"({"capacity": 200, "count": 200, "first": 10})", true, 10, 9, 200, 200},  // full and wrapped
        {R"({"capacity": 13, "count": 13, "last": 12})", true, 0, 12, 13, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fill);
        const QByteArray json = QByteArray(R"({"panel": {"clock": "2024-03-15T13:05:00"}, "meters": [{"cell": 5, )")
            + R"("archives": {"hourly": "empty", "monthly": "empty", "yearly": "empty", "events": "empty", "daily": )"
            + c.fill + "}}]}";
        zs::PanelSimulator sim(Parse(json.constData()), 3);
        PanelView panel(sim);
        const MeterTable list = panel.meterList();
        const TArchiveDesc &d = list[5].archive(2);
        EXPECT_EQ(d.isValid(), c.valid);
        EXPECT_EQ(d.Count, c.count);
        if (!c.valid)
            continue;
        // With last given, the first index follows from it: 2 - 53 + 1 = -50, which wraps to 50 in
        // a ring of 100. With first given, 98 + 45 - 1 = 142 wraps to a last index of 42.
        EXPECT_EQ(d.FirstIndex, c.first);
        EXPECT_EQ(d.LastIndex, c.last);
        EXPECT_EQ(d.Capacity, c.capacity);
        // The clock is 15 March at 13:05, and the newest daily record is the previous day's,
        // stamped 23:59:59.
        EXPECT_EQ(d.LastTime, QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59), d.LastTime.timeSpec()));
        EXPECT_EQ(d.FirstTime.daysTo(d.LastTime), c.count - 1);
        EXPECT_EQ(panel.ring(5, 2, d).size(), c.count);
        // Indexes the ring holds nothing at read as zero, and so does memory past its end.
        const QByteArray zeros(kReadingRecordSize, '\0');
        // The loop goes two indexes past the capacity, and held treats a wrapped ring (first above
        // last) as its two ends joined. Every index at or past the capacity must read as zeros,
        // even where held is true.
        for (int index = 0; index < c.capacity + 2; ++index) {
            const bool held = d.FirstIndex <= d.LastIndex ? index >= d.FirstIndex && index <= d.LastIndex
                                                          : index >= d.FirstIndex || index <= d.LastIndex;
            const QByteArray bytes = ReadAnswerData(panel.read(ArchiveRecordAddress(5, 2, quint32(index)), 64));
            EXPECT_EQ(bytes == zeros, !(held && index < c.capacity)) << "index " << index;
        }
        for (int kind : {1, 3, 4, 5}) {
            EXPECT_FALSE(list[5].archive(kind).isValid());
        }
    }
}

TEST(ArchiveRings, ReadsCutRecordsAnywhere)
{
    // A read need not start at a record: any window gives the same bytes as the whole records.
    zs::PanelSimulator sim(LoadShipped("gen1.json", 1), 1);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    // Record 0 of cell 0's event ring begins the page that is read whole as the reference.
    const quint32 base = ArchiveRecordAddress(0, 5, 0);
    const QByteArray whole = ReadAnswerData(panel.read(base, 512));
    EXPECT_NE(whole, QByteArray(512, '\0'));
    for (int from : {1, 7, 8, 13, 100, 300}) {
        for (int length : {1, 5, 64, 211}) {
            if (from + length > 512)
                continue;
            EXPECT_EQ(ReadAnswerData(panel.read(base + quint32(from), quint16(length))), whole.mid(from, length))
                << from << "+" << length;
        }
    }
    // A read across the end of one cell's region into the next one's hourly ring.
    const quint32 cellEnd = ArchiveRecordAddress(1, 1, 0);
    const QByteArray across = ReadAnswerData(panel.read(cellEnd - 64, 128));
    EXPECT_EQ(across.first(64), QByteArray(64, '\0'));
    EXPECT_EQ(across.mid(64), ReadAnswerData(panel.read(cellEnd, 64)));
    EXPECT_NE(across.mid(64), QByteArray(64, '\0'));
}

TEST(ArchiveRings, ClearingWriteEmptiesTheMetersRings)
{
    zs::PanelSimulator sim(LoadShipped("gen2.json", 42), 42);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    const MeterTable before = panel.meterList();
    ASSERT_TRUE(before[3].archive(5).isValid());

    // Bytes 8..127 of cell 3: the five descriptors.
    ASSERT_EQ(MeterCellAddress(3) + 8, 0x1188u);
    ASSERT_TRUE(panel.write(0x1188, QByteArray(120, '\0')));
    const MeterTable after = panel.meterList();
    EXPECT_EQ(after[3].Serial, before[3].Serial);
    EXPECT_EQ(ReadAnswerData(panel.read(0x1188, 120)), QByteArray(120, '\0')) << "all descriptors zero";
    for (int kind = 1; kind <= 5; ++kind) {
        EXPECT_FALSE(after[3].archive(kind).isValid());
        EXPECT_EQ(after[3].archive(kind).Count, 0);
        EXPECT_TRUE(sim.memory().ring(3, kind).isEmpty());
        EXPECT_EQ(ReadAnswerData(panel.read(ArchiveRecordAddress(3, kind, 0), 512)), QByteArray(512, '\0'));
        // Other meters keep theirs.
        EXPECT_EQ(after[2].archive(kind).Count, before[2].archive(kind).Count);
        EXPECT_EQ(after[4].archive(kind).LastTime, before[4].archive(kind).LastTime);
    }

    // The meter goes on counting: new records start again at index 0, after the old ones.
    sim.advanceArchives(2);
    const MeterTable later = panel.meterList();
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        const TArchiveDesc &d = later[3].archive(kind);
        ASSERT_TRUE(d.isValid());
        EXPECT_EQ(d.FirstIndex, 0);
        EXPECT_EQ(d.LastIndex, 1);
        EXPECT_EQ(d.Count, 2);
        EXPECT_EQ(d.Capacity, before[3].archive(kind).Capacity);
        if (before[3].archive(kind).isValid()) {
            EXPECT_GT(d.FirstTime, before[3].archive(kind).LastTime);
        }
        EXPECT_EQ(panel.ring(3, kind, d).size(), 2);
    }
}

TEST(ArchiveRings, DescriptorWritesCannotFalsifyARing)
{
    // A descriptor written with its valid bit describes the ring as the panel has it.
    zs::PanelSimulator sim(LoadShipped("gen1.json", 1), 1);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    // Cell 0 starts at 0x1000, and its first descriptor is the 24 bytes from offset 8.
    const QByteArray cell = ReadAnswerData(panel.read(0x1000, 128));
    QByteArray forged = cell.mid(8, 24);
    forged[4] = char(99);  // last index
    // The write is acknowledged, yet the whole cell must read back as before, so the panel keeps
    // the descriptor of the ring it actually holds.
    ASSERT_TRUE(panel.write(0x1008, forged));
    EXPECT_EQ(ReadAnswerData(panel.read(0x1000, 128)), cell);
}

TEST(ArchiveRings, AdvanceAppendsOneRecordPerRingAndWraps)
{
    // Cell 2 declares one ring of each shape and cell 6 only empty rings; 5 is the seed.
    zs::PanelSimulator sim(Parse(R"({"panel": {"clock": "2024-03-15T13:05:00"}, "meters": [
        {"cell": 2, "serial": "2222", "archives": {"hourly": "empty", "daily": {"capacity": 10, "count": 9},
                    "monthly": {"capacity": 10, "count": 10, "first": 0},
                    "yearly": {"capacity": 5, "count": 5, "first": 3}, "events": {"capacity": 64, "count": 63}}},
        {"cell": 6, "serial": "6666", "archives": "empty"}]})"),
                           5);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    QSignalSpy advanced(&sim, &zs::PanelSimulator::archivesAdvanced);
    const MeterTable list0 = panel.meterList();
    QList<Record> before[6];
    for (int kind = 1; kind <= 5; ++kind)
        before[kind] = panel.ring(2, kind, list0[2].archive(kind));

    EXPECT_EQ(sim.advanceArchives(1), 10) << "five rings of each of the two meters";
    ASSERT_EQ(advanced.size(), 1);
    const MeterTable list1 = panel.meterList();
    struct Expect {
        int kind, first, last, count;
    };
    // The yearly ring is full with capacity 5 and first index 3, so its last is 2. Dropping index
    // 3 and writing there gives first 4 and last 3.
    const Expect expects[] = {
        {1, 0, 0, 1},    // an empty ring gets its first record
        {2, 0, 9, 10},   // the last free place
        {3, 1, 0, 10},   // full: the oldest goes, the ring wraps
        {4, 4, 3, 5},    // full and wrapped already
        {5, 0, 63, 64},  // a whole page of events
    };
    for (const Expect &e : expects) {
        SCOPED_TRACE(e.kind);
        const TArchiveDesc &d = list1[2].archive(e.kind);
        EXPECT_EQ(d.FirstIndex, e.first);
        EXPECT_EQ(d.LastIndex, e.last);
        EXPECT_EQ(d.Count, e.count);
        const QList<Record> after = panel.ring(2, e.kind, d);
        ASSERT_EQ(after.size(), e.count);
        // The old records, less a dropped oldest, then exactly one new one.
        const QList<Record> &old = before[e.kind];
        // dropped is 1 for a ring that was full and 0 otherwise. The monthly ring had 10 records
        // and still has 10, so after[i] must equal old[i + 1].
        const int dropped = old.size() + 1 - after.size();
        for (int i = 0; i + 1 < after.size(); ++i) {
            EXPECT_EQ(after[i].bytes, old[i + dropped].bytes) << i;
        }
        EXPECT_EQ(after.last().index, e.last);
        EXPECT_EQ(after.last().time, d.LastTime);
        if (!old.isEmpty() && e.kind < 5) {
            EXPECT_EQ(after.last().time, NextPeriod(e.kind, old.last().time));
        }
        if (!old.isEmpty() && e.kind == 5) {
            EXPECT_GT(after.last().time, old.last().time);
        }
    }
    EXPECT_EQ(list1[6].archive(2).Count, 1) << "a meter with empty rings starts filling them";
    EXPECT_EQ(list1[0].Serial, 0u);
    EXPECT_EQ(ReadAnswerData(panel.read(ArchiveRecordAddress(0, 1, 0), 512)), QByteArray(512, '\0'))
        << "nothing for an empty cell";

    // Many more: the rings keep their capacity and their order.
    sim.advanceArchives(25);
    const MeterTable list2 = panel.meterList();
    for (int kind = 1; kind <= 5; ++kind) {
        const TArchiveDesc &d = list2[2].archive(kind);
        const QList<Record> records = panel.ring(2, kind, d);
        // After 26 advances in all, the hourly ring, empty at first, holds 26 records. The others
        // are already full at capacities of 10, 10, 5 and 64.
        EXPECT_EQ(records.size(), qMin<int>(d.Capacity, kind == 1 ? 26 : 100)) << kind;
        for (int i = 1; i < records.size(); ++i) {
            EXPECT_GT(records[i].time, records[i - 1].time) << kind << " " << i;
        }
    }
    EXPECT_EQ(sim.advanceArchives(0), 0);
}

TEST(ArchiveRings, MetersBuiltInCodeWithoutRingsStayEmpty)
{
    // The extra meter gets only a cell and a serial, unlike cell 6 above, whose rings are declared
    // empty. Three advances must leave all of this meter's rings empty.
    zs::Scenario sc = zs::DefaultScenario(1);
    zs::ScenarioMeter m;
    m.cell = 9;
    m.serial = 0x999;
    sc.meters.append(m);
    zs::PanelSimulator sim(sc, 1);
    sim.advanceArchives(3);
    PanelView panel(sim);
    const MeterTable list = panel.meterList();
    for (int kind = 1; kind <= 5; ++kind) {
        EXPECT_EQ(list[9].archive(kind).Count, 0);
    }
}

TEST(ArchiveRings, SameSeedSameBytes)
{
    // Builds gen2 with the seed, freezes the clock, advances steps times by advance, then
    // concatenates the meter list with every page covering indexes 0 to 511 of each of the cell's
    // five rings.
    auto archiveOf = [](quint64 seed, int cell, int advance, int steps = 1) {
        zs::PanelSimulator sim(LoadShipped("gen2.json", seed), seed);
        sim.memory().clock().setFrozen(true);
        for (int i = 0; i < steps; ++i)
            sim.advanceArchives(advance);
        PanelView panel(sim);
        QByteArray all;
        for (quint32 block = 0; block < 4; ++block)
            all += ReadAnswerData(panel.read(0x1000 + 512 * block, block < 3 ? 512 : 256));
        for (int kind = 1; kind <= 5; ++kind)
            for (quint32 index = 0; index < 64 * 8; index += 512 / (kind == 5 ? 8 : 64))
                all += ReadAnswerData(panel.read(ArchiveRecordAddress(cell, kind, index), 512));
        return all;
    };
    const QByteArray a = archiveOf(42, 1, 0);
    EXPECT_EQ(a, archiveOf(42, 1, 0));
    EXPECT_NE(a, archiveOf(43, 1, 0));
    EXPECT_EQ(archiveOf(42, 12, 3), archiveOf(42, 12, 3));
    EXPECT_NE(archiveOf(42, 12, 3), archiveOf(42, 12, 0));
    // Many records at once or one at a time: the same rings (gen2 cell 5 wraps its rings).
    EXPECT_EQ(archiveOf(42, 5, 150), archiveOf(42, 5, 1, 150));
}

TEST(ArchiveRings, ShippedScenariosHoldTheRingsTheyPromise)
{
    struct Case {
        const char *file;
        int cell, kind, first, last, count, capacity;
    };
    const Case cases[] = {
        {"gen1.json", 3, 1, 0, 45, 46, 100},      // bookkeeping at 41: one page from 42
        {"gen1.json", 3, 2, 43, 2, 60, 100},      // bookkeeping at 98: pages at 99 and 0
        {"gen1.json", 3, 5, 123, 122, 500, 500},  // full and wrapped
        {"gen2.json", 1, 1, 10, 9, 200, 200},     // full wrapped ring of 200
        {"gen2.json", 1, 2, 98, 42, 45, 100},     // partly filled, wrapped
        {"gen2.json", 4, 1, 0, 0, 0, 1464},       // empty
        {"gen2.json", 5, 5, 1, 0, 64, 64},        // a page of events, wrapped
        {"gen2.json", 13, 3, 0, 0, 0, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " cell " << c.cell << " kind " << c.kind);
        // Each ring shape is checked under seeds 0 and 9, so it must not depend on the seed.
        for (quint64 seed : {0u, 9u}) {
            zs::PanelSimulator sim(LoadShipped(c.file, seed), seed);
            const TArchiveDesc d = PanelView(sim).meterList()[c.cell].archive(c.kind);
            EXPECT_EQ(d.Count, c.count);
            if (c.count == 0)
                continue;
            EXPECT_EQ(d.FirstIndex, c.first);
            EXPECT_EQ(d.LastIndex, c.last);
            EXPECT_EQ(d.Capacity, c.capacity);
        }
    }

    // The full panel: every ring of every meter full.
    zs::PanelSimulator full(LoadShipped("full14.json", 1), 1);
    const MeterTable list = PanelView(full).meterList();
    for (int cell = 0; cell < 14; ++cell) {
        for (int kind = 1; kind <= 5; ++kind) {
            const TArchiveDesc &d = list[cell].archive(kind);
            EXPECT_TRUE(d.isValid());
            EXPECT_EQ(d.Count, d.Capacity) << cell << " " << kind;
        }
    }
}

TEST(ArchiveRings, MetersAnswerTheirOwnArchives)
{
    // gen1: the meter of cell 3 is 3 records ahead of the panel's copy, in rings of its own,
    // and uses the newer commands; the meter of cell 1 uses the older ones, which the panel presets in its flags.
    zs::PanelSimulator sim(LoadShipped("gen1.json", 1), 1);
    sim.memory().clock().setFrozen(true);
    PanelView panel(sim);
    // ask returns an empty array when the simulator gives no answer, which is how the checks below
    // detect a command the meter does not know.
    auto ask = [&sim](const QByteArray &frame) {
        QByteArray answer;
        return sim.handleFrame(frame, answer) ? answer : QByteArray();
    };
    auto header = [&](quint32 serial, int kind, bool newer) {
        MeterArchiveHeader h;
        EXPECT_TRUE(ParseMeterArchiveHeader(ask(MeterArchiveHeaderRequest(serial, kind, newer)), newer, &h, kYear));
        return h;
    };
    auto record = [&](quint32 serial, int kind, int index, bool older) {
        return MeterAnswerRecord(ask(MeterArchiveRecordRequest(serial, kind, quint16(index), older)), kind);
    };

    MeterTable list = panel.meterList();
    const quint32 newer = list[3].Serial, older = list[1].Serial;
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        const TArchiveDesc &d = list[3].archive(kind);
        const MeterArchiveHeader h = header(newer, kind, true);
        ASSERT_TRUE(h.present);
        // The meter's own ring: 60 records, its newest at index 11.
        constexpr int kOwnCapacity = 60;
        constexpr int kOwnLast = 11;
        // As many of the newest as both the panel's ring size and its own allow.
        const int own = qMin(qMin(int(d.Count) + 3, int(d.Capacity)), kOwnCapacity);
        EXPECT_EQ(h.capacity, kOwnCapacity);
        EXPECT_EQ(h.lastIndex, kOwnLast);
        EXPECT_EQ(h.firstIndex, ((kOwnLast - own + 1) % kOwnCapacity + kOwnCapacity) % kOwnCapacity);
        EXPECT_GT(h.lastTime, d.LastTime);
        // The panel's newest record, then the meter's three newer ones.
        const QList<Record> copy = panel.ring(3, kind, d);
        // The meter's index 8, three before its newest, holds the same bytes as the panel's newest
        // record. Indexes 9 to 11 must then rise in time and end at the header's last stamp.
        EXPECT_EQ(record(newer, kind, kOwnLast - 3, false), copy.last().bytes);
        QDateTime previous = copy.last().time;
        for (int i = 1; i <= 3; ++i) {
            const QByteArray r = record(newer, kind, kOwnLast - 3 + i, false);
            const QDateTime t = DecodeRecordTime(RecordTimeBytes(r), kYear);
            EXPECT_GT(t, previous);
            previous = t;
        }
        EXPECT_EQ(previous, h.lastTime);
        // Flag bits 0 and 1 hold the command form the panel has stored: 0 for cell 3 and 1 for
        // cell 1.
        EXPECT_EQ(d.Flags & 0x03, 0) << "the panel does not know the newer meter's commands yet";
        // Each meter knows one form of the commands.
        EXPECT_TRUE(ask(MeterArchiveHeaderRequest(newer, kind, false)).isEmpty());
        EXPECT_TRUE(ask(MeterArchiveRecordRequest(newer, kind, 0, true)).isEmpty());
    }
    EXPECT_EQ(list[1].archive(1).Flags & 0x03, 1) << "older commands";
    EXPECT_TRUE(ask(MeterArchiveHeaderRequest(older, 1, true)).isEmpty());
    const MeterArchiveHeader h1 = header(older, 1, false);
    EXPECT_TRUE(h1.present);
    EXPECT_EQ(h1.lastTime, list[1].archive(1).LastTime) << "no records beyond the panel's copy";
    EXPECT_EQ(record(older, 1, h1.lastIndex, true), panel.ring(1, 1, list[1].archive(1)).last().bytes);
    EXPECT_FALSE(header(older, 5, false).present) << "an empty archive";
    EXPECT_TRUE(ask(MeterArchiveHeaderRequest(older, 6, false)).isEmpty()) << "no sixth archive";

    // Clearing the panel's copy leaves the meter's archive; new periods reach both.
    const MeterArchiveHeader before = header(newer, 2, true);
    // Zeroing cell 3's five descriptors, as in the clearing test, leaves the meter's own header
    // unchanged. One advance then moves the meter's newest daily stamp on by a day and restarts
    // the panel's daily ring with one record.
    ASSERT_TRUE(panel.write(MeterCellAddress(3) + 8, QByteArray(120, '\0')));
    EXPECT_EQ(header(newer, 2, true).lastTime, before.lastTime);
    sim.advanceArchives(1);
    const MeterArchiveHeader after = header(newer, 2, true);
    EXPECT_EQ(after.lastTime, before.lastTime.addDays(1));
    list = panel.meterList();
    EXPECT_EQ(list[3].archive(2).Count, 1);
    EXPECT_LT(list[3].archive(2).LastTime, after.lastTime) << "the meter stays ahead";
}
