// meter-info, meter-display, meter-state, meter-params, meter-calibration, meter-values,
// meter-sync-time, meter-start-counting: one meter through the panel, by its cell of the
// panel's list or by its serial number.
#include "app/QuitOnSignal.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/OptionArgs.h"
#include "link/Frames.h"
#include "meter/MeterConsole.h"
#include "meter/MeterNumberText.h"
#include "meter/MeterPoller.h"
#include "meter/MeterSession.h"
#include "meter/MeterStateWords.h"
#include "meter/TVD5Y.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"

#include <QElapsedTimer>
#include <QStringList>

namespace zef::cli {

namespace {

constexpr int kDefaultTries = 3;

struct MeterArgs {
    std::optional<int> cell;
    std::optional<quint32> serial;
    int tries = kDefaultTries;
    bool yes = false;
    QList<quint8> keys;
    QStringList keyNames;
    int watchSeconds = 0;
};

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

// CELL or --serial HEX, then the command's own options ("--name value" or "--name=value").
bool ParseMeterArgs(const QStringList &args, bool withDisplay, bool withYes, MeterArgs *a)
{
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        const QString &value = walk.value();
        auto takeValue = [&walk] { return walk.takeValue(); };
        qint64 n = 0;
        if (name == QStringLiteral("--serial")) {
            if (!takeValue() || !(a->serial = ParseSerialText(value)) || *a->serial == 0)
                return false;
        } else if (name == QStringLiteral("--tries")) {
            if (!takeValue() || !ParseInt(value, 1, 99, &n))
                return false;
            a->tries = int(n);
        } else if (withYes && name == QStringLiteral("--yes") && !walk.joined()) {
            a->yes = true;
        } else if (withDisplay && name == QStringLiteral("--keys")) {
            if (!takeValue())
                return false;
            for (const QString &key : value.split(u',', Qt::SkipEmptyParts)) {
                const quint8 code = KeyCode(key.trimmed());
                if (code == 0)
                    return false;
                a->keys << code;
                a->keyNames << key.trimmed().toLower();
            }
        } else if (withDisplay && name == QStringLiteral("--watch")) {
            if (!takeValue() || !ParseInt(value, 0, 86400, &n))
                return false;
            a->watchSeconds = int(n);
        } else if (name.startsWith(QStringLiteral("--")) || a->cell) {
            return false;
        } else {
            if (!ParseInt(name, 0, kMeterCells - 1, &n))
                return false;
            a->cell = int(n);
        }
    }
    return a->cell.has_value() != a->serial.has_value();
}

// One run against one meter: the meter found, the session open on it, Ctrl-C wired to stop.
class MeterRun {
public:
    MeterRun(CliSession &cli, const MeterArgs &args)
        : m_cli(cli)
        , m_args(args)
        , m_session(cli.link(), &cli.core().meters())
    {
        QuitOnSignal([this] {
            m_stopped = true;
            m_session.cancel();
            m_cli.link().cancelExchange();
        });
        QObject::connect(&m_session, &MeterSession::operationStarted, [this](Operation *op) {
            QObject::connect(op, &Operation::progressText, [this](const QString &t) { m_cli.status(t); });
        });
        QObject::connect(&m_session.console(), &MeterConsole::statusText, [this](const QString &t) { m_cli.status(t); });
    }
    ~MeterRun() { QuitOnSignal([] {}); }

