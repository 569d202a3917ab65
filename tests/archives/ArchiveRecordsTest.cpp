// Record layouts and decoding, the meter's archive answers, event names and the view tables.
#include "archives/ArchiveRecords.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "link/Bytes.h"
#include "store/StoreDateTime.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zef;

namespace {

// Turns spaced hex text into bytes; the spaces are removed first, so "45230100 3b" and "45 23 01
// 00 3b" give the same five bytes.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Builds the UTC date-time that decoded results are compared with; any time part left out is zero.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A 64-byte reading record: the eight head bytes, then the values given by their bits.
QByteArray Reading(const char *head, const QList<quint32> &bits = {})
{
    // The head bytes come first and the rest is zero-filled up to 64 bytes, so a record given only
    // a head has every value as raw zero bits.
    QByteArray r = Hex(head);
    r.resize(64, '\0');
    for (int i = 0; i < bits.size(); ++i)
        PutU32(r, 8 + 4 * i, bits[i]);
    return r;
}

// Each test gets a fresh temporary folder whose "data" subfolder receives empty archive tables
// before the store opens them; the folder goes away with the fixture.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = tmp.filePath(QStringLiteral("data"));
        QString error;
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        store.Open(folder);
    }

    QTemporaryDir tmp;
    ArchiveStore store;
};

} // namespace

