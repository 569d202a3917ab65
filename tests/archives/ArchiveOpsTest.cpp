// Viewing, clearing and export of archives.
#include "archives/ArchiveClearer.h"
#include "archives/ArchiveExporter.h"
#include "archives/ArchiveReadList.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ArchiveViewer.h"
#include "link/PanelLink.h"
#include "store/StoreDateTime.h"
#include "FlatPanel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zef;
using zef::test::FlatPanel;
using zef::test::FlatPanelMemory;
using zef::test::MakeRecord;

namespace {

// The arguments run day, month, year and then the time, so At(15, 3, 2024, 0, 0, 0) is the
// midnight that starts 15 March 2024.
QDateTime At(int d, int m, int y, int h, int mi, int s) { return QDateTime(QDate(y, m, d), QTime(h, mi, s)); }

// Returns an empty array when the file cannot be opened, so a missing export file fails its size
// or content check instead of stopping the test.
QByteArray ReadFile(const QString &path)
{
    // The file is opened read-only, and only when it exists, so reading never creates a file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary directory with a "data" folder whose archive tables are created
// before the store opens it, so records from one test never reach another.
class StoreTest : public ::testing::Test
{
protected:
    // Declared before the store, so it is built first and destroyed last; the store goes away
    // before the directory is removed.
    QTemporaryDir tmp;
    QString folder;
    ArchiveStore store;

    void SetUp() override
    {
        folder = tmp.filePath(QStringLiteral("data"));
        QString error;
        // An ASSERT in SetUp ends SetUp only, so the store is left unopened when the tables cannot
        // be made, and the failure is reported against the test.
        ASSERT_TRUE(EnsureArchiveTables(folder, &error));
        // Open comes after EnsureArchiveTables because the store opens tables that must already
        // exist in the folder.
        store.Open(folder);
    }
    // Stores one raw panel record in the records table under the meter serial and archive kind.
    // Every record goes in with the year argument 2024, which is the year the tests stamp.
    void Put(quint32 serial, int kind, const QByteArray &record)
    {
        StoreRecord(store.T_data, serial, kind, record, 2024);
    }
};

} // namespace

TEST_F(StoreTest, ViewRangeIncludesTheMidnightThatEndsTheLastDay)
{
    const quint32 s = 0x1234;
    // Stamped at 15.03 00:00 but made with the end-of-day flag, so the view must place it at the
    // end of that day, not at its start.
    Put(s, ArchDaily, MakeRecord(ArchDaily, At(15, 3, 2024, 0, 0, 0), 0, 1.0f, true));  // 15.03 23:59:59
    // Falls exactly on r.to, the midnight that closes 15.03. Being shown proves that the upper
    // bound is inclusive.
    Put(s, ArchHourly, MakeRecord(ArchHourly, At(16, 3, 2024, 0, 0, 0), 0, 2.0f));
    Put(s, ArchHourly, MakeRecord(ArchHourly, At(16, 3, 2024, 0, 0, 1), 0, 3.0f));     // outside
    Put(s, ArchHourly, MakeRecord(ArchHourly, At(14, 3, 2024, 23, 59, 59), 0, 4.0f));  // outside
    // 15.03 00:00 equals r.from, which checks the lower bound.
    Put(s, ArchHourly, MakeRecord(ArchHourly, At(15, 3, 2024, 0, 0, 0), 0, 5.0f));
    // Event code 0x0079 is 121 in decimal, the number the error-number column shows below.
    Put(s, ArchEvents, MakeRecord(ArchEvents, At(15, 3, 2024, 10, 0, 0), 0x0079));
    // Another meter's record inside the range; it must not appear in the views of meter s.
    Put(0x999, ArchHourly, MakeRecord(ArchHourly, At(15, 3, 2024, 1, 0, 0), 0, 6.0f));
    // Flushed so the reads below see every record put above.
    store.T_data.Flush();

    // A one-day view: from 15.03 00:00 up to and including 16.03 00:00.
    const ArchiveRange r = ArchiveViewRange(QDate(2024, 3, 15), QDate(2024, 3, 15));
    EXPECT_EQ(r.from, At(15, 3, 2024, 0, 0, 0));
    EXPECT_EQ(r.to, At(16, 3, 2024, 0, 0, 0));

    // The models own themselves through unique_ptr. The views array holds plain pointers to them,
    // which is what FillArchiveViews takes. Model k is built for archive kind k, so views[k - 1]
    // is the page for kind k.
    std::array<std::unique_ptr<ArchiveViewModel>, 5> models;
    std::array<ArchiveViewModel *, 5> views{};
    for (int k = 1; k <= 5; ++k) {
        models[size_t(k - 1)] = std::make_unique<ArchiveViewModel>(k);
        views[size_t(k - 1)] = models[size_t(k - 1)].get();
    }
    for (int pass = 0; pass < 2; ++pass) {  // "Обновить" twice shows each record once
        // Filled twice on purpose: a second fill must replace the rows, not add to them.
        FillArchiveViews(store, s, r, views);
        // Two hourly rows remain: 16.03 00:00 (2.0) and 15.03 00:00 (5.0). The 00:00:01 and 14.03
        // 23:59:59 records fall outside, and 6.0 belongs to the other meter.
        ASSERT_EQ(views[0]->rowCount(), 2);
        EXPECT_EQ(views[0]->RowValue(0, 0), 2.0);  // store order, not time order
        EXPECT_EQ(views[0]->RowValue(1, 0), 5.0);
        ASSERT_EQ(views[1]->rowCount(), 1);
        // The end-of-day daily record shows as 23:59:59 of its own day.
        EXPECT_EQ(views[1]->RowDateTime(0), At(15, 3, 2024, 23, 59, 59));
        // No monthly records were stored, so the third page is empty.
        EXPECT_EQ(views[2]->rowCount(), 0);
        ASSERT_EQ(views[4]->rowCount(), 1);
        // The error-number column shows the event code 0x0079 as the decimal text "121".
        EXPECT_EQ(views[4]->data(views[4]->index(0, ArchiveViewModel::kColumnErrn)).toString(), QStringLiteral("121"));
        EXPECT_TRUE(views[4]->RowEventText(0).startsWith(QStringLiteral("Конец: ")));
    }
    // The end before the start, or a meter the store does not know: empty pages, no error.
    FillArchiveViews(store, s, ArchiveViewRange(QDate(2024, 3, 16), QDate(2024, 3, 14)), views);
    // The three pages that had rows above are all emptied by the reversed range.
    EXPECT_EQ(views[0]->rowCount() + views[1]->rowCount() + views[4]->rowCount(), 0);
    // An unknown serial also gives empty pages.
    FillArchiveViews(store, 0xABCDEF, r, views);
    EXPECT_EQ(views[0]->rowCount(), 0);

    // A range reaching past the query's two-digit-year window still finds the records.
    FillArchiveViews(store, s, ArchiveViewRange(QDate(1900, 1, 1), QDate(2199, 12, 31)), views);
    // All four hourly records of meter s are found (2.0, 3.0, 4.0 and 5.0); 6.0 still belongs to
    // the other meter.
    EXPECT_EQ(views[0]->rowCount(), 4);
    // With year 2024 the clamp keeps a hundred-year window, 1974-01-01 00:00 to 2073-12-31
    // 23:59:59, which is 2024 − 50 to 2024 + 49.
    const ArchiveRange c = ClampToQueryWindow(ArchiveViewRange(QDate(1900, 1, 1), QDate(2199, 12, 31)), 2024);
    EXPECT_EQ(c.from, At(1, 1, 1974, 0, 0, 0));
    EXPECT_EQ(c.to, At(31, 12, 2073, 23, 59, 59));
    // A range already inside the window keeps its end unchanged.
    EXPECT_EQ(ClampToQueryWindow(r, 2024).to, r.to);
}

TEST(ArchiveClear, WritesZerosOverTheDescriptorsOfEachCell)
{
    // Shared between the test and every FlatPanel transport the link builds, so the frames and
    // bytes the clearer writes can be checked here.
    auto panel = std::make_shared<FlatPanelMemory>();
    // Cell 3 gets serial 0x3333, whose bytes 33 33 later open that cell's block at 0x1180.
    panel->setMeter(3, 0x3333);
    // A filled daily descriptor for cell 3; clearing must overwrite it with zeros.
    panel->setDescriptor(3, ArchDaily, true, 0, 9, 100, At(1, 3, 2024, 0, 0, 0), At(10, 3, 2024, 0, 0, 0));
    PanelLink link;
    LinkSettings s;
    s.linkType = LinkType::Tcp;
    s.packTimer = 100;
    s.packWaitByte = 1;
    link.setSettings(s);
    // The link calls this each time it needs a transport; each FlatPanel it returns works on the
    // same panel memory.
    link.setTransportFactory([&](const LinkSettings &) { return std::make_unique<FlatPanel>(panel); });
    ArchiveClearer clearer(link);
    QStringList states;
    QList<int> records, failed;
    // Each row state text is collected in order, so both the start text and the end text of a cell
    // can be checked.
    QObject::connect(&clearer, &ArchiveClearer::rowStateChanged, [&](int, const QString &t) { states << t; });
    QObject::connect(&clearer, &ArchiveClearer::rowRecordsRead, [&](int, int n) { records << n; });
    QObject::connect(&clearer, &ArchiveClearer::clearFailed, [&](int cell) { failed << cell; });
    // One run over the cells: how many were cleared, and the run's outcome.
    auto clear = [&](const QList<int> &cells, OperationOutcome outcome) {
        clearer.setCells(cells);
        EXPECT_EQ(clearer.exec().outcome, outcome);
        return clearer.cleared();
    };

    // An empty cell list finishes Done with nothing cleared and no frame sent.
    EXPECT_EQ(clear({}, OperationOutcome::Done), 0);
    EXPECT_TRUE(panel->frames.isEmpty());

    // One cell gives exactly one write frame.
    EXPECT_EQ(clear({3}, OperationOutcome::Done), 1);
    ASSERT_EQ(panel->frames.size(), 1);
    const QByteArray frame = panel->frames.first();
    // The write starts at 0x1188 = 0x1000 + 128 × 3 + 8, eight bytes into cell 3's 128-byte block,
    // and carries 120 zero bytes.
    EXPECT_EQ(frame, PanelWriteRequest(0, 0x00001188, QByteArray(120, '\0')));
    // Byte 1 is 0x10 (16); bytes 2–5 are the address 0x1188, low byte first; bytes 6–7 are the
    // length 0x78 = 120. Byte 0 is the first argument, 0.
    EXPECT_EQ(frame.left(8).toHex(' '), QByteArray("00 10 88 11 00 00 78 00"));
    // The first eight bytes of the cell's block stay as they were, and only the 120 bytes after
    // them become zero.
    EXPECT_EQ(panel->bytes.mid(0x1180, 128), QByteArray("\x33\x33\0\0\0\x20\x13\x01", 8) + QByteArray(120, '\0'));
    // A cleared cell reports the start text and then the done text.
    EXPECT_EQ(states, (QStringList{QStringLiteral("Очистка архива"), QStringLiteral("Выполнено")}));
    // A cleared cell reports 0 records.
    EXPECT_EQ(records, QList<int>{0});

    // No answer: the row keeps "Очистка архива".
    states.clear();
    // The panel turns down every frame, so the write to cell 5 gets no answer.
    panel->pass = [](const QByteArray &) { return false; };
    // With no answer the run fails and counts nothing cleared.
    EXPECT_EQ(clear({5}, OperationOutcome::Failed), 0);
    // No done text follows the start text of a cell that got no answer.
    EXPECT_EQ(states, QStringList{QStringLiteral("Очистка архива")});
    // The cell that got no answer is named in clearFailed.
    EXPECT_EQ(failed, QList<int>{5});

    // A cancel after the first cell: the next cell is not written.
    panel->pass = nullptr;
    // Frames are reset so that only the cancelled run's frames are counted.
    panel->frames.clear();
    // Cancels from inside the first rowRecordsRead, that is right after cell 3 is cleared. The
    // handle is kept so the handler can be removed before later runs.
    const auto stop = QObject::connect(&clearer, &ArchiveClearer::rowRecordsRead, [&] { clearer.cancel(); });
    // The run stops as Cancelled with only cell 3 cleared.
    EXPECT_EQ(clear({3, 5}, OperationOutcome::Cancelled), 1);
    QObject::disconnect(stop);
    // One frame means cell 5 was never written.
    EXPECT_EQ(panel->frames.size(), 1);
}

namespace {

class ExportTest : public StoreTest
{
protected:
    // Filled by SetUpExample and passed to the export functions as the panel's meter table.
    MeterTable meters;
    QByteArray expectedRecords;  // the records as the panel holds them, in export order

