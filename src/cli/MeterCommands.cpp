// meter-info, meter-display, meter-state, meter-params, meter-calibration, meter-values,
// meter-sync-time, meter-start-counting, meter-set-param, meter-write-params,
// meter-write-calibration, meter-diagram, meter-monitor: one meter through the panel, by its cell of the panel's list or by
// its serial number. The writes send only values checked first, confirm each by reading it
// back, and compare what the meter holds afterwards with what was meant.
#include "app/QuitOnSignal.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/OptionArgs.h"
#include "link/Frames.h"
#include "meter/MeterConsole.h"
#include "meter/MeterDiagramLayout.h"
#include "meter/MeterDiagramTexts.h"
#include "meter/MeterLiveValues.h"
#include "meter/MeterNumberText.h"
#include "meter/MeterParameters.h"
#include "meter/MeterPoller.h"
#include "meter/MeterSession.h"
#include "meter/MeterStateWords.h"
#include "meter/TVD5Y.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "service/CalibrationEdits.h"
#include "service/CalibrationFile.h"
#include "service/MeterParameterRead.h"
#include "service/ParameterFile.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cstring>

namespace zef::cli {

namespace {

constexpr int kDefaultTries = 3;

// Filled by ParseMeterArgs. After a successful parse, exactly one of cell and serial is set: cell
// is taken from the first positional argument only when --serial was not given. The other fields
// keep their defaults unless the command's MeterOptions enabled the matching option.
struct MeterArgs {
    std::optional<int> cell;
    std::optional<quint32> serial;
    // Per-item and per-action attempts, from --tries in 1..99. tickUntil, the watch loop and
    // meter-start-counting also use it as a count of console ticks.
    int tries = kDefaultTries;
    bool yes = false;
    // keys and keyNames run in parallel, so the same index gives a key's code and its lowercased
    // name. A repeated --keys appends to both lists.
    QList<quint8> keys;
    QStringList keyNames;
    // Range 0..86400. Zero means meter-display stops after the keys instead of watching.
    int watchSeconds = 0;
    QString out;        // --out FILE
    bool dryRun = false;
    int count = 0;       // --count N (0: not given)
    int seconds = 0;     // --seconds S (0: not given)
    bool adc = false;    // --adc
    bool codes = false;  // --codes
    // Holds exactly MeterOptions::values entries. Any other count is a usage failure.
    QStringList values;  // the command's own arguments after the meter
};

// What a command takes besides the meter and --tries.
struct MeterOptions {
    // Each flag lets ParseMeterArgs accept its options. An option whose flag is off falls through
    // to the generic "--" branch and is rejected like an unknown option.
    bool display = false;  // --keys, --watch
    bool yes = false;
    bool out = false;
    bool dryRun = false;
    bool count = false;    // --count
    bool monitor = false;  // --seconds, --adc, --codes
    // The exact count of positional arguments required after the meter. For example,
    // meter-set-param needs 2: the index and the value.
    int values = 0;  // arguments after the meter
};

// Case-insensitive lookup among the six key names. 0 is the not-found answer, and ParseMeterArgs
// turns it into a usage failure.
quint8 KeyCode(const QString &name)
{
    static const QList<std::pair<QString, quint8>> keys = {
        {QStringLiteral("esc"), MeterConsole::KeyEsc},     {QStringLiteral("sys"), MeterConsole::KeySys},
        {QStringLiteral("enter"), MeterConsole::KeyEnter}, {QStringLiteral("left"), MeterConsole::KeyLeft},
        {QStringLiteral("down"), MeterConsole::KeyDown},   {QStringLiteral("right"), MeterConsole::KeyRight},
    };
    for (const auto &[n, code] : keys)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return code;
    return 0;
}

// CELL or --serial HEX, then the command's own arguments and options ("--name value" or
// "--name=value").
bool ParseMeterArgs(const QStringList &args, const MeterOptions &o, MeterArgs *a)
{
    // Non-option words in their order. With no --serial, the first one is the cell.
    QStringList positional;
    // Scratch result shared by every ParseInt call below; each branch copies it out at once.
    qint64 n = 0;
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        const QString &value = walk.value();
        // Claims the option's value, either from "--name=value" or from the next argument. It
        // answers false when no value is there.
        auto takeValue = [&walk] { return walk.takeValue(); };
        if (name == QStringLiteral("--serial")) {
            // The serial must parse and must not be 0, so a zero serial never selects a meter.
            if (!takeValue() || !(a->serial = ParseSerialText(value)) || *a->serial == 0)
                return false;
        } else if (name == QStringLiteral("--tries")) {
            if (!takeValue() || !ParseInt(value, 1, 99, &n))
                return false;
            a->tries = int(n);
        } else if (o.yes && name == QStringLiteral("--yes") && !walk.joined()) {
            a->yes = true;
        } else if (o.display && name == QStringLiteral("--keys")) {
            if (!takeValue())
                return false;
            // Empty items are skipped, so "esc,,enter" gives two keys. Any unknown name fails the
            // whole parse.
            for (const QString &key : value.split(u',', Qt::SkipEmptyParts)) {
                const quint8 code = KeyCode(key.trimmed());
                if (code == 0)
                    return false;
                a->keys << code;
                a->keyNames << key.trimmed().toLower();
            }
        } else if (o.display && name == QStringLiteral("--watch")) {
            if (!takeValue() || !ParseInt(value, 0, 86400, &n))
                return false;
            a->watchSeconds = int(n);
        } else if (o.out && name == QStringLiteral("--out")) {
            if (!takeValue() || value.isEmpty())
                return false;
            a->out = value;
        } else if (o.dryRun && name == QStringLiteral("--dry-run") && !walk.joined()) {
            a->dryRun = true;
        } else if (o.count && name == QStringLiteral("--count")) {
            if (!takeValue() || !ParseInt(value, 1, 1000000, &n))
                return false;
            a->count = int(n);
        } else if (o.monitor && name == QStringLiteral("--seconds")) {
            if (!takeValue() || !ParseInt(value, 1, 86400, &n))
                return false;
            a->seconds = int(n);
        } else if (o.monitor && name == QStringLiteral("--adc") && !walk.joined()) {
            a->adc = true;
        } else if (o.monitor && name == QStringLiteral("--codes") && !walk.joined()) {
            a->codes = true;
        } else if (name.startsWith(QStringLiteral("--"))) {
            return false;
        } else {
            positional << name;
        }
    }
    // Without --serial the first argument is the meter's cell.
    if (!a->serial) {
        // The cell must be in 0..kMeterCells-1. It is removed from positional so that only the
        // command's own arguments are counted below.
        if (positional.isEmpty() || !ParseInt(positional.first(), 0, kMeterCells - 1, &n))
            return false;
        a->cell = int(n);
        positional.removeFirst();
    }
    // For example, "meter-set-param 5 117 0.3" leaves two positionals after the cell, which
    // matches values = 2. "--serial 1A2B 117 0.3" gives the same two.
    if (positional.size() != o.values)
        return false;
    a->values = positional;
    return true;
}

// One run against one meter: the meter found, the session open on it, Ctrl-C wired to stop.
class MeterRun {
public:
    // Owns the session for one command. The MeterArgs it references must outlive it; every command
    // declares its MeterArgs before the run. Progress texts of any operation the session starts,
    // and the console's status texts, go to the CLI status output.
    MeterRun(CliSession &cli, const MeterArgs &args)
        : m_cli(cli)
        , m_args(args)
        , m_session(cli.link(), &cli.core().meters())
    {
        // The Ctrl-C handler marks the run stopped and cancels every layer that may be waiting:
        // the session, the command's own operation if one is running, and the link's current
        // exchange.
        QuitOnSignal([this] {
            m_stopped = true;
            m_session.cancel();
            if (m_own)
                m_own->cancel();
            m_cli.link().cancelExchange();
        });
        QObject::connect(&m_session, &MeterSession::operationStarted, [this](Operation *op) {
            QObject::connect(op, &Operation::progressText, [this](const QString &t) { m_cli.status(t); });
        });
        QObject::connect(&m_session.console(), &MeterConsole::statusText, [this](const QString &t) { m_cli.status(t); });
    }
    // Replaces the handler with one that does nothing, so a signal after the run is gone no longer
    // reaches this object's captured pointer.
    ~MeterRun() { QuitOnSignal([] {}); }

