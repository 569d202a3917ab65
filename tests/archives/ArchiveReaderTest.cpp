// Reading archives from a panel reduced to its memory: which pages are asked for, which
// records are stored, what the bookkeeping row says afterwards.
#include "archives/ArchivePageCheck.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "archives/ReadingCommits.h"
#include "link/PanelLink.h"
#include "store/DiskSync.h"
#include "store/StoreDateTime.h"
#include "FlatPanel.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zef;
using zef::test::FlatPanel;
using zef::test::FlatPanelMemory;
using zef::test::MakeRecord;

namespace {

constexpr quint32 kSerial = 0x01A2B3;

class ReaderTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString folder;
    ArchiveStore store;
    MeterTable meters;
    PanelLink link;
    std::shared_ptr<FlatPanelMemory> panel = std::make_shared<FlatPanelMemory>();
    ArchiveReader reader{link, meters, store};
    const QDateTime base{QDate(2024, 3, 1), QTime(0, 0)};

    void SetUp() override
    {
        folder = tmp.filePath(QStringLiteral("data"));
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        store.Open(folder);
        LinkSettings s;
        s.linkType = LinkType::Tcp;
        s.packTimer = 100;
        s.packWaitByte = 1;
        link.setSettings(s);
        link.setTransportFactory([this](const LinkSettings &) { return std::make_unique<FlatPanel>(panel); });
        reader.setCurrentYear(2024);
        panel->setMeter(0, kSerial);
    }

    // Record p of the ring in age order (0 the oldest) is stamped base + p hours and carries its
    // ring index as its flags word, so the stored rows tell which records were read.
    QDateTime TimeOf(int p) const { return base.addSecs(3600 * p); }

    void FillRing(int cell, int kind, quint16 first, quint16 last, quint16 capacity)
    {
        const int count = ArchiveRecordCount(first, last, capacity);
        for (int p = 0; p < count; ++p) {
            const quint32 index = (first + quint32(p)) % capacity;
            panel->putRecord(cell, kind, index, MakeRecord(kind, TimeOf(p), quint16(index), float(index)));
        }
        panel->setDescriptor(cell, kind, true, first, last, capacity, TimeOf(0), TimeOf(count - 1));
    }

    void SetBookkeeping(quint32 serial, int kind, qint64 end, const QDateTime &date)
    {
        if (!store.LocateMeter(serial))
            store.AddMeter(serial);
        ASSERT_TRUE(store.LocateMeter(serial));
        store.T_vd5.Edit();
        store.T_vd5.SetInteger(Vd5EndField(kind), end);
        store.T_vd5.SetDateTime(Vd5DateField(kind), date);
        store.T_vd5.Post();
        store.T_vd5.Flush();
    }

    std::pair<qint64, QDateTime> Bookkeeping(quint32 serial, int kind)
    {
        EXPECT_TRUE(store.LocateMeter(serial));
        return {store.T_vd5.AsInteger(Vd5EndField(kind)), store.T_vd5.AsDateTime(Vd5DateField(kind))};
    }

    // Ring indexes of the stored records of a meter and kind, in table order.
    QList<int> Stored(quint32 serial, int kind)
    {
        QList<int> indexes;
        for (store.T_data.First(); !store.T_data.Eof(); store.T_data.Next())
            if (quint32(store.T_data.AsInteger(DataVd5)) == serial && store.T_data.AsInteger(DataNarch) == kind)
                indexes << int(store.T_data.AsInteger(DataFlags));
        return indexes;
    }

    OperationOutcome Read(QList<int> cells = {0}, bool hourly = false, bool replace = false)
    {
        ArchiveReadOptions o;
        o.cells = cells;
        o.hourly = hourly;
        o.replaceOld = replace;
        return reader.read(o).outcome;
    }
};

QList<int> Range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

TEST(ArchiveReadPlan, StartAndCount)
{
    const double t1 = 1000.0, t2 = 2000.0, inside = 1500.0, older = 500.0, newer = 2500.0;
    const double zero = kZeroDateTimeMs;
    struct Case
    {
        const char *what;
        bool present;
        quint16 first, last, capacity, count;
        qint64 end;
        double date;
        bool replace;
        quint16 start;
        int m;
    } cases[] = {
        {"new records after End", true, 0, 45, 100, 46, 41, inside, false, 42, 4},
        {"across the ring's end", true, 3, 2, 100, 100, 98, inside, false, 99, 4},
        {"End is the last index", true, 0, 45, 100, 46, 45, inside, false, 0, 0},
        {"store older than the ring", true, 10, 9, 200, 200, 41, older, false, 10, 200},
        {"store newer than the ring", true, 10, 9, 200, 200, 41, newer, false, 10, 200},
        {"never read: Date zero", true, 0, 0, 100, 1, 0, zero, false, 0, 1},
        {"replace reads the whole ring", true, 0, 45, 100, 46, 45, inside, true, 0, 46},
        {"absent", false, 0, 45, 100, 46, 41, inside, false, 0, 0},
        {"no capacity", true, 0, 45, 0, 46, 41, inside, false, 0, 0},
        {"index beyond the ring", true, 0, 120, 100, 21, 41, inside, false, 0, 0},
    };
    for (const Case &c : cases) {
        const ArchiveReader::Plan p =
            ArchiveReader::PlanRead(c.present, c.first, c.last, c.capacity, c.count, t1, t2, c.end, c.date, c.replace);
        EXPECT_EQ(p.count, c.m) << c.what;
        if (c.m > 0) {
            EXPECT_EQ(p.start, c.start) << c.what;
        }
    }
    // A Date at the zero date-time is never "within" a ring whose stamps are zero too.
    EXPECT_EQ(ArchiveReader::PlanRead(true, 0, 0, 100, 1, zero, zero, 0, zero, false).count, 1);
}