    // The example meter: model 1, modification 2, serial 0x00012345, version 0x0113, with 3
    // hourly, 2 daily, 0 monthly, 1 yearly and 5 event records inside the descriptors' ranges.
    void SetUpExample(int cell = 0, quint32 serial = 0x00012345)
    {
        // Taken by reference so the fields set below land in the table itself.
        TMeterEntry &e = meters[cell];
        e.Serial = serial;
        e.Model = 1;
        e.Modification = 2;
        e.Version = 0x0113;
        const QDateTime first = At(1, 3, 2024, 0, 0, 0), last = At(20, 3, 2024, 23, 59, 59);
        // Every descriptor gets FirstIndex k, LastIndex 100 + k and Capacity 1000 + k, the values
        // the header check later expects at its fixed offsets.
        for (int k = 1; k <= 5; ++k) {
            TArchiveDesc &a = e.archive(k);
            a.Flags = 0x08;
            a.FirstIndex = quint16(k);
            a.LastIndex = quint16(100 + k);
            a.Capacity = quint16(1000 + k);
            // Every kind shares the range 01.03.2024 00:00 to 20.03.2024 23:59:59; records outside
            // it are not exported.
            a.FirstTime = first;
            a.LastTime = last;
        }
        // Older than the panel's first record: not exported.
        Put(serial, ArchHourly, MakeRecord(ArchHourly, At(29, 2, 2024, 23, 0, 0), 0x0101, 9.0f));
        // Stores the record and also returns its bytes, so the expected file body can be built in
        // export order.
        auto add = [&](int kind, const QDateTime &t, quint16 flags, float v, bool endOfDay = false) {
            const QByteArray r = MakeRecord(kind, t, flags, v, endOfDay);
            Put(serial, kind, r);
            return r;
        };
        // Each kind has its own buffer because the store gets the kinds interleaved while the file
        // groups them by kind.
        QByteArray hourly, daily, yearly, events;
        hourly += add(ArchHourly, At(10, 3, 2024, 13, 0, 0), 0x0102, 1.5f);
        // -40.125 is exact in binary, so the exported bytes can be compared as they are.
        hourly += add(ArchHourly, At(1, 3, 2024, 0, 0, 0), 0x0000, -40.125f);
        daily += add(ArchDaily, At(14, 3, 2024, 0, 0, 0), 0x0A0B, 7.0f, true);  // 14.03 24:00:00
        // Flags 0xFFFF check that every flag bit is copied.
        hourly += add(ArchHourly, At(10, 3, 2024, 14, 0, 0), 0xFFFF, 1e6f);
        daily += add(ArchDaily, At(15, 3, 2024, 0, 0, 0), 0, 8.0f, true);
        add(ArchYearly, At(1, 1, 2024, 0, 0, 0), 3, 2.0f);  // before FirstTime: not exported
        yearly += add(ArchYearly, At(20, 3, 2024, 23, 59, 59), 4, 3.0f, true);
        for (int i = 0; i < 5; ++i)
            events += add(ArchEvents, At(20, 3, 2024, 23, 59, 59 - i * 7), quint16(0x80 | (70 + i)), 0);
        Put(serial, ArchEvents, MakeRecord(ArchEvents, At(21, 3, 2024, 0, 0, 0), 0xF9));  // after LastTime
        // Flushed so BuildVd5File sees every record.
        store.T_data.Flush();
        // The export order is hourly, daily, yearly and events; no monthly records exist.
        expectedRecords = hourly + daily + yearly + events;
    }
};

} // namespace

TEST_F(ExportTest, TheExampleFileByteByByte)
{
    SetUpExample();
    std::array<int, 5> counts{};
    // counts receives the number of exported records per kind, index 0 for hourly.
    const QByteArray file = BuildVd5File(meters[0], store, &counts);
    EXPECT_EQ(counts, (std::array<int, 5>{3, 2, 0, 1, 5}));
    // 680 = a 256-byte header + 3 × 64 hourly + 2 × 64 daily + 1 × 64 yearly + 5 × 8 event bytes.
    ASSERT_EQ(file.size(), 680);

    QByteArray header(256, '\0');
    // Bytes 8–11, 45 23 01 00, are the serial 0x00012345 with the low byte first.
    const char head[] = "\x82\x84\x2D\x35\x2D\x30\x33\x00\x45\x23\x01\x00";
    header.replace(0, 12, QByteArray(head, 12));
    // Bytes 16–21 hold the text "13.01" for version 0x0113, followed by the byte 0xAA.
    header.replace(16, 6, QByteArray("13.01\xAA"));
    // For each kind the first and last index low bytes sit 4 bytes apart from byte 22, and the
    // capacity sits from byte 42, low byte first. For k = 1 the capacity 1001 = 0x03E9 gives E9 at
    // byte 42 and 03 at byte 43. The high index bytes stay zero because the indexes are below 256.
    for (int k = 1; k <= 5; ++k) {
        header[22 + 4 * (k - 1)] = char(k);
        header[24 + 4 * (k - 1)] = char(100 + k);
        header[42 + 2 * (k - 1)] = char((1000 + k) & 0xFF);
        header[43 + 2 * (k - 1)] = char((1000 + k) >> 8);
    }
    // Offsets follow from the counts: 256 + 3 × 64 = 448, 448 + 2 × 64 = 576, monthly is empty so
    // yearly also starts at 576, and 576 + 64 = 640 for the events.
    const int offsets[5] = {256, 448, 576, 576, 640}, cnt[5] = {3, 2, 0, 1, 5};
    for (int k = 0; k < 5; ++k) {
        // Each kind has an 8-byte entry from byte 64, with its offset low byte first and its count
        // at byte 4 of the entry.
        header[64 + 8 * k] = char(offsets[k] & 0xFF);
        header[65 + 8 * k] = char(offsets[k] >> 8);
        header[68 + 8 * k] = char(cnt[k]);
    }
    // Compared as spaced hex text so a failure shows which bytes differ.
    EXPECT_EQ(file.left(256).toHex(' '), header.toHex(' '));
    EXPECT_EQ(file.mid(256).toHex(' '), expectedRecords.toHex(' '));
    // The daily record of 14.03.2024 23:59:59 is written as 24:00:00; an event keeps 23:59:59.
    EXPECT_EQ(file.mid(448, 8).toHex(' '), QByteArray("0b 14 03 24 0a 24 00 00"));
    // The event starts with its code 0xC6 (0x80 | 70), then the date, a 00 byte (the flags' high
    // byte), and 23:59:59. The daily record above has the same layout: 0x0A0B puts 0B first and 0A
    // between the date and the time.
    EXPECT_EQ(file.mid(640, 8).toHex(' '), QByteArray("c6 20 03 24 00 23 59 59"));
}

TEST_F(ExportTest, FilesAreIdenticalOnRepeatAndAFailedFileDoesNotStopTheOthers)
{
    // Two meters in cells 0 and 4 get the same records under different serials, so the run writes
    // two files.
    SetUpExample(0, 0x00012345);
    SetUpExample(4, 0x00ABCDEF);
    // The exporter reads meters and the store; it holds them for the length of the test.
    ArchiveExporter exporter(meters, store);
    QStringList failed, written;
    QList<int> finished;
    QObject::connect(&exporter, &ArchiveExporter::fileFailed, [&](int, const QString &p, const QString &) { failed << p; });
    QObject::connect(&exporter, &ArchiveExporter::fileWritten, [&](int, const QString &p, int) { written << p; });
    QObject::connect(&exporter, &ArchiveExporter::rowFinished, [&](int cell) { finished << cell; });
    // One run: the files written; a run is done only when every file was written, and fails
    // with the closing text otherwise.
    auto run = [&](const QList<int> &cells, const QString &folder, bool allWritten = true) {
        exporter.setJob(cells, folder);
        const OperationResult result = exporter.exec();
        // The result message is printed on failure, to show why the run ended as it did.
        EXPECT_EQ(result.isDone(), allWritten) << result.message.toStdString();
        EXPECT_EQ(result.isFailed(), !allWritten) << result.message.toStdString();
        // The message the run returns is the same text as finalText.
        EXPECT_EQ(result.message, exporter.finalText());
        return exporter.written();
    };

    const QString out = tmp.filePath(QStringLiteral("export"));  // created, one level
    // Two checked meters give two written files.
    EXPECT_EQ(run({0, 4}, out), 2);
    // The file name is the serial as eight upper-case hex digits plus ".vd5".
    const QString a = QDir(out).filePath(QStringLiteral("00012345.vd5"));
    const QString b = QDir(out).filePath(QStringLiteral("00ABCDEF.vd5"));
    const QByteArray first = ReadFile(a);
    EXPECT_EQ(first.size(), 680);
    // The done text names the last file written, here the second meter's file.
    EXPECT_EQ(exporter.finalText(), QStringLiteral("Выгрузка в файлы ") + b + QStringLiteral(" завершена"));
    EXPECT_EQ(run({0}, out), 1);
    // A second export of the same meter writes the same bytes again.
    EXPECT_EQ(ReadFile(a), first);

    // A folder in the way of the first file: reported, the second is still written, and the
    // closing text says how many were written and which was not, with the reason.
    QFile::remove(a);
    // Both files are removed first so the later file list shows only what this run wrote.
    QFile::remove(b);
    // A directory with the first file's name makes that file impossible to write.
    ASSERT_TRUE(QDir(out).mkdir(QStringLiteral("00012345.vd5")));
    failed.clear();
    written.clear();
    finished.clear();
    QStringList reasons;
    // A second connection, removed right after the run, so the reason text can be checked
    // alongside the path.
    auto keepReason = QObject::connect(&exporter, &ArchiveExporter::fileFailed,
                                       [&](int, const QString &, const QString &r) { reasons << r; });
    // One file out of two is written, so the run fails.
    EXPECT_EQ(run({0, 4}, out, false), 1);
    QObject::disconnect(keepReason);
    EXPECT_EQ(failed, QStringList{a});
    EXPECT_EQ(written, QStringList{b});
    // rowFinished fires for both cells, the failed one too.
    EXPECT_EQ(finished, (QList<int>{0, 4}));
    // lastFileName is the file that was written, not the one that failed.
    EXPECT_EQ(exporter.lastFileName(), b);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_FALSE(reasons[0].isEmpty());
    // The failure text gives the written count, the total, and each unwritten file in native
    // separators with its reason.
    EXPECT_EQ(exporter.finalText(), QStringLiteral("Выгрузка в файлы не выполнена: записано файлов 1 из 2.\n"
                                                   "Не записаны:\n")
                                        + QDir::toNativeSeparators(a) + QStringLiteral(": ") + reasons[0]);
    // Nothing half-written is left beside the files.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("00ABCDEF.vd5")});

    // Only the last level of the folder is created: a missing parent fails every file.
    failed.clear();
    // The parent folder "no" does not exist, so nothing is written and both files fail.
    EXPECT_EQ(run({0, 4}, tmp.filePath(QStringLiteral("no/such")), false), 0);
    EXPECT_EQ(failed.size(), 2);
    EXPECT_TRUE(exporter.finalText().startsWith(QStringLiteral("Выгрузка в файлы не выполнена: записано файлов 0 из 2")));
    // A run that wrote nothing never uses the done wording.
    EXPECT_FALSE(exporter.finalText().contains(QStringLiteral("завершена")));

    // Nothing to export: the run fails at once and writes nothing.
    const QString empty = tmp.filePath(QStringLiteral("empty"));
    // An empty cell list with a folder that does not yet exist.
    exporter.setJob({}, empty);
    const OperationResult none = exporter.exec();
    EXPECT_TRUE(none.isFailed());
    // The message is the fixed text for nothing checked.
    EXPECT_EQ(none.message, kExportNothingCheckedText);
    EXPECT_EQ(exporter.written(), 0);
    // The run ends before creating the folder.
    EXPECT_FALSE(QFileInfo::exists(empty));
}

TEST(ArchiveExportNames, FileNameAndFolder)
{
    // Serials are padded with zeros to eight hex digits.
    EXPECT_EQ(Vd5FileName(0x00012345), QStringLiteral("00012345.vd5"));
    // The largest serial still fits in eight digits.
    EXPECT_EQ(Vd5FileName(0xFFFFFFFF), QStringLiteral("FFFFFFFF.vd5"));
    // An empty chosen folder falls back to the second argument.
    EXPECT_EQ(Vd5ExportFolder(QString(), QStringLiteral("/opt/zef/")), QStringLiteral("/opt/zef/"));
    // A chosen folder wins over the fallback.
    EXPECT_EQ(Vd5ExportFolder(QStringLiteral("/x"), QStringLiteral("/opt/zef/")), QStringLiteral("/x"));
    TMeterEntry e;
    // Models 3 and 7 give four zero bytes; QByteArray(sig, 4) takes an explicit length, so the
    // embedded zeros are compared too.
    for (auto [model, sig] : {std::pair{0, "\x82\x84\x2D\x35"}, {2, "\x83\x8D\x2D\x35"}, {4, "YKT-"}, {5, "YKP-"},
                              {3, "\0\0\0\0"}, {7, "\0\0\0\0"}}) {
        e.Model = quint8(model);
        // The model number is printed with a failure, to show which case broke.
        EXPECT_EQ(Vd5Header(e).left(4), QByteArray(sig, 4)) << model;
    }
}

TEST(ArchiveReadList, RowsAndCaptions)
{
    MeterTable meters;
    meters[2].Serial = 0x01A2B3;
    meters[2].Model = 1;
    meters[7].Serial = 0x12;
    meters[7].Model = 5;
    meters[9].Serial = 0x1234567;
    meters[9].Model = 6;
    // Only the three cells with a meter give rows, in cell order.
    const QList<TReadArchZef1> rows = BuildReadList(meters);
    ASSERT_EQ(rows.size(), 3);
    // A caption is a space, a model prefix, a dash and the serial in hex padded to six digits.
    // 0x12 becomes "000012", while 0x1234567 keeps all seven digits, and model 6 has no prefix.
    EXPECT_EQ(rows[0].Caption, QStringLiteral(" VD5-01A2B3"));
    EXPECT_EQ(rows[1].Caption, QStringLiteral(" ЮКР-000012"));
    EXPECT_EQ(rows[2].Caption, QStringLiteral(" -1234567"));
    EXPECT_EQ(rows[1].Cell, 7);
    // New rows start unchecked.
    EXPECT_FALSE(rows[0].Checked);
    QList<TReadArchZef1> checked = rows;
    checked[2].Checked = checked[0].Checked = true;
    // CheckedCells returns cell numbers, not row numbers: rows 0 and 2 give cells 2 and 9.
    EXPECT_EQ(CheckedCells(checked), (QList<int>{2, 9}));
    // The row that holds cell 9 is row 2.
    EXPECT_EQ(ReadListRowOfCell(rows, 9), 2);
    // A cell with no row gives -1.
    EXPECT_EQ(ReadListRowOfCell(rows, 3), -1);
}