    // Finds the meter (reads the panel's list for a cell) and opens the session on it.
    bool open()
    {
        // For --serial the entry carries only the serial. For a cell, the whole entry comes from
        // the panel's list. LearnMeterForm checks this difference later.
        TMeterEntry entry;
        if (m_args.cell) {
            MeterListOps ops(m_cli.link(), m_cli.core().meters());
            QObject::connect(&ops, &MeterListOps::statusText, [this](const QString &t) { m_cli.status(t); });
            // readList refreshes the core's meter table, which the cell then indexes.
            if (!ops.readList()) {
                m_cli.err(QStringLiteral("Ошибка чтения списка приборов"));
                return false;
            }
            entry = m_cli.core().meters()[*m_args.cell];
            if (entry.isEmpty()) {
                m_cli.err(QStringLiteral("Ячейка %1: нет прибора").arg(*m_args.cell));
                return false;
            }
        } else {
            entry.Serial = *m_args.serial;
        }
        m_session.open(entry);
        // From here on the commands call tick() themselves, so the console's own cycle must not
        // run in parallel.
        m_session.console().stop();  // the run drives the cycle itself
        m_session.setItemTries(m_args.tries);
        m_session.console().setActionTries(m_args.tries);
        // A Ctrl-C during the list read makes open fail even though the session is open.
        return !m_stopped;
    }

    MeterSession &session() { return m_session; }
    MeterConsole &console() { return m_session.console(); }
    TVD5Y &model() { return m_session.model(); }
    bool stopped() const { return m_stopped; }

    // Display ticks until `done` holds, at most the tries; false when it never did.
    bool tickUntil(const std::function<bool()> &done)
    {
        // The mode is set again on every call because other commands switch it. done is tested
        // only after a tick, so with tries = 3 there are at most three ticks and done is tested
        // three times.
        console().setMode(MeterConsole::DisplayMode);
        for (int i = 0; i < m_args.tries && !m_stopped; ++i) {
            console().tick();
            if (done())
                return true;
        }
        return false;
    }