    // Finds the meter (reads the panel's list for a cell) and opens the session on it.
    bool open()
    {
        TMeterEntry entry;
        if (m_args.cell) {
            MeterListOps ops(m_cli.link(), m_cli.core().meters());
            QObject::connect(&ops, &MeterListOps::statusText, [this](const QString &t) { m_cli.status(t); });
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
        m_session.console().stop();  // the run drives the cycle itself
        m_session.setItemTries(m_args.tries);
        m_session.console().setActionTries(m_args.tries);
        return !m_stopped;
    }

    MeterSession &session() { return m_session; }
    MeterConsole &console() { return m_session.console(); }
    TVD5Y &model() { return m_session.model(); }
    bool stopped() const { return m_stopped; }

    // Display ticks until `done` holds, at most the tries; false when it never did.
    bool tickUntil(const std::function<bool()> &done)
    {
        console().setMode(MeterConsole::DisplayMode);
        for (int i = 0; i < m_args.tries && !m_stopped; ++i) {
            console().tick();
            if (done())
                return true;
        }
        return false;
    }

    // The result of an operation: its data printed by `print` when done, else the reason.
    int finish(const OperationResult &result, const std::function<void()> &print)
    {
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
};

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
    cli.out(QStringLiteral("Модель: ") + console.modelText());
    cli.out(QStringLiteral("Номер: ") + console.numberText());
    cli.out(QStringLiteral("Версия: ") + console.versionText());
    cli.out(QStringLiteral("Код модели: ") + console.modelCode());
}

void PrintDisplay(CliSession &cli, MeterConsole &console)
{
    // The cursor mark lies over the display text, character for character.
    cli.out(QStringLiteral("Дисплей: ") + console.displayText());
    QString mark = console.cursorMark();
    if (!mark.contains(u'_'))
        return;
    while (mark.endsWith(u' '))
        mark.chop(1);
    cli.out(QStringLiteral("Курсор:  ") + mark);
}

} // namespace

int RunMeterInfo(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, false, false, &a))
        return Usage(session, "meter-info");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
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
    if (!ParseMeterArgs(args, true, false, &a))
        return Usage(session, "meter-display");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    int displays = 0;
    QObject::connect(&run.model(), &TVD5Y::OnChangeDisplay, [&] { ++displays; });
    const bool identified = run.tickUntil([&] { return run.console().identityKnown() && displays > 0; });
    if (displays == 0) {
        session.err(run.stopped() ? QStringLiteral("Операция прервана") : QStringLiteral("Прибор не ответил"));
        return kExitFailed;
    }
    if (identified)
        PrintIdentity(session, run.console());
    PrintDisplay(session, run.console());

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
        QString shown = run.console().displayText() + run.console().cursorMark();
        int missed = 0;
        while (!run.stopped() && watch.elapsed() < qint64(a.watchSeconds) * 1000) {
            session.link().PumpWait(MeterPoller::kTickInterval);
            const int before = displays;
            run.console().setMode(MeterConsole::DisplayMode);
            run.console().tick();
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
    if (run.stopped()) {
        session.err(QStringLiteral("Операция прервана"));
        return kExitFailed;
    }
    return kExitOk;
}

int RunMeterState(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, false, false, &a))
        return Usage(session, "meter-state");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadState);
    return run.finish(result, [&] {
        const TVD5Y &m = run.model();
        session.out(QStringLiteral("Режим ГВС - расчетный: %1 %2").arg(m.CalcMode()).arg(CalcModeText(m.CalcMode())));
        session.out(QStringLiteral("Режим ГВС - заданный: %1 %2").arg(m.CurMode()).arg(SetModeText(m.CurMode())));
        session.out(QStringLiteral("Слово состояния 1: 0x") + HexText(m.StateWord1(), 5));
        for (int bit = 0; bit < kStateWord1Bits; ++bit)
            if (m.StateWord1() & (1u << bit))
                session.out(QStringLiteral("  %1 %2").arg(bit).arg(StateWord1BitText(bit)));
        session.out(QStringLiteral("Слово состояния 2: 0x") + HexText(m.StateWord2(), 8));
        for (int bit = 0; bit < kStateWord2Bits; ++bit)
            if (m.StateWord2() & (1u << bit))
                session.out(QStringLiteral("  %1 %2").arg(bit).arg(StateWord2BitText(bit)));
        static const char *const summation[] = {"не разрешено", "идет", "разрешено"};
        session.out(QStringLiteral("Накопление: ") + QString::fromUtf8(summation[m.Summation()]));
    });
}

