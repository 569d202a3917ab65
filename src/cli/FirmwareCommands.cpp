// firmware-info: what a firmware file holds, read as the firmware page reads it before an upload.
// firmware-version, firmware-upload, firmware-program, firmware-bootloader: the firmware page's
// work with the panel, on the same core.
#include "app/QuitOnSignal.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/FirmwareVersionRead.h"
#include "panel/PanelState.h"

#include <QFileInfo>

#include <optional>

namespace zef::cli {

namespace {

// The firmware log as zefctl's output: each line goes to standard output once it is final
// (the next line came, or the command ends); a progress line changing in place is shown on
// standard error as it changes.
class LogPrinter {
public:
    LogPrinter(CliSession &session, FirmwareLog &log)
        : m_session(session)
    {
        QObject::connect(&log, &FirmwareLog::lineAdded, &log, [this](const QString &text) {
            flush();
            m_pending = text;
            m_hasPending = true;
        });
        QObject::connect(&log, &FirmwareLog::lastLineReplaced, &log, [this](const QString &text) {
            m_pending = text;
            m_hasPending = true;
            showProgress(text);
        });
    }
    ~LogPrinter() { flush(); }
    LogPrinter(const LogPrinter &) = delete;
    LogPrinter &operator=(const LogPrinter &) = delete;

    void flush()
    {
        if (m_hasPending)
            m_session.out(m_pending);
        m_hasPending = false;
    }

    // A progress text on standard error, once however often it is told.
    void showProgress(const QString &text)
    {
        if (text != m_progress)
            m_session.status(text);
        m_progress = text;
    }

private:
    CliSession &m_session;
    QString m_pending;
    bool m_hasPending = false;
    QString m_progress;
};

// Everything a firmware command works with: the firmware core on the session's link, its log
// printed, Ctrl-C cancelling whatever runs.
struct FirmwareRun {
    explicit FirmwareRun(CliSession &session)
        : firmware(session.core().link(), session.core().panel(), session.core().uploadGuard())
        , printer(session, firmware.log())
    {
        // The wait for the panel's restart counted down, and each check of the update, unless
        // the log's own progress line said it already.
        QObject::connect(&firmware.programming(), &Operation::progressText, [this](const QString &text) {
            printer.showProgress(text);
        });
        QuitOnSignal([this] { firmware.cancel(); });
    }
    ~FirmwareRun() { QuitOnSignal([] {}); }

    FirmwareUpdate firmware;
    LogPrinter printer;
};

int ExitFor(const OperationResult &result)
{
    return result.isDone() ? kExitOk : kExitFailed;
}

// Reads the panel's kind and generation before anything is written to it.
bool ReadGeneration(CliSession &session, FirmwareRun &run)
{
    if (!run.firmware.readPanelGeneration()) {
        session.err(QStringLiteral("Ошибка чтения"));
        return false;
    }
    session.status(PanelVersionLine(session.core().panel()));
    return true;
}

// Reads the file in the layout of the panel's generation; a damaged file or one for the other
// generation is refused here, before a byte goes to the panel.
bool OpenFile(FirmwareRun &run, const QString &file)
{
    if (!run.firmware.openFile(QFileInfo(file).absoluteFilePath()))
        return false;
    return run.firmware.imageRefusal().isEmpty();
}

int RunProgramming(CliSession &session, FirmwareRun &run)
{
    const OperationResult result = run.firmware.programImage();
    if (result.isCancelled()) {
        run.printer.flush();
        session.err(QStringLiteral("Ожидание обновления ПО прервано"));
    }
    return ExitFor(result);
}

} // namespace

int RunFirmwareInfo(CliSession &session, const QStringList &args)
{
    // [--layout A|B] FILE. Without --layout the file decides: the layout that accepts it,
    // the newer one first.
    QString file;
    QList<bool> layouts{true, false};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--layout")) {
            if (i + 1 >= args.size())
                return UsageError(session, QStringLiteral("firmware-info"));
            const QString value = args.at(++i).toUpper();
            if (value == QLatin1String("A"))
                layouts = {false};
            else if (value == QLatin1String("B"))
                layouts = {true};
            else
                return UsageError(session, QStringLiteral("firmware-info"));
        } else if (file.isEmpty() && !arg.isEmpty()) {
            file = arg;
        } else {
            return UsageError(session, QStringLiteral("firmware-info"));
        }
    }
    if (file.isEmpty())
        return UsageError(session, QStringLiteral("firmware-info"));

    TFirmwareImage image;
    image.FirmwareFileName = file;
    std::optional<FirmwareFileRefusal> refusal;
    for (bool layoutB : layouts) {
        if (!image.LoadFirmwareFile(layoutB)) {
            // A fault of the file itself is the same in either layout; the first one says it.
            if (!refusal)
                refusal = image.refusal();
            continue;
        }
        session.out(layoutB ? QStringLiteral("Поколение ПО: 02.00 и новее") : QStringLiteral("Поколение ПО: до 02.00"));
        QStringList lines = image.acceptedLines();
        // The older panels take an image of fixed length and no checksum.
        if (!layoutB)
            lines << QStringLiteral("Длина ПО: ") + QString::number(image.FirmwareLength);
        for (const QString &line : lines)
            session.out(line);
        return kExitOk;
    }
    // Without --layout, a file neither layout accepts for what its layout needs holds no
    // firmware of either generation.
    const bool bothLayouts = layouts.size() > 1;
    session.err(bothLayouts && refusal->dependsOnLayout()
                    ? QStringLiteral("В файле прошивки нет ПО ни для одного поколения приборов")
                    : refusal->text());
    return kExitFailed;
}