TEST(ArchiveRecords, PanelAddressesOfRecords)
{
    struct Case {
        int cell, kind;
        quint32 index, address;
    };
    // The expected addresses start at 0x2000 and move in 4096-byte steps per cell and kind. Within
    // a ring, kinds 1 and 3 step 64 bytes per index (index 2 gives +128), and kind 5 steps 8 bytes
    // (index 63 gives +504).
    const Case cases[] = {
        {0, 1, 0, 0x2000},
        {0, 1, 1, 0x2040},
        {0, 2, 0, 36 * 4096 + 0x2000},
        {1, 3, 2, (64 + 49) * 4096 + 0x2000 + 128},
        {13, 4, 0, (64 * 13 + 52) * 4096 + 0x2000},
        {2, 5, 63, (128 + 55) * 4096 + 0x2000 + 63 * 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArchiveRecordAddress(c.cell, c.kind, c.index), c.address) << c.cell << " " << c.kind;
    // Both counts fill the same 512 bytes: 8 daily records of 64 bytes, or 64 event records of 8
    // bytes.
    EXPECT_EQ(RecordsPerPage(ArchDaily), 8);
    EXPECT_EQ(RecordsPerPage(ArchEvents), 64);
}

TEST(ArchiveRecords, RecordTimes)
{
    struct Case {
        const char *bytes;
        QDateTime expected;
    };
    // Seven BCD bytes are given: day, month, two-digit year, a byte that every case sets to 00,
    // then hour, minute and second.
    const Case cases[] = {
        {"15 03 24 01 13 05 09", At(2024, 3, 15, 13, 5, 9)},
        {"01 01 24 00 24 00 00", At(2024, 1, 1, 23, 59, 59)},  // end of the day
        {"01 01 74 00 00 00 00", At(1974, 1, 1)},
        {"01 01 73 00 00 00 00", At(2073, 1, 1)},
        {"00 01 24 00 00 00 00", ZeroDateTime()},
        {"31 02 24 00 00 00 00", ZeroDateTime()},
        {"1A 01 24 00 00 00 00", ZeroDateTime()},
        {"01 01 24 00 25 00 00", ZeroDateTime()},
        {"01 01", ZeroDateTime()},
    };
    // Years are read against the reference year 2024: 74 gives 1974 and 73 gives 2073, so two
    // digits map into 1974..2073. Any bad field (day 00, 31 February, the non-BCD 1A, hour 25) or
    // too few bytes gives ZeroDateTime instead of a partial result.
    for (const Case &c : cases)
        EXPECT_EQ(DecodeRecordTime(Hex(c.bytes), 2024), c.expected) << c.bytes;
}

TEST(ArchiveRecords, EventTexts)
{
    // The top bit picks the start or the end prefix and the low seven bits pick the name, so 0xF9
    // and 0x79 both name event 121.
    EXPECT_EQ(EventText(0xF9), QStringLiteral("Начало: Останов счета"));
    EXPECT_EQ(EventText(0x79), QStringLiteral("Конец: Останов счета"));
    EXPECT_EQ(EventText(0xB5), QStringLiteral("Начало: "));  // event 53 has no name
    // 0x05 is event 5, also unnamed, so only the end prefix remains.
    EXPECT_EQ(EventText(0x05), QStringLiteral("Конец: "));
    // 0x80 + 64 is the start form of event 64; only its total length, 43, is checked.
    EXPECT_EQ(EventText(0x80 + 64).size(), 43);
    EXPECT_EQ(EventName(56), QStringLiteral("Режим \"ОсновнойЗима\""));
    EXPECT_EQ(EventName(127), QStringLiteral("Ошибка записи в EEPROM"));
    // Counts the named codes among all 128: 59 have names and the other 69 give an empty string.
    int named = 0;
    for (int n = 0; n < 128; ++n)
        named += EventName(n).isEmpty() ? 0 : 1;
    EXPECT_EQ(named, 59);
}

TEST_F(StoreFixture, StoreRecordMakesTheRow)
{
    // The list also holds the raw bits of a quiet NaN and of positive infinity; together they fill
    // the reading's first four values.
    const quint32 nan = 0x7FC00000, inf = 0x7F800000, one = 0x3F800000, small = 0x3DCCCCCD;  // 1.0, 0.1f
    // Head 02 15 03 24 01 13 05 09 reads as flags low byte 02, date 15.03.24, flags high byte 01
    // and time 13:05:09, so the row gets flags 0x0102 and that date-time.
    StoreRecord(store.T_data, 0x00012345, ArchDaily, Reading("02 15 03 24 01 13 05 09", {one, nan, inf, small}), 2024);
    // An 8-byte event record carries no values, so every value field is expected as 0. Serial
    // 0x80000001 comes back as a negative 32-bit integer.
    StoreRecord(store.T_data, 0x80000001u, ArchEvents, Hex("F9 15 03 24 00 10 00 00"), 2024);
    // 31 February is not a date, yet the row is still written, with the zero date-time.
    StoreRecord(store.T_data, 0x00012345, ArchDaily, Reading("00 31 02 24 00 00 00 00"), 2024);
    // Flushing, closing and reopening makes the checks read the rows back from the file.
    store.T_data.Flush();
    store.T_data.Close();
    store.T_data.Open();
    TStoreTable &t = store.T_data;
    // Rows come back in the order they were stored; the cursor starts on the first, and Next steps
    // to the following one.
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.AsInteger(QStringLiteral("Vd5")), 0x12345);
    // Narch holds the archive kind, which is 2 for the daily record here.
    EXPECT_EQ(t.AsInteger(QStringLiteral("Narch")), 2);
    EXPECT_EQ(t.AsDateTime(QStringLiteral("Date")), At(2024, 3, 15, 13, 5, 9));
    EXPECT_EQ(t.AsInteger(QStringLiteral("Flags")), 0x0102);
    EXPECT_EQ(t.AsFloat(DataD1), 1.0);
    EXPECT_EQ(t.AsFloat(DataD1 + 1), 0.0) << "NaN is stored as 0";
    EXPECT_TRUE(std::isinf(t.AsFloat(DataD1 + 2)));
    EXPECT_EQ(t.AsFloat(DataD1 + 3), double(0.1f)) << "exactly the single-precision value";
    t.Next();
    EXPECT_EQ(t.AsInteger(DataVd5), qint32(0x80000001u));
    EXPECT_EQ(t.AsInteger(DataFlags), 0x00F9);
    EXPECT_EQ(t.AsDateTime(DataDate), At(2024, 3, 15, 10));
    for (int i = 0; i < kValueCount; ++i)
        EXPECT_EQ(t.AsFloat(DataD1 + i), 0.0);
    t.Next();
    EXPECT_EQ(t.AsDateTimeMs(DataDate), kZeroDateTimeMs) << "an invalid date is stored as the zero date-time";
}