TEST_F(ReaderTest, ReadingPlansAgainstThePanel)
{
    struct Case
    {
        const char *what;
        quint16 first, last, capacity;
        qint64 end;
        int dateAge;  // age of the bookkeeping Date: -1 none (new meter), -2 older than the ring
        QList<int> pages;
        QList<int> stored;
        int newEnd;
    } cases[] = {
        {"End 41, last 45", 0, 45, 100, 41, 41, {42}, Range(42, 45), 45},
        {"End 98, last 2", 3, 2, 100, 98, 95, {99, 0}, QList<int>{99} + Range(0, 2), 2},
        {"End = last", 0, 45, 100, 45, 45, {}, {}, 45},
        {"full wrapped ring of 200", 10, 9, 200, 0, -1, {}, Range(10, 199) + Range(0, 9), 9},
        {"stale Date", 20, 19, 100, 5, -2, {}, Range(20, 99) + Range(0, 19), 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.Close();
        QFile::remove(QDir(folder).filePath(kVd5TableName));
        QFile::remove(QDir(folder).filePath(kDataTableName));
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        store.Open(folder);
        *panel = FlatPanelMemory();
        panel->setMeter(0, kSerial);
        FillRing(0, ArchDaily, c.first, c.last, c.capacity);
        if (c.dateAge == -2)
            SetBookkeeping(kSerial, ArchDaily, c.end, TimeOf(-10));
        else if (c.dateAge >= 0)
            SetBookkeeping(kSerial, ArchDaily, c.end, TimeOf(c.dateAge));

        EXPECT_EQ(Read(), OperationOutcome::Done);
        const QList<int> pages = panel->pageIndexes(0, ArchDaily);
        if (!c.pages.isEmpty() || c.stored.isEmpty())
            EXPECT_EQ(pages, c.pages);
        else
            EXPECT_EQ(pages.value(0), c.stored.first());
        EXPECT_EQ(Stored(kSerial, ArchDaily), c.stored);
        const auto [end, date] = Bookkeeping(kSerial, ArchDaily);
        EXPECT_EQ(end, c.newEnd);
        if (!c.stored.isEmpty()) {
            const int count = ArchiveRecordCount(c.first, c.last, c.capacity);
            EXPECT_EQ(date, TimeOf(count - 1));
        }
        // Every page but one at the ring's end or after the newest record is full.
        EXPECT_LE(pages.size(), (c.stored.size() + 7) / 8 + 1);
    }
}

TEST_F(ReaderTest, NewMeterGetsItsBookkeepingRowAndRowsReportProgress)
{
    FillRing(0, ArchDaily, 0, 11, 50);
    FillRing(0, ArchEvents, 0, 99, 500);  // 100 events: two pages of 64
    QStringList states, status;
    QList<int> records, finished;
    QList<quint32> registered;
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int cell, const QString &s) {
        EXPECT_EQ(cell, 0);
        states << s;
    });
    QObject::connect(&reader, &ArchiveReader::rowRecordsRead, [&](int, int n) { records << n; });
    QObject::connect(&reader, &ArchiveReader::rowFinished, [&](int cell) { finished << cell; });
    QObject::connect(&reader, &ArchiveReader::statusText, [&](const QString &s) { status << s; });
    QObject::connect(&reader, &ArchiveReader::meterRegistered, [&](quint32 s) { registered << s; });

    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(registered, QList<quint32>{kSerial});
    EXPECT_TRUE(reader.meterAdded());
    EXPECT_EQ(status, (QStringList{QStringLiteral("Чтение архивов"), QStringLiteral("Чтение архивов завершено")}));
    EXPECT_EQ(states.first(), QStringLiteral("Чтение"));
    EXPECT_TRUE(states.contains(QStringLiteral("Чтение ")));
    EXPECT_EQ(states.last(), QStringLiteral("Выполнено"));
    EXPECT_EQ(records.last(), 112);
    EXPECT_EQ(finished, QList<int>{0});
    EXPECT_EQ(panel->pageIndexes(0, ArchEvents), (QList<int>{0, 64}));
    EXPECT_EQ(reader.stats().records, 112);
    EXPECT_EQ(reader.stats().pages, 2 + 2);
    // The monthly and yearly archives are absent: their bookkeeping stays as a new row has it.
    EXPECT_EQ(Bookkeeping(kSerial, ArchMonthly).first, 0);
    EXPECT_EQ(Bookkeeping(kSerial, ArchMonthly).second, ZeroDateTime());
    EXPECT_EQ(Bookkeeping(kSerial, ArchEvents).first, 99);
    // The entry of the meter table follows the panel's cell.
    EXPECT_EQ(meters[0].Serial, kSerial);
    EXPECT_EQ(meters[0].archive(ArchDaily).Count, 12);
    EXPECT_EQ(meters[0].archive(ArchDaily).LastTime, TimeOf(11));

    // What was flushed is on disk.
    store.Close();
    store.Open(folder);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 11));
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 11);

    // A second reading finds nothing new.
    panel->frames.clear();
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_TRUE(panel->pageIndexes(0, ArchDaily).isEmpty());
    EXPECT_EQ(Stored(kSerial, ArchDaily).size(), 12);
}

