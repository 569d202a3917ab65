// A whole layout A firmware upload (337,920 bytes, 1,408 blocks of 240) into the simulated
// panel over loopback TCP, through the same upload operation the page and zefctl run. Each
// block is one exchange. With early completion (the default) a block's 10-byte answer ends
// its exchange as soon as it is complete; with "silence" every answer is taken only after
// PackWaitByte of silence, so the floor of such an upload is blocks sent × PackWaitByte.
// The report gives the wall time of each run, what a block costs, and the silence floor.
//
//   bench_firmware_upload [RUNS=3] [PACK_WAIT_BYTE_MS=50] [PROGRAMMED_PERCENT=100] [early|silence]
//
// PROGRAMMED_PERCENT is the share of blocks that hold program words; the rest are blank and
// skipped (the last block always goes).
#include "firmware/UploadGuard.h"
#include "firmware/FirmwareUpdate.h"
#include "link/PanelLink.h"
#include "panel/PanelState.h"
#include "sim/PanelSimulator.h"
#include "sim/TcpListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kImageLength = 0x52800;
constexpr int kBlock = 240;

QByteArray Record(quint8 type, quint16 offset, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    unsigned sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char((256 - sum % 256) % 256));
    return ':' + bytes.toHex().toUpper() + '\n';
}

// The image: programmed words (three bytes of a counter, filler 0) in the chosen share of the
// blocks, blank words elsewhere; then the validity mark and version 01.14 as the file holds them.
QByteArray LayoutAFile(int programmedPercent)
{
    QByteArray image(kImageLength, char(0xFF));
    const int blocks = kImageLength / kBlock;
    for (int k = 0; k < blocks; ++k) {
        const bool programmed = (k * 100) / blocks < programmedPercent;
        for (int i = 0; i < kBlock; i += 4) {
            const int at = k * kBlock + i;
            if (programmed) {
                image[at] = char(at);
                image[at + 1] = char(at >> 8);
                image[at + 2] = char(at >> 16);
            }
            image[at + 3] = 0;
        }
    }
    QByteArray text;
    quint32 upper = 0xFFFFFFFF;
    for (int i = 0; i < image.size(); i += 16) {
        const quint32 a = 0x2800 + quint32(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            text += Record(0x04, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
        }
        text += Record(0x00, quint16(a), image.mid(i, 16));
    }
    text += Record(0x04, 0, QByteArray(2, '\0'));
    text += Record(0x00, 0xFFEC, QByteArray::fromHex("61250000"));
    text += Record(0x00, 0xFFF4, QByteArray::fromHex("1401"));
    text += ":00000001FF\n";
    return text;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int waitByte = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    const int programmed = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, 100) : 100;
    const bool early = argc <= 4 || std::string(argv[4]) != "silence";

    zef::sim::Scenario scenario = zef::sim::DefaultScenario(1);
    scenario.firmware = 0x0113;
    zef::sim::PanelSimulator simulator(scenario, 1);
    zef::sim::TcpListener listener(&simulator);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listener.errorString()));
        return 1;
    }
    zef::PanelLink link;
    zef::LinkSettings s;
    s.linkType = zef::LinkType::Tcp;
    s.tcpAddress = QStringLiteral("127.0.0.1");
    s.tcpPort = listener.port();
    s.packWaitByte = waitByte;
    s.keepOpen = true;
    s.earlyAnswer = early;
    link.setSettings(s);
    zef::PanelState panel;
    zef::UploadGuard guard;
    zef::FirmwareUpdate firmware(link, panel, guard);
    firmware.upload().setSettleMs(0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.hex"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(LayoutAFile(programmed)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    if (!firmware.readPanelGeneration() || !firmware.openFile(path) || !firmware.canUpload()) {
        std::fprintf(stderr, "the simulated panel or the file was not accepted\n");
        return 1;
    }

    std::printf("layout A upload, 337920 bytes, %d%% of the blocks programmed, PackWaitByte %d ms, loopback TCP, %s\n",
                programmed, waitByte, early ? "early completion" : "silence only");
    std::vector<double> walls, ratios, overheads;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const zef::OperationResult result = firmware.uploadImage();
        const double wall = clock.nsecsElapsed() / 1e6;
        if (!result.isDone()) {
            std::fprintf(stderr, "run %d failed: %s\n", run + 1, qPrintable(result.message));
            return 1;
        }
        const int sent = firmware.upload().blocksSent();
        const double floor = double(sent) * waitByte;
        walls.push_back(wall);
        ratios.push_back(floor > 0 ? wall / floor : 0);
        overheads.push_back((wall - floor) / std::max(sent, 1));
        std::printf("run %d: %d blocks sent, wall %.0f ms (%.3f ms per block), silence floor %.0f ms, ratio %.3f, "
                    "%.2f ms per block above the floor\n",
                    run + 1, sent, wall, wall / std::max(sent, 1), floor, ratios.back(), overheads.back());
    }
    const auto [minWall, maxWall] = std::minmax_element(walls.begin(), walls.end());
    std::printf("median wall %.0f ms (spread %.0f..%.0f ms), median ratio to the floor %.3f, median %.2f ms per block "
                "above the floor\n",
                Median(walls), *minWall, *maxWall, Median(ratios), Median(overheads));
    return 0;
}