    // An operation of the command's own on the open meter, with the run's tries.
    OperationResult run(MeterOperation &operation)
    {
        // The command's own operation gets the same tries as the session's reads and writes.
        operation.setItemTries(m_args.tries);
        QObject::connect(&operation, &Operation::progressText, [this](const QString &t) { m_cli.status(t); });
        // Registers the operation so the Ctrl-C handler can cancel it. Because it is a QPointer, a
        // destroyed operation reads as null in the handler.
        m_own = &operation;
        const OperationResult result = operation.exec();
        m_own = nullptr;
        return result;
    }
    // Parameters `indexes` read into the model; false (said on stderr) when that failed.
    bool readParameters(const QList<int> &indexes)
    {
        // Reads only the listed parameter indexes into the session's model, for example {kFlagsP}
        // to learn whether the meter keeps Shs.
        ReadMeterParameterList read(m_cli.link(), model(), m_session.serial(), indexes);
        return succeeded(run(read));
    }
    // A read or write of the session; false (said on stderr) when it did not succeed.
    bool succeeded(const OperationResult &result)
    {
        if (result.isDone())
            return true;
        // Cancellation, or a Ctrl-C that arrived first, is reported as interrupted instead of the
        // operation's own message.
        m_cli.err(result.isCancelled() || m_stopped ? QStringLiteral("Операция прервана") : result.message);
        return false;
    }

    // The result of an operation: its data printed by `print` when done, else the reason.
    int finish(const OperationResult &result, const std::function<void()> &print)
    {
        // print runs only on success, so it may read the model freely. The other outcomes give
        // kExitFailed with the same message choice as succeeded.
        if (result.isDone()) {
            print();
            return kExitOk;
        }
        m_cli.err(result.isCancelled() || m_stopped ? QStringLiteral("Операция прервана") : result.message);
        return kExitFailed;
    }

private:
    CliSession &m_cli;
    const MeterArgs &m_args;
    MeterSession m_session;
    bool m_stopped = false;
    // Null except while run() executes an operation.
    QPointer<MeterOperation> m_own;  // the command's own operation while it runs
};

// For example, HexText(0x1a, 5) pads with zeros to five digits and gives "0001A".
QString HexText(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QChar(u'0')).toUpper();
}

int Usage(CliSession &session, const char *command)
{
    return UsageError(session, QLatin1String(command));
}

void PrintIdentity(CliSession &cli, MeterConsole &console)
{
    // Only meaningful once console().identityKnown() holds. Callers check this first.
    cli.out(QStringLiteral("Модель: ") + console.modelText());
    cli.out(QStringLiteral("Номер: ") + console.numberText());
    cli.out(QStringLiteral("Версия: ") + console.versionText());
    cli.out(QStringLiteral("Код модели: ") + console.modelCode());
}

void PrintDisplay(CliSession &cli, MeterConsole &console)
{
    // The cursor mark lies over the display text, character for character.
    cli.out(QStringLiteral("Дисплей: ") + console.displayText());
    // Only a mark containing '_' is printed. Trailing spaces are chopped. The two prefixes are
    // both nine characters wide, so each mark character stands under the display character it
    // marks.
    QString mark = console.cursorMark();
    if (!mark.contains(u'_'))
        return;
    while (mark.endsWith(u' '))
        mark.chop(1);
    cli.out(QStringLiteral("Курсор:  ") + mark);
}

// Read before any work that depends on SHS_Active(): saving or writing a calibration and setting
// parameter 117.
constexpr int kFlagsP = 28;         // the mode byte; bit 7: the meter keeps Shs
constexpr int kShsParameter = 117;  // the shunting threshold

const QString kWriteDataQuestion = QStringLiteral("Записать данные в прибор?");
const QString kWriteParameterQuestion = QStringLiteral("Записать параметр в прибор?");
// Appended to a question when the write command was run without --yes. The command then ends with
// kExitUsage before contacting the meter.
const QString kConfirmHint = QStringLiteral(" (подтвердите: --yes)");

void PrintParameters(CliSession &cli, const TVD5Y &m)
{
    cli.out(QStringLiteral("Параметр\tЗначение"));
    // Walks 0..kLastParameter and skips numbers that are not parameter indexes, so the list has
    // gaps.
    for (int n = 0; n <= TVD5Y::kLastParameter; ++n)
        if (TVD5Y::IsParameterIndex(n))
            cli.out(QString::number(n) + u'\t' + m.parameterText(n));
}

void PrintCalibration(CliSession &cli, const TVD5Y &m)
{
    // Points are numbered from 1. Gi is printed in scientific form with 7 digits for a
    // VD5Y-compatible meter and in fixed form with 8 digits otherwise.
    cli.out(QStringLiteral("Точек: %1").arg(m.CountOfTable()));
    cli.out(QStringLiteral("Точка\tGi\tGe\tShs"));
    for (int i = 0; i < m.CountOfTable(); ++i) {
        const TVD5Y::Point &p = m.point(i);
        cli.out(QStringList{QString::number(i + 1),
                            m.VD5YCompatible() ? ScientificText(p.gi, 0, 7) : FixedText(p.gi, 0, 8),
                            FixedText(p.ge, 0, 10), FixedText(p.shs, 0, 10)}
                    .join(u'\t'));
    }
}

// A table about to be written, in the calibration file's number form.
void PrintTable(CliSession &cli, const CalibrationRows &rows, bool withShs)
{
    // Values missing from a row print as 0. The Shs column appears only when the meter keeps Shs,
    // matching what will actually be sent.
    cli.out(QStringLiteral("Точек: %1").arg(rows.size()));
    cli.out(withShs ? QStringLiteral("Точка\tGi\tGe\tShs") : QStringLiteral("Точка\tGi\tGe"));
    for (int i = 0; i < rows.size(); ++i) {
        QStringList cells{QString::number(i + 1), CalibrationValueText(rows[i].gi.value_or(0)),
                          CalibrationValueText(rows[i].ge.value_or(0))};
        if (withShs)
            cells << CalibrationValueText(rows[i].shs.value_or(0));
        cli.out(cells.join(u'\t'));
    }
}