TEST_F(ReaderTest, TheMeterEntryFollowsTheCellButKeepsWhatTheCellDoesNotSay)
{
    // Cell byte 5: model 2, status bit set, heating system 5; modification 3.
    panel->setMeter(0, kSerial, 2, 3, 0x0207);
    panel->put(MeterCellAddress(0) + 5, QByteArray(1, char(0x40 | 0x10 | 0x05)));
    FillRing(0, ArchDaily, 7, 6, 40);
    TMeterEntry &e = meters[0];
    e.Model = 7;
    e.Status = 0;
    e.Version = 0x1111;
    TArchiveDesc &monthly = e.archive(ArchMonthly);  // absent in the panel now
    monthly.Flags = 0x08;
    monthly.FirstIndex = 5;
    monthly.LastIndex = 6;
    monthly.Capacity = 7;
    monthly.FirstTime = TimeOf(1);
    monthly.LastTime = TimeOf(2);
    monthly.Count = 2;

    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(e.Serial, kSerial);
    EXPECT_EQ(e.Modification, 3);
    EXPECT_EQ(e.System, 5);
    EXPECT_EQ(e.Model, 7);
    EXPECT_EQ(e.Status, 0);
    EXPECT_EQ(e.Version, 0x1111);
    const TArchiveDesc &daily = e.archive(ArchDaily);
    EXPECT_EQ(daily.Flags, 0x08);
    EXPECT_EQ(daily.FirstIndex, 7);
    EXPECT_EQ(daily.LastIndex, 6);
    EXPECT_EQ(daily.Capacity, 40);
    EXPECT_EQ(daily.Count, 40);
    EXPECT_EQ(daily.FirstTime, TimeOf(0));
    EXPECT_EQ(daily.LastTime, TimeOf(39));
    // Bit 3 clear: no records, the rest as it was.
    EXPECT_EQ(monthly.Flags, 0);
    EXPECT_EQ(monthly.Count, 0);
    EXPECT_EQ(monthly.FirstIndex, 5);
    EXPECT_EQ(monthly.LastIndex, 6);
    EXPECT_EQ(monthly.Capacity, 7);
    EXPECT_EQ(monthly.FirstTime, TimeOf(1));
    EXPECT_EQ(monthly.LastTime, TimeOf(2));
}

TEST_F(ReaderTest, HourlyArchiveOnlyOnRequest)
{
    FillRing(0, ArchHourly, 0, 19, 100);
    FillRing(0, ArchDaily, 0, 3, 100);
    EXPECT_EQ(Read({0}, false), OperationOutcome::Done);
    EXPECT_TRUE(panel->pageIndexes(0, ArchHourly).isEmpty());
    EXPECT_TRUE(Stored(kSerial, ArchHourly).isEmpty());
    EXPECT_EQ(Bookkeeping(kSerial, ArchHourly), std::make_pair(qint64(0), ZeroDateTime()));

    EXPECT_EQ(Read({0}, true), OperationOutcome::Done);
    EXPECT_EQ(panel->pageIndexes(0, ArchHourly), (QList<int>{0, 8, 16}));
    EXPECT_EQ(Stored(kSerial, ArchHourly), Range(0, 19));
    EXPECT_EQ(Bookkeeping(kSerial, ArchHourly).first, 19);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 3));  // not read twice
}

TEST_F(ReaderTest, ReplaceOldDeletesFirstAlsoForAnArchiveThePanelDoesNotHold)
{
    FillRing(0, ArchDaily, 0, 4, 100);
    SetBookkeeping(kSerial, ArchDaily, 4, TimeOf(4));
    for (int i = 0; i < 3; ++i)
        StoreRecord(store.T_data, kSerial, ArchDaily, MakeRecord(ArchDaily, TimeOf(i), quint16(900 + i)), 2024);
    StoreRecord(store.T_data, kSerial, ArchMonthly, MakeRecord(ArchMonthly, TimeOf(0), 950), 2024);
    StoreRecord(store.T_data, 0x777, ArchDaily, MakeRecord(ArchDaily, TimeOf(0), 960), 2024);
    store.T_data.Flush();

    // Without the option nothing is new.
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(Stored(kSerial, ArchDaily), (QList<int>{900, 901, 902}));

    EXPECT_EQ(Read({0}, false, true), OperationOutcome::Done);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 4));
    EXPECT_TRUE(Stored(kSerial, ArchMonthly).isEmpty());
    EXPECT_EQ(Stored(0x777, ArchDaily), QList<int>{960});
    store.Close();
    store.Open(folder);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 4));
    EXPECT_TRUE(Stored(kSerial, ArchMonthly).isEmpty());
}