int RunFirmwareVersion(CliSession &session, const QStringList &args)
{
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("firmware-version"));
    FirmwareRun run(session);
    return ExitFor(run.firmware.readVersion());
}

namespace {

// FILE [--program] [--settle MS] [--restart-wait MS] [--poll-gap MS]
struct TransferArgs {
    QString file;
    bool program = false;
    std::optional<int> settleMs;
    std::optional<int> restartWaitMs;
    std::optional<int> pollGapMs;
};

bool ParseTransferArgs(const QStringList &args, bool withProgram, TransferArgs *a)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        auto timeValue = [&](std::optional<int> *value) {
            qint64 ms = 0;
            if (value->has_value() || i + 1 >= args.size() || !ParseInt(args.at(i + 1), 0, 600000, &ms))
                return false;
            *value = static_cast<int>(ms);
            ++i;
            return true;
        };
        if (withProgram && arg == QLatin1String("--program") && !a->program) {
            a->program = true;
        } else if (withProgram && arg == QLatin1String("--settle")) {
            if (!timeValue(&a->settleMs))
                return false;
        } else if (arg == QLatin1String("--restart-wait")) {
            if (!timeValue(&a->restartWaitMs))
                return false;
        } else if (arg == QLatin1String("--poll-gap")) {
            if (!timeValue(&a->pollGapMs))
                return false;
        } else if (a->file.isEmpty() && !arg.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
            a->file = arg;
        } else {
            return false;
        }
    }
    return !a->file.isEmpty();
}

void ApplyTimes(const TransferArgs &a, FirmwareUpdate &firmware)
{
    if (a.settleMs)
        firmware.upload().setSettleMs(*a.settleMs);
    ProgrammingTimes times = firmware.programming().times();
    if (a.restartWaitMs) {
        // Whole seconds as the page counts them, or one step for a wait below a second.
        times.restartSteps = qMax(1, (*a.restartWaitMs + 999) / 1000);
        times.restartStepMs = *a.restartWaitMs / times.restartSteps;
    }
    if (a.pollGapMs)
        times.pollGapMs = *a.pollGapMs;
    firmware.programming().setTimes(times);
}

} // namespace

int RunFirmwareUpload(CliSession &session, const QStringList &args)
{
    TransferArgs a;
    if (!ParseTransferArgs(args, true, &a))
        return UsageError(session, QStringLiteral("firmware-upload"));
    FirmwareRun run(session);
    ApplyTimes(a, run.firmware);
    if (!ReadGeneration(session, run) || !OpenFile(run, a.file))
        return kExitFailed;
    const OperationResult uploaded = run.firmware.uploadImage();
    if (!uploaded.isDone() || !a.program)
        return ExitFor(uploaded);
    return RunProgramming(session, run);
}

int RunFirmwareProgram(CliSession &session, const QStringList &args)
{
    TransferArgs a;
    if (!ParseTransferArgs(args, false, &a))
        return UsageError(session, QStringLiteral("firmware-program"));
    FirmwareRun run(session);
    ApplyTimes(a, run.firmware);
    if (!ReadGeneration(session, run) || !OpenFile(run, a.file))
        return kExitFailed;
    return RunProgramming(session, run);
}

int RunFirmwareBootloader(CliSession &session, const QStringList &args)
{
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("firmware-bootloader"));
    FirmwareRun run(session);
    if (!ReadGeneration(session, run))
        return kExitFailed;
    const OperationResult result = run.firmware.requestFirstBootloader();
    if (result.isFailed())
        session.err(result.message);
    return ExitFor(result);
}

} // namespace zef::cli