TEST_F(StoreFixture, BookkeepingRowsAndSelector)
{
    // Serials come back in the order they were added, and each new row starts with zero ends and
    // zero date-times for all five kinds.
    store.AddMeter(0x01A2B3);
    store.AddMeter(0x80000001u);
    EXPECT_EQ(store.StoredSerials(), (QList<quint32>{0x01A2B3, 0x80000001u}));
    ASSERT_TRUE(store.LocateMeter(0x80000001u));
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(store.T_vd5.AsInteger(Vd5EndField(k)), 0);
        EXPECT_EQ(store.T_vd5.AsDateTime(Vd5DateField(k)), ZeroDateTime());
    }
    // A serial that was never added is not found.
    EXPECT_FALSE(store.LocateMeter(5));
    // The selector text is upper-case hex padded to six digits; a wider serial keeps all its
    // digits, for example eight for 0x80000001.
    EXPECT_EQ(Vd5SelectorText(0x01A2B3), QStringLiteral("01A2B3"));
    EXPECT_EQ(Vd5SelectorText(0xABC), QStringLiteral("000ABC"));
    EXPECT_EQ(Vd5SelectorText(0x80000001u), QStringLiteral("80000001"));

    // Each row: 11 length bytes, the serial and the five zero date-times.
    store.Close();
    QFile f(QDir(tmp.filePath(QStringLiteral("data"))).filePath(QStringLiteral("vd5.d")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The empty table is 143 bytes, plus 55 bytes per row, giving 253 for the two meters.
    EXPECT_EQ(f.size(), 143 + 2 * (11 + 4 + 5 * 8));
}

TEST(ArchiveRecords, SelectStatementText)
{
    // The serial is written in decimal (0x12345 is 74565) and the dates as dd.mm.yy hh:nn:ss, with
    // both bounds inclusive.
    EXPECT_EQ(ArchiveSelectStatement(74565, 2, At(2024, 3, 1), At(2024, 3, 16)),
              QStringLiteral("select date,flags,D1,D2,D3,D4,D5,D6,D7,D8,D9,D10,D11,D12,D13,D14 from data where "
                             "Vd5=74565 and Narch=2 and Date>=\"01.03.24 00:00:00\" and Date<=\"16.03.24 00:00:00\""));
    // The serial is taken as signed, so 0x80000001 gives -2147483647, and the zero date-time
    // prints as 30.12.99.
    EXPECT_TRUE(ArchiveSelectStatement(0x80000001u, 5, ZeroDateTime(), ZeroDateTime())
                    .contains(QStringLiteral("Vd5=-2147483647 and Narch=5 and Date>=\"30.12.99 00:00:00\"")));
}

TEST(ArchiveRecords, MeterArchiveAnswers)
{
    // The request begins with the serial's four bytes, low byte first, then 3b for kind 2 in the
    // newer form; only the first 14 bytes are compared.
    EXPECT_EQ(MeterArchiveHeaderRequest(0x00012345, 2, true).toHex(' ').left(3 * 14 - 1),
              QByteArray("45 23 01 00 3b 01 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(MeterArchiveHeaderRequest(0x00012345, 1, false)[4], char(0x33));
    // Record request bytes 4..7 are 44, 04, then index 0x0102 low byte first; the newer form puts
    // 41 at byte 4 instead.
    EXPECT_EQ(MeterArchiveRecordRequest(0x00012345, 5, 0x0102, false).mid(4, 4), Hex("44 04 02 01"));
    EXPECT_EQ(MeterArchiveRecordRequest(0x00012345, 5, 0x0102, true)[4], char(0x41));

    // Traced: serial, echo 3b, 01, first index 000a = 10, date 15.03.24 13:05:09, last index 002a
    // = 42, date 16.03.24 with hour 24 read as 23:59:59, capacity 0064 = 100; 28 bytes in all.
    const QByteArray header = Hex("45230100 3b 01 0a00 00 150324 00 130509 2a00 00 160324 00 240000 6400");
    MeterArchiveHeader h;
    ASSERT_TRUE(ParseMeterArchiveHeader(header, true, &h, 2024));
    EXPECT_TRUE(h.present);
    EXPECT_EQ(h.firstIndex, 10);
    EXPECT_EQ(h.firstTime, At(2024, 3, 15, 13, 5, 9));
    EXPECT_EQ(h.lastIndex, 42);
    EXPECT_EQ(h.lastTime, At(2024, 3, 16, 23, 59, 59));
    EXPECT_EQ(h.capacity, 100);
    QByteArray oldEcho = header;
    oldEcho[4] = 0x33;
    EXPECT_FALSE(ParseMeterArchiveHeader(oldEcho, true, &h)) << "the newer form wants its own echo";
    EXPECT_TRUE(ParseMeterArchiveHeader(oldEcho, false, &h)) << "the older form takes any echo";
    // An answer one byte short of the 28 is refused even by the older form.
    EXPECT_FALSE(ParseMeterArchiveHeader(header.left(27), false, &h));

    // Five head bytes (the serial and function 44) come before the record. The length taken is set
    // by the kind: 64 bytes for daily, 8 for events.
    QByteArray answer = Hex("45230100 44") + Reading("02 15 03 24 01 13 05 09");
    EXPECT_EQ(MeterAnswerRecord(answer, ArchDaily), answer.mid(5, 64));
    EXPECT_EQ(MeterAnswerRecord(answer, ArchEvents), answer.mid(5, 8));
    // With function 41 the daily record is still cut at 64 bytes, and a 30-byte answer, too short
    // for a daily record, gives an empty result.
    answer[4] = 0x41;
    EXPECT_EQ(MeterAnswerRecord(answer, ArchDaily).size(), 64);
    EXPECT_TRUE(MeterAnswerRecord(answer.left(30), ArchDaily).isEmpty());
}

TEST(ArchiveViews, ColumnsCaptionsFormatsAndWidths)
{
    // The hourly table has a hidden column 0, a date column with minutes, then the value columns;
    // the last one holds Twork.
    const QList<ArchiveViewColumn> hourly = ArchiveViewColumns(ArchHourly);
    ASSERT_EQ(hourly.size(), 16);
    EXPECT_TRUE(hourly[0].hidden);
    EXPECT_EQ(hourly[0].caption, QStringLiteral("№"));
    EXPECT_EQ(hourly[1].displayFormat, QStringLiteral("dd.mm.yy hh:nn"));
    EXPECT_EQ(hourly[1].width, 14);
    EXPECT_EQ(hourly[2].caption, QStringLiteral("ta,°C"));
    EXPECT_EQ(hourly[2].width, 6);
    EXPECT_EQ(hourly[9].caption, QStringLiteral("M1,т"));
    EXPECT_EQ(hourly[9].displayFormat, QStringLiteral("0.000"));
    EXPECT_EQ(hourly[9].width, 9);
    EXPECT_EQ(hourly[15].field, QStringLiteral("Twork"));
    EXPECT_EQ(hourly[15].caption, QStringLiteral("Тр,час"));  // Cyrillic Т and р

    const QList<ArchiveViewColumn> daily = ArchiveViewColumns(ArchDaily);
    EXPECT_EQ(daily[15].caption, QStringLiteral("Tp,час"));  // Latin T and p
    // Daily dates drop the time, which narrows the date column to 8; the mass column narrows from
    // 9 to 8.
    EXPECT_EQ(daily[1].displayFormat, QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(daily[1].width, 8);
    EXPECT_EQ(daily[9].width, 8);
    EXPECT_EQ(ArchiveViewColumns(ArchYearly)[15].caption, QStringLiteral("Тр,час"));

    // The event view has only four columns: the date with seconds, the event code and its name
    // follow column 0.
    const QList<ArchiveViewColumn> events = ArchiveViewColumns(ArchEvents);
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].width, 5);
    EXPECT_EQ(events[1].displayFormat, QStringLiteral("dd.mm.yy hh:nn:ss"));
    EXPECT_EQ(events[2].caption, QStringLiteral("№ош"));
    EXPECT_EQ(events[3].caption, QStringLiteral("Наименование события"));
    EXPECT_EQ(events[3].width, 40);

    // The model takes its column count, captions and widths from the same table; the width is read
    // with kWidthRole.
    ArchiveViewModel model(ArchDaily);
    EXPECT_EQ(model.columnCount(), 16);
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), QStringLiteral("Tp,час"));
    EXPECT_EQ(model.headerData(9, Qt::Horizontal, ArchiveViewModel::kWidthRole).toInt(), 8);
}