TEST_F(ReaderTest, WrongPageAnswerIsAskedAgainAndALostExchangeKeepsWhatWasStored)
{
    FillRing(0, ArchDaily, 0, 19, 100);
    // The first answer to the page at 8 is cut short; the page is asked for again.
    int spoiled = 0;
    panel->spoil = [&](const QByteArray &frame, const QByteArray &answer) {
        if (U32At(frame, 2) == ArchiveRecordAddress(0, ArchDaily, 8) && spoiled++ == 0)
            return answer.left(100);
        return answer;
    };
    // The page at 16 gets no answer at all: that archive ends there, and the reading fails.
    panel->pass = [](const QByteArray &frame) { return U32At(frame, 2) != ArchiveRecordAddress(0, ArchDaily, 16); };
    EXPECT_EQ(Read(), OperationOutcome::Failed);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily).mid(0, 4), (QList<int>{0, 8, 8, 16}));
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 15));
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily), std::make_pair(qint64(15), TimeOf(15)));
    store.Close();
    store.Open(folder);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 15));

    // The next reading goes on from there, without duplicates.
    panel->pass = nullptr;
    panel->frames.clear();
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily), QList<int>{16});
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 19));

    // A full ring starts where it ends: a wrong first answer does not end it before it began.
    panel->setMeter(3, 0x333333);
    FillRing(3, ArchYearly, 4, 3, 16);
    spoiled = 0;
    panel->spoil = [&](const QByteArray &frame, const QByteArray &answer) {
        if (U32At(frame, 2) == ArchiveRecordAddress(3, ArchYearly, 4) && spoiled++ == 0)
            return answer.left(10);
        return answer;
    };
    EXPECT_EQ(Read({3}), OperationOutcome::Done);
    EXPECT_EQ(panel->pageIndexes(3, ArchYearly), (QList<int>{4, 4, 12, 0}));
    EXPECT_EQ(Stored(0x333333, ArchYearly), Range(4, 15) + Range(0, 3));
}

TEST_F(ReaderTest, CancelStopsBeforeTheNextPageArchiveAndMeter)
{
    panel->setMeter(1, 0x222222);
    FillRing(0, ArchDaily, 0, 29, 100);
    FillRing(0, ArchEvents, 0, 9, 100);
    FillRing(1, ArchDaily, 0, 9, 100);
    // "Отменить чтение" pressed while the second page is on its way: that exchange ends at
    // once, the first page stays stored with its bookkeeping.
    panel->pass = [&](const QByteArray &frame) {
        if (U32At(frame, 2) == ArchiveRecordAddress(0, ArchDaily, 8))
            reader.cancel();
        return true;
    };
    QList<int> finished;
    QMap<int, QString> states;
    QMap<int, int> records;
    QStringList status;
    QObject::connect(&reader, &ArchiveReader::rowFinished, [&](int cell) { finished << cell; });
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int cell, const QString &s) { states[cell] = s; });
    QObject::connect(&reader, &ArchiveReader::rowRecordsRead, [&](int cell, int n) { records[cell] = n; });
    QObject::connect(&reader, &ArchiveReader::statusText, [&](const QString &s) { status << s; });
    EXPECT_EQ(Read({0, 1}), OperationOutcome::Cancelled);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 7));
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 7);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily), (QList<int>{0, 8}));
    EXPECT_TRUE(panel->pageIndexes(0, ArchEvents).isEmpty());
    // The meter cut short says so with what it stored, and stays checked like the meter not
    // reached.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(states.value(0), QStringLiteral("Прервано"));
    EXPECT_EQ(records.value(0), 8);
    EXPECT_FALSE(states.contains(1));
    EXPECT_EQ(status.last(), QStringLiteral("Чтение архивов прервано"));
    EXPECT_FALSE(store.LocateMeter(0x222222));

    // The next reading completes it exactly.
    panel->pass = nullptr;
    EXPECT_EQ(Read({0, 1}), OperationOutcome::Done);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 29));
    EXPECT_EQ(Stored(kSerial, ArchEvents), Range(0, 9));
    EXPECT_EQ(Stored(0x222222, ArchDaily), Range(0, 9));

}

TEST_F(ReaderTest, CancelledBeforeAnArchivesFirstRecordLeavesItsBookkeeping)
{
    FillRing(0, ArchDaily, 0, 29, 100);
    panel->pass = [&](const QByteArray &frame) {
        if (U32At(frame, 2) == ArchiveRecordAddress(0, ArchDaily, 8)) {
            reader.cancel();
            return false;
        }
        return true;
    };
    EXPECT_EQ(Read({0}), OperationOutcome::Cancelled);
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 7);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 7));
}