// A parameter value as the meter keeps it: a byte or a 32-bit float.
bool SameParameter(const std::optional<double> &held, double value)
{
    // Both sides are narrowed to float before comparing, so a file value 0.1 matches the meter's
    // stored 0.1f. A parameter the model does not hold never matches and counts as differing.
    return held && float(*held) == float(value);
}

bool SameBits(float a, float b)
{
    // Compares bit patterns instead of using ==, so 0.0 and -0.0 count as different and a NaN
    // equals an identical NaN. A written table must come back exactly.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SamePoints(const QList<TVD5Y::Point> &a, const QList<TVD5Y::Point> &b, bool withShs)
{
    // Tables of different lengths differ. Shs is compared only when the meter keeps it, so Shs
    // values are ignored for a meter that does not.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!SameBits(a[i].gi, b[i].gi) || !SameBits(a[i].ge, b[i].ge) || (withShs && !SameBits(a[i].shs, b[i].shs)))
            return false;
    return true;
}

// Writes the parameters `indexes` with the values the model holds: one write of those
// parameters, the locks asked first, each read back.
bool WriteParameterSet(MeterRun &run, const QList<int> &indexes)
{
    // An empty list succeeds without contacting the meter.
    if (indexes.isEmpty())
        return true;
    // The values written are the ones the model holds, so callers load them into the model first.
    WriteMeterParameters write(run.session().link(), run.model(), run.session().serial());
    write.setIndexes(indexes);
    return run.succeeded(run.run(write));
}

} // namespace

int RunMeterInfo(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    // Takes no options beyond the meter and --tries. The identity comes from display ticks, not
    // from a read operation.
    if (!ParseMeterArgs(args, {}, &a))
        return Usage(session, "meter-info");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    // Fails after tries ticks without an identity. Ctrl-C is told apart from a meter that did not
    // answer.
    if (!run.tickUntil([&] { return run.console().identityKnown(); })) {
        session.err(run.stopped() ? QStringLiteral("Операция прервана") : QStringLiteral("Прибор не ответил"));
        return kExitFailed;
    }
    PrintIdentity(session, run.console());
    return kExitOk;
}

int RunMeterDisplay(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.display = true}, &a))
        return Usage(session, "meter-display");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    int displays = 0;
    // Counts display updates. displays > before is how each step below knows that a new display
    // was read.
    QObject::connect(&run.model(), &TVD5Y::OnChangeDisplay, [&] { ++displays; });
    // Identity may still be unknown after the tries while a display did arrive. In that case only
    // the display is printed.
    const bool identified = run.tickUntil([&] { return run.console().identityKnown() && displays > 0; });
    if (displays == 0) {
        session.err(run.stopped() ? QStringLiteral("Операция прервана") : QStringLiteral("Прибор не ответил"));
        return kExitFailed;
    }
    if (identified)
        PrintIdentity(session, run.console());
    PrintDisplay(session, run.console());

    // Keys are sent one at a time. The next key goes only after the previous one was taken
    // (pendingKey() is 0) and a newer display arrived.
    for (int k = 0; k < a.keys.size(); ++k) {
        run.console().pressKey(a.keys[k]);
        const int before = displays;
        // Taken by the meter, and the display after it read.
        if (!run.tickUntil([&] { return run.console().pendingKey() == 0 && displays > before; })) {
            session.err(run.stopped() ? QStringLiteral("Операция прервана")
                                      : QStringLiteral("Прибор не принял клавишу ") + a.keyNames[k]);
            return kExitFailed;
        }
        session.out(a.keyNames[k] + u':');
        PrintDisplay(session, run.console());
    }

    if (a.watchSeconds > 0) {
        QElapsedTimer watch;
        watch.start();
        // Display text and cursor mark together. A change in either prints the display again.
        QString shown = run.console().displayText() + run.console().cursorMark();
        int missed = 0;
        while (!run.stopped() && watch.elapsed() < qint64(a.watchSeconds) * 1000) {
            // Waits one poll interval before every tick, including the first, so the watch ticks
            // at the poller's rate.
            session.link().PumpWait(MeterPoller::kTickInterval);
            const int before = displays;
            run.console().setMode(MeterConsole::DisplayMode);
            run.console().tick();
            // missed counts consecutive ticks without a new display and resets on any update. With
            // --tries 3, three silent ticks in a row end the watch as a failure.
            missed = displays > before ? 0 : missed + 1;
            if (missed >= a.tries) {
                session.err(QStringLiteral("Прибор не ответил"));
                return kExitFailed;
            }
            const QString now = run.console().displayText() + run.console().cursorMark();
            if (now != shown) {
                shown = now;
                PrintDisplay(session, run.console());
            }
        }
    }
    // A Ctrl-C during the keys or the watch still ends with failure, even after output was
    // printed.
    if (run.stopped()) {
        session.err(QStringLiteral("Операция прервана"));
        return kExitFailed;
    }
    return kExitOk;
}