TEST_F(StoreFixture, ViewsFilledFromTheQuery)
{
    // The Russian locale makes the decimal separator a comma, as the expected texts below show.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // big is 12345.5 in single precision; the three values land in D1 (0.1), D8 (1.0) and D9
    // (12345.5).
    const quint32 one = 0x3F800000, tenth = 0x3DCCCCCD, big = 0x4640E600;  // 12345.5
    StoreRecord(store.T_data, 0x12345, ArchDaily,
                Reading("02 15 03 24 01 24 00 00", {tenth, 0, 0, 0, 0, 0, 0, one, big}), 2024);
    // Event code C0 at 10:20:30, and code 79 at midnight of 16.03, which the inclusive upper bound
    // At(2024, 3, 16) still takes.
    StoreRecord(store.T_data, 0x12345, ArchEvents, Hex("C0 15 03 24 00 10 20 30"), 2024);
    StoreRecord(store.T_data, 0x12345, ArchEvents, Hex("79 16 03 24 00 00 00 00"), 2024);
    store.T_data.Flush();

    ArchiveViewModel daily(ArchDaily), events(ArchEvents);
    for (ArchiveViewModel *view : {&daily, &events}) {
        for (int pass = 0; pass < 2; ++pass) {  // a second refresh shows each row once
            view->Clear();
            store.Query1.Close();
            store.Query1.SetSQL(ArchiveSelectStatement(0x12345, view->kind(), At(2024, 3, 15), At(2024, 3, 16)));
            store.Query1.Open();
            view->AppendQueryRows(store.Query1);
            store.Query1.Close();
        }
    }
    // The daily row's hour 24 is kept as 23:59:59 but shown only as a date.
    ASSERT_EQ(daily.rowCount(), 1);
    EXPECT_EQ(daily.data(daily.index(0, 1)).toString(), QStringLiteral("15.03.24"));
    EXPECT_EQ(daily.data(daily.index(0, 1), Qt::EditRole).toDateTime(), At(2024, 3, 15, 23, 59, 59));
    // Column c shows value D(c-1): D1 with two decimals, D8 and D9 with three, and no digit
    // grouping.
    EXPECT_EQ(daily.data(daily.index(0, 2)).toString(), QStringLiteral("0,10"));
    EXPECT_EQ(daily.data(daily.index(0, 9)).toString(), QStringLiteral("1,000"));
    EXPECT_EQ(daily.data(daily.index(0, 10)).toString(), QStringLiteral("12345,500")) << "no digit grouping";
    // The hidden column 0 has no display text.
    EXPECT_EQ(daily.data(daily.index(0, 0)).toString(), QString());

    ASSERT_EQ(events.rowCount(), 2);
    EXPECT_EQ(events.data(events.index(0, 1)).toString(), QStringLiteral("15.03.24 10:20:30"));
    // The code column shows the flags as a decimal number: C0 is 192 and 79 is 121.
    EXPECT_EQ(events.data(events.index(0, 2)).toString(), QStringLiteral("192"));
    // The name is cut to its first 40 characters, the same number as that column's width.
    EXPECT_EQ(events.data(events.index(0, 3)).toString(),
              QStringLiteral("Начало: U канала G2 > допустимого максимума").left(40));
    EXPECT_EQ(events.data(events.index(1, 2), Qt::EditRole).toInt(), 121);
    EXPECT_TRUE(events.data(events.index(1, 3)).toString().startsWith(QStringLiteral("Конец: ")));
}