TEST_F(ReaderTest, AMeterThatAnswersNothingCostsOneFailedExchangeAndNothingToReadSaysSo)
{
    // Meters 1 and 2 went silent after their cell was read: their first page gets no answer
    // and their other archives are not asked for.
    for (int cell : {1, 2}) {
        panel->setMeter(cell, 0x300000 + quint32(cell));
        FillRing(cell, ArchDaily, 0, 9, 100);
        FillRing(cell, ArchMonthly, 0, 3, 12);
        FillRing(cell, ArchEvents, 0, 5, 100);
    }
    FillRing(0, ArchDaily, 0, 9, 100);
    panel->pass = [&](const QByteArray &frame) {
        const quint32 a = U32At(frame, 2);
        return !(a >= ArchiveRecordAddress(1, ArchHourly, 0) && a < ArchiveRecordAddress(3, ArchHourly, 0));
    };
    QMap<int, QString> states;
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int cell, const QString &s) { states[cell] = s; });
    EXPECT_EQ(Read({0, 1, 2}), OperationOutcome::Failed);
    EXPECT_EQ(states.value(0), QStringLiteral("Выполнено"));
    EXPECT_EQ(states.value(1), QStringLiteral("Ошибка связи"));
    EXPECT_EQ(states.value(2), QStringLiteral("Ошибка связи"));
    for (int cell : {1, 2}) {
        EXPECT_EQ(panel->pageIndexes(cell, ArchDaily), QList<int>(link.settings().packPovt, 0)) << cell;
        EXPECT_TRUE(panel->pageIndexes(cell, ArchMonthly).isEmpty()) << cell;
        EXPECT_TRUE(panel->pageIndexes(cell, ArchEvents).isEmpty()) << cell;
    }

    ArchiveReadOptions none;
    const OperationResult result = reader.read(none);
    EXPECT_TRUE(result.isFailed());
    EXPECT_EQ(result.message, QStringLiteral("Не отмечен ни один прибор: считывать нечего"));
}

TEST_F(ReaderTest, AnUnreadableCellFailsItsRowAnEmptyCellEndsQuietly)
{
    panel->setMeter(2, 0);
    panel->pass = [](const QByteArray &frame) { return U32At(frame, 2) != MeterCellAddress(0); };
    QStringList states;
    QList<int> finished;
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int, const QString &s) { states << s; });
    QObject::connect(&reader, &ArchiveReader::rowFinished, [&](int cell) { finished << cell; });
    EXPECT_EQ(Read({0, 2}), OperationOutcome::Failed);
    EXPECT_EQ(states, (QStringList{QStringLiteral("Ошибка связи"), QStringLiteral("Выполнено")}));
    EXPECT_EQ(finished, QList<int>{2}) << "a failed row stays checked";
    EXPECT_TRUE(store.StoredSerials().isEmpty());
    EXPECT_EQ(reader.result().message,
              QStringLiteral("Ошибка связи: архивы считаны не полностью (ячейка 0)"));
}

TEST_F(ReaderTest, EachPageIsOnDiskBeforeTheNextIsStored)
{
    FillRing(0, ArchDaily, 0, 23, 100);
    const QString dataFile = QDir(folder).filePath(kDataTableName);
    const qint64 empty = QFileInfo(dataFile).size();
    QList<qint64> sizes;  // file size when each page is requested
    panel->pass = [&](const QByteArray &frame) {
        if (U16At(frame, 6) == kArchivePageSize)
            sizes << QFileInfo(dataFile).size();
        return true;
    };
    EXPECT_EQ(Read(), OperationOutcome::Done);
    // The first page reaches the disk while the second is awaited; the third page is asked
    // for with the first on disk and the rest still to come.
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0], empty);
    EXPECT_EQ(sizes[1], empty);
    EXPECT_GT(sizes[2], empty);
    EXPECT_LT(sizes[2], QFileInfo(dataFile).size());
}

TEST_F(ReaderTest, StoreFailureEndsTheReading)
{
    FillRing(0, ArchDaily, 0, 3, 100);
    store.AddMeter(kSerial);
    store.T_data.Close();
    QList<OperationOutcome> outcomes;
    QStringList status;
    QObject::connect(&reader, &ArchiveReader::finished, [&](const OperationResult &r) { outcomes << r.outcome; });
    QObject::connect(&reader, &ArchiveReader::statusText, [&](const QString &s) { status << s; });
    EXPECT_EQ(Read(), OperationOutcome::Failed);
    EXPECT_FALSE(reader.result().message.isEmpty());
    EXPECT_TRUE(reader.failedOnStore());
    EXPECT_EQ(outcomes, QList<OperationOutcome>{OperationOutcome::Failed});
    EXPECT_EQ(status.last(), reader.result().message);
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 0);
}