int RunMeterState(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {}, &a))
        return Usage(session, "meter-state");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    // A single state read. finish prints only when it succeeded.
    const OperationResult result = run.session().read(TVD5Y::kReadState);
    return run.finish(result, [&] {
        const TVD5Y &m = run.model();
        session.out(QStringLiteral("Режим ГВС - расчетный: %1 %2").arg(m.CalcMode()).arg(CalcModeText(m.CalcMode())));
        session.out(QStringLiteral("Режим ГВС - заданный: %1 %2").arg(m.CurMode()).arg(SetModeText(m.CurMode())));
        session.out(QStringLiteral("Слово состояния 1: 0x") + HexText(m.StateWord1(), 5));
        // Only set bits are listed, each with its number and text. Bits from kStateWord1Bits
        // upward are not examined.
        for (int bit = 0; bit < kStateWord1Bits; ++bit)
            if (m.StateWord1() & (1u << bit))
                session.out(QStringLiteral("  %1 %2").arg(bit).arg(StateWord1BitText(bit)));
        session.out(QStringLiteral("Слово состояния 2: 0x") + HexText(m.StateWord2(), 8));
        for (int bit = 0; bit < kStateWord2Bits; ++bit)
            if (m.StateWord2() & (1u << bit))
                session.out(QStringLiteral("  %1 %2").arg(bit).arg(StateWord2BitText(bit)));
        // The text is chosen by using the model's Summation value as an index into these three.
        static const char *const summation[] = {"не разрешено", "идет", "разрешено"};
        session.out(QStringLiteral("Накопление: ") + QString::fromUtf8(summation[m.Summation()]));
    });
}

int RunMeterParams(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.out = true}, &a))
        return Usage(session, "meter-params");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadParameters);
    // The list is printed before the file is saved. A failed save still leaves the printed list
    // but returns failure.
    const int rc = run.finish(result, [&] { PrintParameters(session, run.model()); });
    if (rc != kExitOk || a.out.isEmpty())
        return rc;
    QString error;
    if (!SaveParameterFile(a.out, run.model(), &error)) {
        session.err(QStringLiteral("Файл %1 не записан: %2").arg(a.out, error));
        return kExitFailed;
    }
    session.status(QStringLiteral("Параметры сохранены в файл ") + a.out);
    return kExitOk;
}

int RunMeterCalibration(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.out = true}, &a))
        return Usage(session, "meter-calibration");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    // The file's columns follow the meter's mode: Shs only for a meter that keeps it.
    if (!a.out.isEmpty() && !run.readParameters({kFlagsP}))
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadCalibration);
    const int rc = run.finish(result, [&] { PrintCalibration(session, run.model()); });
    if (rc != kExitOk || a.out.isEmpty())
        return rc;
    QString error;
    const TVD5Y &m = run.model();
    // Shs is written to the file only when the meter's mode says it keeps Shs.
    if (!WriteCalibrationFile(a.out, CalibrationRowsOf(m.points()), m.SHS_Active(), &error)) {
        session.err(QStringLiteral("Файл %1 не записан: %2").arg(a.out, error));
        return kExitFailed;
    }
    session.status(QStringLiteral("Градуировочная таблица сохранена в файл ") + a.out);
    return kExitOk;
}

int RunMeterSetParam(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.yes = true, .values = 2}, &a))
        return Usage(session, "meter-set-param");
    qint64 index = 0;
    // The value is parsed by the meter's number form. The index range check and the value parse
    // failing both give the same usage error.
    const std::optional<double> value = ParseMeterNumber(a.values[1]);
    if (!ParseInt(a.values[0], 0, TVD5Y::kLastParameter, &index) || !value)
        return Usage(session, "meter-set-param");
    // The value is checked before the meter is asked anything.
    const QString problem = MeterParameterValueProblem(int(index), *value);
    // A value out of range for this parameter fails as a usage error with the problem text, before
    // confirmation and before any link traffic.
    if (!problem.isEmpty())
        return UsageError(session, QStringLiteral("meter-set-param"), problem);
    if (!a.yes) {
        session.err(kWriteParameterQuestion + kConfirmHint);
        return kExitUsage;
    }
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    TVD5Y &m = run.model();
    // The shunting threshold means something only while the meter checks shunting.
    if (index == kShsParameter) {
        if (!run.readParameters({kFlagsP}))
            return kExitFailed;
        if (!m.SHS_Active()) {
            session.err(QStringLiteral("Параметр 117 записывается только при включенном контроле шунтирования "
                                       "(бит 7 FLAGS_P): запись не выполнена"));
            return kExitFailed;
        }
    }
    // The value goes into the model, and setEEPR_Index selects which parameter kWriteParameter
    // sends.
    m.setParameter(int(index), *value);
    m.setEEPR_Index(int(index));
    if (!run.succeeded(run.session().write(TVD5Y::kWriteParameter)))
        return kExitFailed;
    // What the meter holds now, read once more.
    const float sent = float(*m.parameter(int(index)));
    if (!run.readParameters({int(index)}))
        return kExitFailed;
    const std::optional<double> held = m.parameter(int(index));
    // A missing read-back or any float difference fails. The message shows what the meter now
    // holds.
    if (!held || float(*held) != sent) {
        session.err(QStringLiteral("Параметр %1: прибор хранит %2").arg(index).arg(m.parameterText(int(index))));
        return kExitFailed;
    }
    session.out(QString::number(index) + u'\t' + m.parameterText(int(index)));
    return kExitOk;
}

