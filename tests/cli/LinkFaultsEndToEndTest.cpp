// Archives read through a faulty link store exactly what an undisturbed reading stores: zefctl
// reads the simulated panel over TCP while every answer comes after the tool's time-out, or
// every fifth answer is damaged, and its tables end byte for byte as after a clean reading.
#include "ZefCtlProcess.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zef;

namespace {

using zef::test::CliRun;
using zef::test::ZefCtl;

// Two meters with small archives of every kind, so that a slow link stays quick to test;
// their records differ, so that one meter's records under the other's serial would show.
sim::Scenario TwoMeters()
{
    sim::Scenario sc = sim::DefaultScenario(21);
    sc.meters.clear();
    sim::ScenarioMeter a;
    a.cell = 1;
    a.serial = 0x510111;
    a.model = 1;
    a.version = 0x0113;
    a.archives = {sim::ArchiveFill{300, 20, 0}, sim::ArchiveFill{100, 10, 0}, sim::ArchiveFill{40, 3, 0},
                  sim::ArchiveFill{10, 1, 0}, sim::ArchiveFill{500, 12, 0}};
    sim::ScenarioMeter b = a;
    b.cell = 2;
    b.serial = 0x510222;
    b.model = 2;
    sc.meters << a << b;
    return sc;
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LinkFaultsEndToEnd : public ::testing::Test {
protected:
    sim::PanelSimulator simulator{TwoMeters(), 21};
    sim::TcpListener tcp{&simulator};

    void SetUp() override { ASSERT_TRUE(tcp.listen()); }

    // Reads the cells' archives (hourly too) into a fresh home; its two tables' bytes.
    QPair<QByteArray, QByteArray> read(const QString &cells, int timeoutMs, const QStringList &extra = {})
    {
        QTemporaryDir home;
        const QStringList args = QStringList{"--home", home.path(), "--quiet", "--timeout", QString::number(timeoutMs),
                                             "--wait-byte", "5", "--link", "tcp", "--host", "127.0.0.1",
                                             "--tcp-port", QString::number(tcp.port())}
            + extra + QStringList{"read-archives", "--hourly", "--cells", cells};
        const CliRun run = ZefCtl(args);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QDir data(home.filePath(QStringLiteral("data")));
        return {FileBytes(data.filePath(QStringLiteral("data.d"))), FileBytes(data.filePath(QStringLiteral("vd5.d")))};
    }
};

} // namespace

TEST_F(LinkFaultsEndToEnd, AnswersAfterTheTimeOutStoreExactlyTheUndisturbedRows)
{
    // Every answer comes 330 ms after its request, the tool gives a try up after 300 ms: each
    // answer arrives while the tool already waits for the next try (or the next request).
    for (const char *cells : {"1", "1,2"}) {
        SCOPED_TRACE(cells);
        simulator.setFaults({});
        const auto clean = read(QString::fromLatin1(cells), 1000);
        ASSERT_GT(clean.first.size(), 0);
        sim::Faults late;
        late.delayMs = 330;
        simulator.setFaults(late);
        const auto disturbed = read(QString::fromLatin1(cells), 300);
        EXPECT_EQ(disturbed.first, clean.first) << "data.d";
        EXPECT_EQ(disturbed.second, clean.second) << "vd5.d";
    }
}

TEST_F(LinkFaultsEndToEnd, DamagedAnswersAreAskedAgainAndNeverStored)
{
    const auto clean = read(QStringLiteral("1,2"), 1000);
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early);
        sim::Faults flip;
        flip.flipEvery = 5;
        simulator.setFaults(flip);
        const quint64 damagedBefore = simulator.damagedCount();
        const auto disturbed =
            read(QStringLiteral("1,2"), 1000, early ? QStringList{} : QStringList{QStringLiteral("--silence-only")});
        EXPECT_GT(simulator.damagedCount(), damagedBefore + 3);
        EXPECT_EQ(disturbed.first, clean.first) << "data.d";
        EXPECT_EQ(disturbed.second, clean.second) << "vd5.d";
    }
}