TEST_F(ReaderTest, RecordsTheStoreAlreadyHoldsAreNotStoredAgain)
{
    FillRing(0, ArchDaily, 0, 19, 100);
    FillRing(0, ArchEvents, 0, 69, 100);
    EXPECT_EQ(Read(), OperationOutcome::Done);
    const QList<int> daily = Stored(kSerial, ArchDaily);
    const QList<int> events = Stored(kSerial, ArchEvents);
    EXPECT_EQ(daily, Range(0, 19));

    // The bookkeeping falls behind what data.d holds (a stop between the two): the records
    // read again are taken as read, not stored twice, and the bookkeeping catches up.
    const struct {
        const char *what;
        qint64 end;
        QDateTime date;
    } behind[] = {
        {"End a page behind", 11, TimeOf(11)},
        {"never read", 0, ZeroDateTime()},
    };
    for (const auto &b : behind) {
        SCOPED_TRACE(b.what);
        SetBookkeeping(kSerial, ArchDaily, b.end, b.date);
        SetBookkeeping(kSerial, ArchEvents, b.end, b.date);
        EXPECT_EQ(Read(), OperationOutcome::Done);
        EXPECT_EQ(Stored(kSerial, ArchDaily), daily);
        EXPECT_EQ(Stored(kSerial, ArchEvents), events);
        EXPECT_EQ(reader.stats().records, 0);
        EXPECT_GT(reader.stats().alreadyStored, 0);
        EXPECT_EQ(Bookkeeping(kSerial, ArchDaily), std::make_pair(qint64(19), TimeOf(19)));
        EXPECT_EQ(Bookkeeping(kSerial, ArchEvents).first, 69);
    }

    // A record that differs in one value only is a record of its own.
    QByteArray changed = MakeRecord(ArchDaily, TimeOf(20), 20, 20.0f);
    changed[60] = char(changed[60] ^ 0x01);
    panel->putRecord(0, ArchDaily, 20, changed);
    panel->setDescriptor(0, ArchDaily, true, 0, 20, 100, TimeOf(0), TimeOf(20));
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 20));
}

TEST_F(ReaderTest, TheBookkeepingNeverRunsAheadOfTheDataOnDisk)
{
    // 60 daily records in pages of 8, forced to disk by groups of two pages. At every request
    // the bookkeeping on disk names a record that data.d on disk declares.
    FillRing(0, ArchDaily, 0, 59, 100);
    reader.setSyncGroup(2, 0);
    const QString dataFile = QDir(folder).filePath(kDataTableName);
    QList<QPair<int, int>> seen;  // (End on disk, records declared on disk) at each page request
    panel->pass = [&](const QByteArray &frame) {
        if (U16At(frame, 6) != kArchivePageSize)
            return true;
        TStoreDatabase db;
        db.SetDatabasePath(folder);
        TStoreTable data(QStringLiteral("T_check"), &db), vd5(QStringLiteral("T_check5"), &db);
        data.TableName = kDataTableName;
        vd5.TableName = kVd5TableName;
        data.ReadOnly = vd5.ReadOnly = true;
        data.Open();
        vd5.Open();
        int end = -1;
        for (vd5.First(); !vd5.Eof(); vd5.Next())
            if (quint32(vd5.AsInteger(0)) == kSerial && vd5.AsDateTimeMs(Vd5DateField(ArchDaily)) != kZeroDateTimeMs)
                end = int(vd5.AsInteger(Vd5EndField(ArchDaily)));
        seen << qMakePair(end, data.RecordCount());
        return true;
    };
    EXPECT_EQ(Read(), OperationOutcome::Done);
    ASSERT_EQ(seen.size(), 8);
    for (const auto &[end, declared] : seen)
        EXPECT_LT(end, declared) << "bookkeeping " << end << " ahead of " << declared << " records on disk";
    // Groups of two pages: the data reach the disk (while the next page is awaited) every
    // second page, not after each, and their bookkeeping right after them.
    EXPECT_EQ(seen[2], qMakePair(-1, 0));
    EXPECT_EQ(seen[3], qMakePair(15, 16));
    EXPECT_EQ(seen[4], qMakePair(15, 16));
    EXPECT_EQ(seen[5], qMakePair(31, 32));
    EXPECT_EQ(reader.stats().syncs, 4);
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 59);
}

// A commit's forced writes space the next one: half a second per forced write, so that a long
// reading never forces more than two writes a second; with no time rule (0 ms) nothing is
// stretched.
TEST_F(ReaderTest, ACommitIsSpacedByTheWritesTheLastOneForced)
{
    ArchiveReadStats stats;
    ReadingCommits commits(store, stats);
    commits.start();
    EXPECT_EQ(commits.spanMs(), 1000);
    const auto commitOne = [&](double dateMs) {
        store.T_data.Append();
        store.T_data.SetInteger(DataVd5, qint32(kSerial));
        store.T_data.SetInteger(DataNarch, ArchDaily);
        store.T_data.SetDateTimeMs(DataDate, dateMs);
        store.T_data.Post();
        commits.pageStored();
        commits.mark(kSerial, ArchDaily, 1, dateMs);
        const DiskSyncCounts before = DiskSyncs();
        commits.commit();
        const DiskSyncCounts after = DiskSyncs();
        return (after.dataSyncs - before.dataSyncs) + (after.fileSyncs - before.fileSyncs);
    };
    store.AddMeter(kSerial);
    const qint64 forced = commitOne(DateTimeToStoreMs(TimeOf(1)));
    EXPECT_GE(forced, 2) << "the records, then the header that declares them";
    EXPECT_EQ(commits.spanMs(), std::max<qint64>(1000, 500 * forced));
    commits.pageStored();
    EXPECT_FALSE(commits.due()) << "a commit right after another";
    commits.setGroup(1, 0);
    EXPECT_EQ(commits.spanMs(), 0);
    EXPECT_TRUE(commits.due());
}