int RunMeterWriteParams(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.yes = true, .dryRun = true, .values = 1}, &a))
        return Usage(session, "meter-write-params");
    // The whole file is checked before the meter is asked anything: a file with a value that
    // does not convert or does not fit is not written in part.
    const ParameterFileContent file = ReadParameterFile(a.values[0]);
    if (!file.ok()) {
        session.err(file.problem);
        return kExitFailed;
    }
    for (const QString &refused : file.refused)
        session.err(refused);
    if (file.skipped > 0)
        session.err(QStringLiteral("Значений, которые не являются числами: %1").arg(file.skipped));
    // Every refused line is printed first, then the count of non-numbers. Either one alone cancels
    // the whole write.
    if (!file.refused.isEmpty() || file.skipped > 0) {
        session.err(QStringLiteral("Файл %1 содержит недопустимые значения: запись не выполнена").arg(a.values[0]));
        return kExitFailed;
    }
    if (file.values.isEmpty()) {
        session.err(QStringLiteral("В файле %1 нет параметров").arg(a.values[0]));
        return kExitFailed;
    }
    // --dry-run works without --yes because it never writes.
    if (!a.yes && !a.dryRun) {
        session.err(kWriteDataQuestion + kConfirmHint);
        return kExitUsage;
    }

    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    TVD5Y &m = run.model();
    // All parameters are read first. The model check and the comparison below both need the
    // meter's current values.
    if (!run.succeeded(run.session().read(TVD5Y::kReadParameters)))
        return kExitFailed;
    // A file of another model of meter is never laid over this one's parameters here: the
    // window asks, zefctl has nobody to ask.
    const QList<ParameterModelClash> clashes = ParameterModelClashes(m, file);
    if (!clashes.isEmpty()) {
        session.err(QStringLiteral("Файл сохранен для прибора другой модели:"));
        session.err(ParameterModelClashText(clashes));
        session.err(QStringLiteral("Запись не выполнена"));
        return kExitFailed;
    }

    // Only what differs from the meter, compared as the meter keeps it.
    QList<int> differing;
    // For example, a file with 40 values of which 3 differ as floats gives differing = those 3
    // keys. Only they are shown and written.
    for (auto it = file.values.cbegin(); it != file.values.cend(); ++it)
        if (!SameParameter(m.parameter(it.key()), it.value()))
            differing << it.key();
    if (differing.isEmpty()) {
        session.out(QStringLiteral("Без изменений: прибор хранит значения файла"));
        return kExitOk;
    }
    session.out(QStringLiteral("Параметр\tВ приборе\tВ файле"));
    for (int n : differing)
        session.out(QStringLiteral("%1\t%2\t%3").arg(n).arg(m.parameterText(n), ParameterFileText(n, file.values[n])));
    if (a.dryRun) {
        session.out(QStringLiteral("Без --dry-run будет записано параметров: %1").arg(differing.size()));
        return kExitOk;
    }

    // Loads the file's values into the model, which is what WriteParameterSet sends. It runs only
    // after the dry-run exit.
    HoldParameterFile(m, file);
    if (!WriteParameterSet(run, differing))
        return kExitFailed;

    // Everything once more from the meter, compared with the file.
    if (!run.succeeded(run.session().read(TVD5Y::kReadParameters)))
        return kExitFailed;
    bool same = true;
    // Every value of the file is checked, not only the ones written. Each mismatch is printed
    // before the command fails.
    for (auto it = file.values.cbegin(); it != file.values.cend(); ++it) {
        if (!SameParameter(m.parameter(it.key()), it.value())) {
            session.err(QStringLiteral("Параметр %1: прибор хранит %2, в файле %3")
                            .arg(it.key())
                            .arg(m.parameterText(it.key()), ParameterFileText(it.key(), it.value())));
            same = false;
        }
    }
    if (!same)
        return kExitFailed;
    session.out(QStringLiteral("Записано параметров: %1").arg(differing.size()));
    return kExitOk;
}

int RunMeterWriteCalibration(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.yes = true, .dryRun = true, .values = 1}, &a))
        return Usage(session, "meter-write-calibration");
    const CalibrationFileContent file = ReadCalibrationFile(a.values[0]);
    if (!file.ok()) {
        session.err(file.problem);
        return kExitFailed;
    }
    // Any line that is not a point cancels the whole write, so a partly read table is never sent.
    if (file.skipped > 0) {
        session.err(QStringLiteral("Файл %1: строк, которые не являются точками: %2; запись не выполнена")
                        .arg(a.values[0])
                        .arg(file.skipped));
        return kExitFailed;
    }
    if (!a.yes && !a.dryRun) {
        session.err(kWriteDataQuestion + kConfirmHint);
        return kExitUsage;
    }

    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    TVD5Y &m = run.model();
    // Whether the meter keeps Shs is its own setting, read from it; the file never changes it.
    if (!run.readParameters({kFlagsP}))
        return kExitFailed;
    // Taken from the meter's FLAGS_P, never from the file. It decides which columns are checked,
    // sent and compared.
    const bool withShs = m.SHS_Active();
    if (!run.succeeded(run.session().read(TVD5Y::kReadCalibration)))
        return kExitFailed;
    // The meter's current table, used to skip a write that would change nothing.
    const QList<TVD5Y::Point> before = m.points();

    // The table goes to the meter ordered by Gi, as every read shows it.
    const CalibrationRows rows = OrderedByGi(file.rows());
    // An empty problem means the ordered rows can be written for this Shs mode. That is why
    // CalibrationPointsOf's result is dereferenced without a check just below.
    const QString problem = CalibrationWriteProblem(rows, withShs);
    if (!problem.isEmpty()) {
        // The extra line explains the commonest cause of a problem: the meter keeps Shs but the
        // file has no Shs column.
        if (withShs && !file.withShs)
            session.err(QStringLiteral("Прибор ведет контроль шунтирования, а в файле нет значений Shs"));
        session.err(problem + QStringLiteral(": запись не выполнена"));
        return kExitFailed;
    }
    const QList<TVD5Y::Point> points = *CalibrationPointsOf(rows, withShs);
    PrintTable(session, rows, withShs);
    // Compared bitwise, with Shs only when the meter keeps it. An identical table returns success
    // without writing.
    if (SamePoints(before, points, withShs)) {
        session.out(QStringLiteral("Без изменений: прибор хранит эту таблицу"));
        return kExitOk;
    }
    if (a.dryRun) {
        session.out(QStringLiteral("Без --dry-run таблица будет записана в прибор"));
        return kExitOk;
    }

    // The model must accept the table before the write operation is started. A refusal ends the
    // command without link traffic.
    if (!m.setCalibration(points, file.withShs)) {
        session.err(QStringLiteral("Таблица не принята: запись не выполнена"));
        return kExitFailed;
    }
    if (!run.succeeded(run.session().write(TVD5Y::kWriteCalibration)))
        return kExitFailed;

    // The whole table once more from the meter, bit for bit.
    if (!run.succeeded(run.session().read(TVD5Y::kReadCalibration)))
        return kExitFailed;
    // Read back and compared bit for bit against the points sent. On a mismatch, the table the
    // meter now holds is printed.
    if (!SamePoints(m.points(), points, withShs)) {
        session.err(QStringLiteral("Прибор хранит другую таблицу:"));
        PrintCalibration(session, m);
        return kExitFailed;
    }
    session.out(QStringLiteral("Записано точек: %1").arg(points.size()));
    return kExitOk;
}

