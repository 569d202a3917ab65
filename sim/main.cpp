// zef-panel-sim: a simulated panel with its meters for development, tests and demos.
//
//   zef-panel-sim --tcp 127.0.0.1:10001 --broker 127.0.0.1:10002 --pty /tmp/ttyZEF
//                 [--scenario FILE.json] [--seed N] [--drop-every N] [--delay MS] [--split-gap MS]
//                 [--flip-every N] [--trailing N] [--trailing-gap MS] [--late-every N] [--late MS]
//                 [--stray-every N] [--stray-gap MS] [--reboot-silence MS]
//                 [--program-silence MS] [--staging-silent-after N]
//                 [--short-pages] [--silent-after N]
//                 [--tick SECONDS]
//
// Prints one "listening ..." line per listener when ready; stops on SIGTERM or SIGINT.
// Exit codes: 0 stopped by a signal, 1 a listener could not be opened, 2 bad usage or scenario.

#include "sim/PanelSimulator.h"
#include "sim/PtyListener.h"
#include "sim/Scenario.h"
#include "sim/TcpListener.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <limits>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace zef::sim;

namespace {

// The two ends of the socketpair made in main: the signal handler writes to index 1 and the event
// loop watches index 0. Both stay -1 until socketpair succeeds, and the handlers are installed
// only after that, so OnSignal never writes to -1.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but write one byte to the pipe; write is
// async-signal-safe, and the event loop does the real work when the byte arrives. The result of
// write is deliberately ignored.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Flushes after every line, so that a process reading the "listening ..." lines through a pipe
// sees each one at once instead of when the buffer fills.
void Print(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Errors go to stderr with the program name in front and a newline appended.
void PrintError(const QString &line)
{
    std::fputs(qPrintable(QStringLiteral("zef-panel-sim: ") + line + u'\n'), stderr);
}

// "HOST:PORT", "[v6]:PORT" or just "PORT" (loopback).
bool ParseEndpoint(const QString &text, QHostAddress &address, quint16 &port)
{
    QString host = QStringLiteral("127.0.0.1");
    QString portText = text;
    // The last colon is taken so that a bracketed IPv6 address splits at its port colon. For
    // "[::1]:10002" the host is "[::1]", reduced to "::1" by the bracket check, and the port is
    // "10002".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint p = portText.toUInt(&ok);
    // The port must be an unsigned decimal up to 65535; 0 is accepted and means any free port when
    // listening. An empty host, as in ":10001", is refused.
    if (!ok || p > 65535 || host.isEmpty())
        return false;
    port = quint16(p);
    // "localhost" maps straight to the IPv4 loopback without a name lookup.
    if (host == QLatin1String("localhost")) {
        address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    // A literal IPv4 or IPv6 address parses directly. Only a name that is not a literal reaches
    // the blocking lookup below.
    if (address.setAddress(host))
        return true;
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    // Of several resolved addresses, the first is used.
    address = info.addresses().constFirst();
    return true;
}

// Leaves out untouched when the option is absent, so the caller's initial value acts as the
// default. Otherwise it accepts only 0..max: "--trailing 5000" with max 4096 prints "--trailing:
// expected a number 0..4096" and returns false, and so does any negative or non-numeric text.
bool ParseCount(const QCommandLineParser &parser, const QString &name, qint64 max, qint64 &out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 v = parser.value(name).toLongLong(&ok);
    if (!ok || v < 0 || v > max) {
        PrintError(QStringLiteral("--%1: expected a number 0..%2").arg(name).arg(max));
        return false;
    }
    out = v;
    return true;
}

} // namespace

// Order: parse and check every option, build the scenario and the simulator with its faults,
// install the signal pipe, open every listener, then run the event loop. Exit code 2 means bad
// usage or scenario, 1 means a listener or the pipe could not be opened, and 0 means a signal
// stopped the loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zef-panel-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEF_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated ZEF-1 panel with the meters on its lines. Answers panel frames and meter frames\n"
        "on TCP (bare frames), on a broker port (broker envelopes) and on pseudo-terminals.\n"
        "Prints one \"listening ...\" line per listener when ready; stops on SIGTERM or SIGINT."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("tcp"), QStringLiteral("Listen for bare frames on HOST:PORT (port 0: any free port). Repeatable."),
         QStringLiteral("HOST:PORT")},
        {QStringLiteral("broker"), QStringLiteral("Listen for broker envelopes on HOST:PORT. Repeatable."),
         QStringLiteral("HOST:PORT")},
        {QStringLiteral("pty"), QStringLiteral("Create a pseudo-terminal and a symbolic link to it at PATH. Repeatable."),
         QStringLiteral("PATH")},
        {QStringLiteral("scenario"), QStringLiteral("The panel and its meters (JSON, see sim/README.md)."),
         QStringLiteral("FILE")},
        {QStringLiteral("seed"), QStringLiteral("Seed for everything the scenario leaves open (default 0)."),
         QStringLiteral("N")},
        {QStringLiteral("panel-id"), QStringLiteral("The panel's number behind the broker (default: the scenario's, else 1)."),
         QStringLiteral("N")},
        {QStringLiteral("drop-every"), QStringLiteral("Leave every Nth request unanswered."), QStringLiteral("N")},
        {QStringLiteral("delay"), QStringLiteral("Answer MS milliseconds after the request."), QStringLiteral("MS")},
        {QStringLiteral("split-gap"), QStringLiteral("Send each answer in two halves MS milliseconds apart."),
         QStringLiteral("MS")},
        {QStringLiteral("flip-every"), QStringLiteral("Invert one byte (the middle one) of every Nth answer."),
         QStringLiteral("N")},
        {QStringLiteral("trailing"), QStringLiteral("Send N bytes 0xFF right after each answer."), QStringLiteral("N")},
        {QStringLiteral("trailing-gap"),
         QStringLiteral("Send the --trailing bytes MS milliseconds after the answer instead of with it."),
         QStringLiteral("MS")},
        {QStringLiteral("late-every"), QStringLiteral("Send every Nth answer --late milliseconds later."),
         QStringLiteral("N")},
        {QStringLiteral("late"), QStringLiteral("How much later --late-every sends its answers (default 1300)."),
         QStringLiteral("MS")},
        {QStringLiteral("stray-every"),
         QStringLiteral("Send three stray bytes and then --stray-gap milliseconds of silence before every Nth answer."),
         QStringLiteral("N")},
        {QStringLiteral("stray-gap"), QStringLiteral("The silence after the stray bytes (default 80)."),
         QStringLiteral("MS")},
        {QStringLiteral("short-pages"), QStringLiteral("Send every answer to a read of the archive rings one byte short.")},
        {QStringLiteral("silent-after"), QStringLiteral("Answer N frames, then nothing more (as a panel that lost power)."),
         QStringLiteral("N")},
        {QStringLiteral("reboot-silence"),
         QStringLiteral("After a reboot command the panel drops its connections and answers nothing for MS "
                        "milliseconds (default 2000)."),
         QStringLiteral("MS")},
        {QStringLiteral("program-silence"),
         QStringLiteral("After the boot loader's program command the panel drops its connections and answers "
                        "nothing for MS milliseconds while it programs (default 20000)."),
         QStringLiteral("MS")},
        {QStringLiteral("staging-silent-after"),
         QStringLiteral("Answer only the first N firmware staging writes; later ones are lost."),
         QStringLiteral("N")},
        {QStringLiteral("tick"),
         QStringLiteral("Every SECONDS seconds (fractions allowed) append one new record to every archive ring."),
         QStringLiteral("SECONDS")},
    });
    // parse rather than process, so that an unknown option or a missing value is reported here
    // with the help text and exit code 2.
    if (!parser.parse(app.arguments())) {
        PrintError(parser.errorText());
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // The usage line names the program, not the path it was started by.
        QString help = parser.helpText();
        // Every occurrence of the start path in the help text is replaced by the program name.
        help.replace(app.arguments().constFirst(), QStringLiteral("zef-panel-sim"));
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("zef-panel-sim %s\n", ZEF_VERSION);
        return 0;
    }
    // Every input comes through options; any positional argument is refused.
    if (!parser.positionalArguments().isEmpty()) {
        PrintError(QStringLiteral("unexpected argument ") + parser.positionalArguments().constFirst());
        return 2;
    }
    const QStringList tcp = parser.values(QStringLiteral("tcp"));
    const QStringList broker = parser.values(QStringLiteral("broker"));
    const QStringList pty = parser.values(QStringLiteral("pty"));
    // Without a listener the simulator could not be reached, so at least one is required.
    if (tcp.isEmpty() && broker.isEmpty() && pty.isEmpty()) {
        PrintError(QStringLiteral("give at least one of --tcp, --broker, --pty (see --help)"));
        return 2;
    }

    // These initial values are the defaults for absent options. panelId and stagingLimit start at
    // -1, which ParseCount can never produce, so -1 marks "not given".
    qint64 seed = 0, panelId = -1, dropEvery = 0, delay = 0, splitGap = 0, rebootSilence = 2000, flipEvery = 0,
           trailing = 0;
    qint64 programSilence = 20000, stagingLimit = -1;
    qint64 trailingGap = 0, lateEvery = 0, late = 1300, strayEvery = 0, strayGap = 80;
    // The || chain stops at the first bad option, whose error ParseCount has already printed. The
    // panel-id bound 0xFFFFFFFF keeps the later quint32 cast exact.
    if (!ParseCount(parser, QStringLiteral("seed"), std::numeric_limits<qint64>::max(), seed)
        || !ParseCount(parser, QStringLiteral("panel-id"), 0xFFFFFFFFll, panelId)
        || !ParseCount(parser, QStringLiteral("drop-every"), 1000000, dropEvery)
        || !ParseCount(parser, QStringLiteral("delay"), 600000, delay)
        || !ParseCount(parser, QStringLiteral("split-gap"), 600000, splitGap)
        || !ParseCount(parser, QStringLiteral("flip-every"), 1000000, flipEvery)
        || !ParseCount(parser, QStringLiteral("trailing"), 4096, trailing)
        || !ParseCount(parser, QStringLiteral("trailing-gap"), 600000, trailingGap)
        || !ParseCount(parser, QStringLiteral("late-every"), 1000000, lateEvery)
        || !ParseCount(parser, QStringLiteral("late"), 600000, late)
        || !ParseCount(parser, QStringLiteral("stray-every"), 1000000, strayEvery)
        || !ParseCount(parser, QStringLiteral("stray-gap"), 600000, strayGap)
        || !ParseCount(parser, QStringLiteral("reboot-silence"), 600000, rebootSilence)
        || !ParseCount(parser, QStringLiteral("program-silence"), 600000, programSilence)
        || !ParseCount(parser, QStringLiteral("staging-silent-after"), 1000000, stagingLimit))
        return 2;
    qint64 silentAfter = 0;
    // Capped at the int maximum because the value is stored in an int field of Faults.
    if (!ParseCount(parser, QStringLiteral("silent-after"), std::numeric_limits<int>::max(), silentAfter))
        return 2;

    int tickMs = 0;
    if (parser.isSet(QStringLiteral("tick"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("tick")).toDouble(&ok);
        // Written as !(seconds >= 0.01) so that NaN, for which every comparison is false, is
        // refused as well.
        if (!ok || !(seconds >= 0.01) || seconds > 86400.0) {
            PrintError(QStringLiteral("--tick: expected a number of seconds from 0.01 to 86400"));
            return 2;
        }
        // Seconds become milliseconds: 0.25 gives 250 ms, and 0.0104 gives qRound(10.4) = 10. The
        // largest value, 86400, gives 86,400,000, which fits in an int.
        tickMs = qMax(10, qRound(seconds * 1000.0));
    }

    Scenario scenario;
    if (parser.isSet(QStringLiteral("scenario"))) {
        QString error;
        // The same seed goes to the scenario and to the simulator. A load failure prints the
        // loader's error text and exits with 2.
        auto loaded = LoadScenario(parser.value(QStringLiteral("scenario")), quint64(seed), &error);
        if (!loaded) {
            PrintError(error);
            return 2;
        }
        scenario = *loaded;
    } else {
        // Without --scenario the built-in scenario is made from the seed.
        scenario = DefaultScenario(quint64(seed));
    }

    PanelSimulator simulator(scenario, quint64(seed));
    // Only an explicit --panel-id overrides the broker id; otherwise the simulator keeps the one
    // it was built with.
    if (panelId >= 0)
        simulator.setBrokerId(quint32(panelId));
    // The first five fault values are set by aggregate initialisation. The remaining fields are
    // then set on a copy of what the simulator holds, and the whole set is applied again.
    simulator.setFaults(Faults{int(dropEvery), int(delay), int(splitGap), int(flipEvery), int(trailing)});
    Faults faults = simulator.faults();
    faults.shortPages = parser.isSet(QStringLiteral("short-pages"));
    faults.silentAfter = int(silentAfter);
    faults.trailingGapMs = int(trailingGap);
    faults.lateEvery = int(lateEvery);
    faults.lateMs = int(late);
    faults.strayEvery = int(strayEvery);
    faults.strayGapMs = int(strayGap);
    simulator.setFaults(faults);
    simulator.setRebootSilenceMs(int(rebootSilence));
    simulator.setProgramSilenceMs(int(programSilence));
    // stagingLimit is still -1 here when --staging-silent-after was not given.
    simulator.memory().bootLoader().setStagingAnswerLimit(int(stagingLimit));

    // Signals end the event loop through a pipe, so that destructors run (the pty links go).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        // A pipe failure is reported with exit code 1, before any listener is opened.
        PrintError(QStringLiteral("cannot create the signal pipe"));
        return 1;
    }
    // The lambda reads the byte, so the notifier does not fire again for it, and then ends the
    // event loop; app.exec then returns 0.
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing. The
    // handler is installed only now, when the pipe it writes to exists.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    // Owns every listener. It is cleared right after the loop ends, so the listeners are destroyed
    // before main returns, which is how the destructors the comment above relies on get to run.
    std::vector<std::unique_ptr<QObject>> listeners;
    // Returns an exit code: 0 when listening, 2 when the endpoint text does not parse, 1 when
    // listen fails.
    auto openTcp = [&](const QString &endpoint, Framing framing) {
        QHostAddress address;
        quint16 port = 0;
        const QString kind = framing == Framing::Raw ? QStringLiteral("tcp") : QStringLiteral("broker");
        if (!ParseEndpoint(endpoint, address, port)) {
            PrintError(QStringLiteral("--%1: expected HOST:PORT, got \"%2\"").arg(kind, endpoint));
            return 2;
        }
        // Every listener shares the one simulator.
        auto listener = std::make_unique<TcpListener>(&simulator, framing);
        if (!listener->listen(address, port)) {
            PrintError(QStringLiteral("%1 %2: %3").arg(kind, endpoint, listener->errorString()));
            return 1;
        }
        QString host = listener->address().toString();
        if (listener->address().protocol() == QAbstractSocket::IPv6Protocol)
            host = u'[' + host + u']';
        Print(QStringLiteral("listening %1 %2:%3").arg(kind, host).arg(listener->port()));
        listeners.push_back(std::move(listener));
        return 0;
    };
    // Listeners open in the order --tcp, --broker, --pty, which is also the order of their
    // "listening" lines. The first failure ends the program, and the listeners opened before it go
    // with the vector.
    for (const QString &endpoint : tcp) {
        if (const int rc = openTcp(endpoint, Framing::Raw))
            return rc;
    }
    for (const QString &endpoint : broker) {
        if (const int rc = openTcp(endpoint, Framing::Broker))
            return rc;
    }
    for (const QString &path : pty) {
        auto listener = std::make_unique<PtyListener>(&simulator);
        if (!listener->open(path)) {
            PrintError(QStringLiteral("pty %1: %2").arg(path, listener->errorString()));
            return 1;
        }
        // Prints both the requested link path and the device it points to.
        Print(QStringLiteral("listening pty %1 -> %2").arg(path, listener->devicePath()));
        listeners.push_back(std::move(listener));
    }

    // New archive records while the program runs, so that a reading finds something new.
    QTimer tick;
    // The timer runs only with --tick. Its connection uses the simulator as context object, so
    // each timeout adds one record to the archive rings.
    if (tickMs > 0) {
        QObject::connect(&tick, &QTimer::timeout, &simulator, [&simulator] { simulator.advanceArchives(1); });
        tick.start(tickMs);
    }

    // rc is 0 when a signal ended the loop through the pipe.
    const int rc = app.exec();
    listeners.clear();
    return rc;
}