int RunMeterParams(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, false, false, &a))
        return Usage(session, "meter-params");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadParameters);
    return run.finish(result, [&] {
        session.out(QStringLiteral("Параметр\tЗначение"));
        for (int n = 0; n <= TVD5Y::kLastParameter; ++n)
            if (TVD5Y::IsParameterIndex(n))
                session.out(QString::number(n) + u'\t' + run.model().parameterText(n));
    });
}

int RunMeterCalibration(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, false, false, &a))
        return Usage(session, "meter-calibration");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadCalibration);
    return run.finish(result, [&] {
        const TVD5Y &m = run.model();
        session.out(QStringLiteral("Точек: %1").arg(m.CountOfTable()));
        session.out(QStringLiteral("Точка\tGi\tGe\tShs"));
        for (int i = 0; i < m.CountOfTable(); ++i) {
            const TVD5Y::Point &p = m.point(i);
            session.out(QStringList{QString::number(i + 1),
                                    m.VD5YCompatible() ? ScientificText(p.gi, 0, 7) : FixedText(p.gi, 0, 8),
                                    FixedText(p.ge, 0, 10), FixedText(p.shs, 0, 10)}
                            .join(u'\t'));
        }
    });
}

int RunMeterValues(CliSession &session, const QStringList &args)
{
    MeterArgs a;
    if (!ParseMeterArgs(args, false, false, &a))
        return Usage(session, "meter-values");
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    const OperationResult result = run.session().read(TVD5Y::kReadValueTable);
    return run.finish(result, [&] {
        const TVD5Y &m = run.model();
        auto value = [](const std::optional<double> &v) {
            return !v || *v == TVD5Y::kNoValue ? QString() : FixedText(*v, 0, 2);
        };
        session.out(QStringLiteral("Строка\tПараметры\tНижнее\tВерхнее"));
        for (int row = 1; row <= TVD5Y::kValueRows; ++row) {
            const auto [lo, hi] = TVD5Y::ValueRowIndexes(row);
            if (hi == 0)
                continue;
            session.out(QStringList{QString::number(row), QStringLiteral("%1/%2").arg(lo).arg(hi),
                                    value(m.valueRow(row).low), value(m.valueRow(row).high)}
                            .join(u'\t'));
        }
        session.out(QStringLiteral("Канал\tЗначение"));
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
    MeterArgs a;
    if (!ParseMeterArgs(args, false, true, &a))
        return Usage(session, command);
    if (!a.yes) {
        session.err(question);
        return kExitUsage;
    }
    MeterRun run(session, a);
    if (!run.open())
        return kExitFailed;
    std::optional<std::pair<bool, QString>> outcome;
    QObject::connect(&run.console(), finished, [&](bool ok, const QString &text) { outcome = {ok, text}; });
    (run.console().*request)();
    const int cycles = repeatCycles ? a.tries : 1;
    for (int i = 0; i < cycles && !outcome && !run.stopped(); ++i)
        run.console().tick();
    if (!outcome) {
        session.err(QStringLiteral("Операция прервана"));
        return kExitFailed;
    }
    (outcome->first ? session.out(outcome->second) : session.err(outcome->second));
    return outcome->first ? kExitOk : kExitFailed;
}

int RunMeterSyncTime(CliSession &session, const QStringList &args)
{
    return RunConfirmedAction(
        session, args, "meter-sync-time",
        QStringLiteral("Вы действительно хотите синхронизировать время на приборе? (подтвердите: --yes)"),
        &MeterConsole::timeSyncFinished, &MeterConsole::requestTimeSync, false);
}

int RunMeterStartCounting(CliSession &session, const QStringList &args)
{
    return RunConfirmedAction(session, args, "meter-start-counting",
                              QStringLiteral("Запуск счета на приборе (подтвердите: --yes)"),
                              &MeterConsole::startCountingFinished, &MeterConsole::requestStartCounting, true);
}

} // namespace zef::cli