int RunMeterValues(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {}, &a))
        return Usage(session, "meter-values");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadValueTable);
    return run.finish(result, [&] {
        const TVD5Y &m = run.model();
        auto value = [](const std::optional<double> &v) {
            // A missing value, or the model's kNoValue marker, prints as an empty cell. Others
            // print with 2 decimals.
            return !v || *v == TVD5Y::kNoValue ? QString() : FixedText(*v, 0, 2);
        };
        session.out(QStringLiteral("Строка\tПараметры\tНижнее\tВерхнее"));
        for (int row = 1; row <= TVD5Y::kValueRows; ++row) {
            const auto [lo, hi] = TVD5Y::ValueRowIndexes(row);
            // Rows whose second index is 0 are skipped.
            if (hi == 0)
                continue;
            session.out(QStringList{QString::number(row), QStringLiteral("%1/%2").arg(lo).arg(hi),
                                    value(m.valueRow(row).low), value(m.valueRow(row).high)}
                            .join(u'\t'));
        }
        session.out(QStringLiteral("Канал\tЗначение"));
        // Channels 1..16 print with 3 decimals. Channels 17 and 18 print as hex words of 4 and 8
        // digits. Missing channels print as 0.
        for (int k = 1; k <= 16; ++k)
            session.out(QString::number(k) + u'\t' + FixedText(m.channel(k).value_or(0), 0, 3));
        session.out(QStringLiteral("17\t0x") + HexText(quint32(m.channel(17).value_or(0)), 4));
        session.out(QStringLiteral("18\t0x") + HexText(quint32(m.channel(18).value_or(0)), 8));
    });
}

// A console action the user must confirm (--yes) and the meter's answer decides: requested,
// then run by console cycles (at most `cycles`, fewer once it has its outcome or Ctrl-C came);
// the outcome's text goes to stdout when done, to stderr otherwise.
int RunConfirmedAction(CliSession &session, const QStringList &args, const char *command, const QString &question,
                       void (MeterConsole::*finished)(bool, const QString &), void (MeterConsole::*request)(),
                       bool repeatCycles)
{
    // Only --yes is accepted besides the meter and --tries. Without it the question is printed and
    // the command ends with kExitUsage before opening the meter.
    MeterArgs a;
    if (!ParseMeterArgs(args, {.yes = true}, &a))
        return Usage(session, command);
    if (!a.yes) {
        session.err(question);
        return kExitUsage;
    }
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    std::optional<std::pair<bool, QString>> outcome;
    // The finished signal's flag and text become the outcome. The first emission ends the loop
    // below.
    QObject::connect(&run.console(), finished, [&](bool ok, const QString &text) { outcome = {ok, text}; });
    (run.console().*request)();
    // For example, with --tries 3 start-counting runs up to three console cycles, while time sync
    // runs exactly one.
    const int cycles = repeatCycles ? a.tries : 1;
    for (int i = 0; i < cycles && !outcome && !run.stopped(); ++i)
        run.console().tick();
    // No outcome after the cycles, whether or not Ctrl-C came, is reported as an interrupted
    // operation.
    if (!outcome) {
        session.err(QStringLiteral("Операция прервана"));
        return kExitFailed;
    }
    (outcome->first ? session.out(outcome->second) : session.err(outcome->second));
    return outcome->first ? kExitOk : kExitFailed;
}

int RunMeterSyncTime(CliSession &session, const QStringList &args)
{
    // Time sync gets a single console cycle.
    return RunConfirmedAction(
        session, args, "meter-sync-time",
        QStringLiteral("Вы действительно хотите синхронизировать время на приборе? (подтвердите: --yes)"),
        &MeterConsole::timeSyncFinished, &MeterConsole::requestTimeSync, false);
}

int RunMeterStartCounting(CliSession &session, const QStringList &args)
{
    // Start counting gets up to tries console cycles.
    return RunConfirmedAction(session, args, "meter-start-counting",
                              QStringLiteral("Запуск счета на приборе (подтвердите: --yes)"),
                              &MeterConsole::startCountingFinished, &MeterConsole::requestStartCounting, true);
}