TEST_F(ReaderTest, ReplacingOldRecordsResetsTheirBookkeepingFirst)
{
    FillRing(0, ArchDaily, 0, 19, 100);
    EXPECT_EQ(Read(), OperationOutcome::Done);
    // "Обновлять старые записи" with a panel that stops answering pages: the rows are gone, and
    // so is the bookkeeping that said they were read.
    panel->pass = [](const QByteArray &frame) { return U16At(frame, 6) != kArchivePageSize; };
    EXPECT_EQ(Read({0}, false, true), OperationOutcome::Failed);
    EXPECT_TRUE(Stored(kSerial, ArchDaily).isEmpty());
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily), std::make_pair(qint64(0), ZeroDateTime()));
    // The next normal reading reads the whole ring again.
    panel->pass = nullptr;
    panel->frames.clear();
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily), (QList<int>{0, 8, 16}));
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 19));
}

TEST_F(ReaderTest, PagesThatKeepComingWrongAreAskedAgainUntilCancelledOrUpToTheBound)
{
    FillRing(0, ArchDaily, 0, 19, 100);
    panel->spoil = [](const QByteArray &frame, const QByteArray &answer) {
        return U16At(frame, 6) == kArchivePageSize ? answer.left(answer.size() - 1) : answer;
    };
    // Without a bound (the window) the same page is asked for until "Отменить чтение".
    int requests = 0;
    panel->pass = [&](const QByteArray &frame) {
        if (U16At(frame, 6) == kArchivePageSize && ++requests == 25)
            reader.cancel();
        return true;
    };
    EXPECT_EQ(Read(), OperationOutcome::Cancelled);
    EXPECT_EQ(requests, 25);
    const QList<int> asked = panel->pageIndexes(0, ArchDaily);
    EXPECT_EQ(QSet<int>(asked.begin(), asked.end()), QSet<int>{0});
    EXPECT_TRUE(Stored(kSerial, ArchDaily).isEmpty());

    // With a bound of 3 (zefctl) the page is given up after three tries of the exchange; the
    // reading goes on with the next archive and fails.
    FillRing(0, ArchEvents, 0, 9, 100);
    reader.setPageAttempts(3);
    requests = 0;
    panel->pass = nullptr;
    panel->frames.clear();
    QStringList states;
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int, const QString &s) { states << s; });
    EXPECT_EQ(Read(), OperationOutcome::Failed);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily).size(), 3 * link.settings().packPovt);
    EXPECT_EQ(panel->pageIndexes(0, ArchEvents).size(), 3 * link.settings().packPovt);
    EXPECT_EQ(states.last(), QStringLiteral("Ошибка связи"));
}

TEST_F(ReaderTest, ALinkLostMidwayFailsTheRowsNotReadInFull)
{
    panel->setMeter(1, 0x222222);
    FillRing(0, ArchDaily, 0, 19, 100);
    FillRing(1, ArchDaily, 0, 9, 100);
    // The panel stops answering after the first meter's second page.
    int answered = 0;
    panel->pass = [&](const QByteArray &) { return ++answered <= 3; };
    QMap<int, QString> states;
    QMap<int, int> records;
    records[1] = 77;  // the count the row showed before
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int cell, const QString &s) { states[cell] = s; });
    QObject::connect(&reader, &ArchiveReader::rowRecordsRead, [&](int cell, int n) { records[cell] = n; });
    QStringList status;
    QObject::connect(&reader, &ArchiveReader::statusText, [&](const QString &s) { status << s; });
    const OperationResult result = reader.read({{0, 1}, false, false});
    EXPECT_TRUE(result.isFailed());
    EXPECT_EQ(states.value(0), QStringLiteral("Ошибка связи"));
    EXPECT_EQ(states.value(1), QStringLiteral("Ошибка связи"));
    EXPECT_EQ(records.value(0), 16);
    EXPECT_EQ(records.value(1), 77) << "a meter never reached keeps its count";
    EXPECT_EQ(result.message, QStringLiteral("Ошибка связи: архивы считаны не полностью (VD5-01A2B3, ячейка 1)"));
    EXPECT_EQ(status.last(), result.message);
    EXPECT_FALSE(status.contains(QStringLiteral("Чтение архивов завершено")));
    // What was stored is on disk with its bookkeeping.
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 15));
    EXPECT_EQ(Bookkeeping(kSerial, ArchDaily).first, 15);
}