namespace {

// The ADC list's column header (the codes form names the same columns).
const QString kAdcHeader = QStringLiteral(
    " №         АЦП2        АЦП    Ток,мА      ДПТа      ДПТ   ПТ      tоп       t1        t2        t3        P1"
    "        P2");

// Polls of the live readings in console mode `mode` until `done` holds, Ctrl-C comes or the
// readings turn stale (said on stderr); a tick every 200 ms, as the window polls.
int PollLive(CliSession &cli, MeterRun &run, int mode, const std::function<bool()> &done)
{
    // The readings that the console's ticks fill in this mode.
    MeterLiveValues &live = run.session().live();
    run.console().setMode(mode);
    bool first = true;
    // done is tested before each tick, so a condition already true means no tick at all. Staleness
    // is checked after each tick.
    while (!run.stopped() && !done()) {
        // The first tick happens at once, and each later tick follows a kTickInterval wait.
        if (!first)
            cli.link().PumpWait(MeterPoller::kTickInterval);
        first = false;
        run.console().tick();
        if (live.isStale()) {
            cli.err(MeterLiveValues::kNoLinkText);
            return kExitFailed;
        }
    }
    // A Ctrl-C after done already held still counts as success.
    if (run.stopped() && !done()) {
        cli.err(QStringLiteral("Операция прервана"));
        return kExitFailed;
    }
    return kExitOk;
}

// A meter named by its number alone has no model in its entry: its identity answer says
// which lines and labels it has. False (said) when it does not answer.
bool LearnMeterForm(CliSession &cli, MeterRun &run)
{
    // A model known from the panel's list makes the identity read unnecessary.
    if (run.session().meter().Model != 0)
        return true;
    if (run.tickUntil([&run] { return run.console().identityKnown(); }))
        return true;
    // Silence is reported with the live readings' no-link text, matching what PollLive prints.
    cli.err(run.stopped() ? QStringLiteral("Операция прервана") : MeterLiveValues::kNoLinkText);
    return false;
}

} // namespace

int RunMeterDiagram(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, {.count = true}, &a))
        return Usage(session, "meter-diagram");
    MeterRun run(session, a);
    if (!run.open() || !LearnMeterForm(session, run))
        return kExitFailed;
    MeterLiveValues &live = run.session().live();
    // The modification selects the layout. Placements marked not visible are collected by name and
    // their labels are dropped from the output.
    const int modification = live.modification();
    const QString model = MeterLabel(live.model(), live.modification());
    QSet<QByteArray> hidden;
    for (const DiagramPlacement &p : UpdateDiagramLayout(modification))
        if (!p.visible)
            hidden.insert(QByteArray(p.name));

    // Each time both the totals and the values have come anew: the diagram's texts, one
    // label a line, in the labels' order; the ones the meter's diagram hides are left out.
    int printed = 0;
    // totals and values record a fresh arrival of each part. A block is printed only when both are
    // set, and both are then cleared, so each block waits for new totals and a new sample.
    bool totals = false;
    bool values = false;
    auto print = [&] {
        if (!totals || !values)
            return;
        totals = values = false;
        // Consecutive blocks are separated by one empty line.
        if (printed++ > 0)
            session.out(QString());
        for (const DiagramText &t : MeterDiagramTexts(model, live.totals(), live.current()))
            if (!hidden.contains(QByteArray(t.label)))
                session.out(QString(t.text).replace(u'\n', u' '));
    };
    QObject::connect(&live, &MeterLiveValues::totalsChanged, [&] { totals = live.totals().has_value(); print(); });
    QObject::connect(&live, &MeterLiveValues::sampleChanged, [&] { values = live.current().has_value(); print(); });
    // Without --count, a single block is printed.
    const int wanted = a.count > 0 ? a.count : 1;
    return PollLive(session, run, MeterConsole::Diagram, [&] { return printed >= wanted; });
}

int RunMeterMonitor(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    // --count and --seconds exclude each other, and --codes needs --adc. Either conflict is a
    // usage error.
    if (!ParseMeterArgs(args, {.count = true, .monitor = true}, &a) || (a.count > 0 && a.seconds > 0)
        || (a.codes && !a.adc))
        return Usage(session, "meter-monitor");
    MeterRun run(session, a);
    if (!run.open() || !LearnMeterForm(session, run))
        return kExitFailed;
    MeterLiveValues &live = run.session().live();
    // The ADC form and the lines form are exclusive, and the header printed next matches the
    // chosen form.
    live.setMonitoringParts(a.adc ? MeterLiveValues::Adc : MeterLiveValues::Lines);

    int printed = 0;
    session.out(a.adc ? kAdcHeader : MonitorHeader(live.model(), live.modification()));
    // Both signals print and count. Only the part selected above is expected to emit.
    QObject::connect(&live, &MeterLiveValues::monitorLineAdded, [&](const MonitorLine &line) {
        session.out(line.text());
        ++printed;
    });
    QObject::connect(&live, &MeterLiveValues::adcReadingAdded, [&](const AdcReading &reading) {
        session.out(reading.text(!a.codes));
        ++printed;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    // For example, --count 5 stops after 5 lines. --seconds 30 gives 0, so only elapsed time ends
    // the run at 30000 ms. Neither option gives 10 lines.
    const int wanted = a.count > 0 ? a.count : a.seconds > 0 ? 0 : 10;
    return PollLive(session, run, MeterConsole::Monitoring, [&] {
        return wanted > 0 ? printed >= wanted : elapsed.elapsed() >= qint64(a.seconds) * 1000;
    });
}

} // namespace zef::cli