// A page answer says nothing of where it was read: one that answers another request passes
// every check of the frame. Its records must continue the time of the record before them and
// lie within the descriptor's stamps, or the page is asked again; records that really go back
// in time (a clock set back) come the same twice in a row and are taken.
TEST_F(ReaderTest, APageWhoseTimesDoNotContinueIsAskedAgainUntilItComesTheSameTwice)
{
    FillRing(0, ArchDaily, 0, 39, 100);  // five pages
    const QByteArray request = PanelReadRequest(0, FnRead, ArchiveRecordAddress(0, ArchDaily, 16), kArchivePageSize);

    struct Case {
        const char *what;
        // The answer to the third page, for its n-th request.
        std::function<QByteArray(int n, const QByteArray &answer)> third;
        int requests;
    };
    const QByteArray first = panel->bytes.mid(ArchiveRecordAddress(0, ArchDaily, 0), kArchivePageSize);
    auto pageAnswer = [](const QByteArray &data) {
        QByteArray a = QByteArray::fromHex("00030002") + data;
        return a + Crc16(a);
    };
    const Case cases[] = {
        {"the first page's answer once in its place", [&](int n, const QByteArray &a) {
             return n == 1 ? pageAnswer(first) : a;
         }, 2},
        {"the first page's answer twice in its place", [&](int n, const QByteArray &a) {
             return n <= 2 ? pageAnswer(first) : a;
         }, 3},
        {"records outside the descriptor's stamps once", [&](int n, const QByteArray &a) {
             if (n != 1)
                 return a;
             QByteArray data = a.mid(4, kArchivePageSize);
             data.replace(0, kReadingRecordSize, MakeRecord(ArchDaily, TimeOf(500), 16));
             return pageAnswer(data);
         }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.Close();
        QFile::remove(QDir(folder).filePath(kDataTableName));
        QFile::remove(QDir(folder).filePath(kVd5TableName));
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        store.Open(folder);
        int n = 0;
        panel->frames.clear();
        panel->spoil = [&](const QByteArray &frame, const QByteArray &answer) {
            return frame == request ? c.third(++n, answer) : answer;
        };
        EXPECT_EQ(Read(), OperationOutcome::Done);
        EXPECT_EQ(n, c.requests);
        EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 39));
    }

    // The meter's clock was set back before record 20: the records of the third page go back
    // in time for real. The page comes the same twice and is taken.
    store.Close();
    QFile::remove(QDir(folder).filePath(kDataTableName));
    QFile::remove(QDir(folder).filePath(kVd5TableName));
    QString error;
    ASSERT_TRUE(EnsureArchiveTables(folder, &error));
    store.Open(folder);
    panel->spoil = nullptr;
    panel->putRecord(0, ArchDaily, 20, MakeRecord(ArchDaily, TimeOf(3), 20, 20.0f));
    panel->frames.clear();
    EXPECT_EQ(Read(), OperationOutcome::Done);
    EXPECT_EQ(panel->pageIndexes(0, ArchDaily), (QList<int>{0, 8, 16, 16, 24, 32}));
    EXPECT_EQ(Stored(kSerial, ArchDaily), Range(0, 39));
}

TEST(ArchivePageTimes, InOrderAfterThePreviousRecordAndWithinTheStamps)
{
    // A ring of 10 whose oldest record (stamp 1) lies at index 8 and newest (stamp 9) at 6.
    const PageTimes ring{0, false, 1, 9, true, 8, 6, 10};
    const struct {
        const char *what;
        QList<double> times;
        quint32 start;
        PageTimes bounds;
        bool plausible;
    } cases[] = {
        {"in order, no range", {1, 2, 2, 3}, 0, {}, true},
        {"back in time", {1, 3, 2}, 0, {}, false},
        {"continues the record before", {5, 6}, 0, {4, true}, true},
        {"before the record before", {3, 6}, 0, {4, true}, false},
        {"within the stamps", {2, 3}, 0, {0, false, 1, 3, true}, true},
        {"older than the oldest", {0.5, 3}, 0, {0, false, 1, 3, true}, false},
        {"newer than the newest", {2, 4}, 0, {0, false, 1, 3, true}, false},
        {"nothing to judge", {}, 0, {4, true, 1, 3, true}, true},
        {"the oldest and the next across the ring's end", {1, 2, 3}, 8, ring, true},
        {"another stamp at the first index", {2, 3, 4}, 8, ring, false},
        {"up to the newest", {7, 8, 9}, 4, ring, true},
        {"another stamp at the last index", {7, 8, 8.5}, 4, ring, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PageTimesPlausible(c.times, c.start, c.bounds), c.plausible) << c.what;

    PageConfirmation confirmation;
    EXPECT_FALSE(confirmation.sameAgain("abc"));
    EXPECT_FALSE(confirmation.sameAgain("abd"));
    EXPECT_TRUE(confirmation.sameAgain("abd"));
    EXPECT_FALSE(confirmation.sameAgain("abd")) << "taken once; the next page starts afresh";
}
