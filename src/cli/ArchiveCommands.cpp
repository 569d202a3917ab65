// read-archives, show, export, clear-archives, meter-archive: the meters' archives in the panel,
// in the meters and in the local store.
#include "archives/ArchiveClearer.h"
#include "archives/ArchiveExporter.h"
#include "archives/ArchiveReadList.h"
#include "archives/ArchiveReader.h"
#include "archives/ArchiveStore.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ArchiveViewer.h"
#include "archives/MeterArchiveRead.h"
#include "base/DateText.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/OperationRun.h"
#include "cli/OptionArgs.h"
#include "link/FieldCodec.h"
#include "link/Frames.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "store/StoreError.h"

#include <QHash>

namespace zef::cli {

namespace {

// The options an archive command accepts, parsed from its arguments.
struct ArchiveArgs
{
    // Set by any --cells, "all" included; clear-archives refuses to run without it, so erasing
    // everything takes an explicit "--cells all".
    bool cellsGiven = false;
    // With no --cells every cell that names a meter is taken; ReadMeterList fills cells from the
    // panel's list in that case.
    bool allCells = true;
    // Cell numbers 0..kMeterCells-1 in the order first named, with no repeats.
    QList<int> cells;
    bool hourly = false;
    bool replace = false;
    bool yes = false;
    // Export folder; empty means the folder from the link settings.
    QString dir;
    // Non-option arguments are collected here only so the first can be named in the error once all
    // options have been checked.
    QStringList positional;
};

// "0,3,5-7" or "all".
bool ParseCells(const QString &text, ArchiveArgs *a)
{
    a->cellsGiven = true;
    if (text.trimmed().compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        a->allCells = true;
        return true;
    }
    a->allCells = false;
    // Empty parts are skipped, so "0,,3," reads as 0 and 3. Each part is one number or a "from-to"
    // range: "3" splits into ["3"], whose first and last are both 3, giving 3..3, while "1-2-3"
    // has three ends and "7-5" runs backwards, and both are refused.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        qint64 from = 0, to = 0;
        if (ends.size() > 2 || !ParseInt(ends.first(), 0, kMeterCells - 1, &from)
            || !ParseInt(ends.last(), 0, kMeterCells - 1, &to) || to < from)
            return false;
        // Repeats are dropped and first mention keeps its place: "3,1-3" gives 3, 1, 2.
        for (qint64 c = from; c <= to; ++c)
            if (!a->cells.contains(int(c)))
                a->cells.append(int(c));
    }
    // A text of commas alone, such as ",", names no cell and is refused.
    return !a->cells.isEmpty();
}

// Options may be given as "--name value" or "--name=value". Returns what is wrong with the
// arguments, or nothing.
QString ParseArchiveArgs(const QStringList &args, bool withReadOptions, bool withDir, ArchiveArgs *a,
                         bool withYes = false)
{
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        const QString &value = walk.value();
        auto takeValue = [&walk] { return walk.takeValue(); };
        // The value is only taken once the name matches, so a branch that takes no value leaves
        // the next argument to be read as an option or positional.
        if (name == QStringLiteral("--cells")) {
            if (!takeValue())
                return QStringLiteral("--cells: не указаны ячейки");
            if (!ParseCells(value, a))
                return QStringLiteral("--cells %1: ячейки — номера 0..13 через запятую или диапазоны (0,3,5-7), "
                                      "или all")
                    .arg(value);
        } else if (withReadOptions && (name == QStringLiteral("--hourly") || name == QStringLiteral("--replace"))) {
            // A flag that takes no value is refused when written as "--hourly=x", while "--hourly
            // x" leaves x as a positional argument.
            if (walk.joined())
                return QStringLiteral("%1 не принимает значения").arg(name);
            (name == QStringLiteral("--hourly") ? a->hourly : a->replace) = true;
        } else if (withYes && name == QStringLiteral("--yes")) {
            if (walk.joined())
                return QStringLiteral("--yes не принимает значения");
            a->yes = true;
        } else if (withDir && name == QStringLiteral("--dir")) {
            if (!takeValue() || value.isEmpty())
                return QStringLiteral("--dir: не указана папка");
            a->dir = value;
        } else if (name.startsWith(QStringLiteral("--"))) {
            return QStringLiteral("неизвестный параметр %1").arg(name);
        } else {
            a->positional << name;
        }
    }
    // Reached only when every option parsed, so an option error is reported before a stray
    // positional argument.
    if (!a->positional.isEmpty())
        return QStringLiteral("лишний аргумент %1").arg(a->positional.first());
    return {};
}

// The writing open used by read-archives and meter-archive: startUp, then openTables; the || stops
// at the first failure, so error holds that step's reason.
bool OpenStore(CliSession &session)
{
    QString error;
    if (!session.core().startUp(&error) || !session.core().openTables(&error)) {
        session.err(error);
        return false;
    }
    return true;
}

// The store for show and export, which only query it: no writer lock, so they work while the
// window (or a reading) holds the folder.
bool OpenStoreForQueries(CliSession &session)
{
    QString error;
    if (!session.core().startUp(&error)) {
        session.err(error);
        return false;
    }
    // Only startUp can fail this open; what the store could not read comes out later through
    // StoreError or Query1.Damage.
    session.core().archiveStore().OpenForQueries(session.core().dataFolder());
    return true;
}

// Reads the panel's meter list (model, version and the archive descriptors the rows and the
// export need). With "all" the cells are those that name a meter.
bool ReadMeterList(CliSession &session, ArchiveArgs &a, bool required = false)
{
    AppCore &core = session.core();
    MeterListOps ops(core.link(), core.meters());
    // Each stage of the list exchange is forwarded to the session's status output.
    QObject::connect(&ops, &MeterListOps::statusText, [&](const QString &t) { session.status(t); });
    const bool ok = ops.readList();
    if (!ok)
        return !a.allCells && !required;  // named cells are still read, each on its own
    if (a.allCells)
        a.cells.clear();
    QList<int> cells;
    // For "all", the occupied cells in list order; for named cells, this loop only reports the
    // ones that are empty, which does not stop the command.
    for (const TMeterEntry &e : core.meters().entries()) {
        if (a.allCells && !e.isEmpty())
            cells.append(e.Cell);
        else if (!a.allCells && a.cells.contains(e.Cell) && e.isEmpty())
            session.err(QStringLiteral("Ячейка %1: нет прибора").arg(e.Cell));
    }
    // The named cells are walked in the user's order, so the later tables keep that order; empty
    // cells are dropped.
    if (!a.allCells)
        for (int cell : a.cells)
            if (!core.meters()[cell].isEmpty())
                cells.append(cell);
    // Example: "--cells 5,2" with a meter only in cell 2 reports cell 5 as empty and leaves cells
    // = [2].
    a.cells = cells;
    return true;
}

QString RowCaption(const TMeterEntry &e)
{
    return ReadListRowName(e.Cell, e.Model, e.Serial);
}

// The stored records of one meter and kind for the days first..last, one line each under the
// columns' captions, as the view shows them. False when the store could not be read whole.
bool PrintStored(CliSession &session, quint32 serial, int kind, const QDate &first, const QDate &last)
{
    ArchiveViewModel view{kind};
    ArchiveStore &store = session.core().archiveStore();
    try {
        // A StoreError leaves nothing printed, not even the header.
        FillArchiveView(store, serial, ArchiveViewRange(first, last), view);
    } catch (const StoreError &e) {
        session.err(e.message());
        return false;
    }
    // Hidden columns are skipped in both header and rows so each tab-separated field stays under
    // its caption.
    QStringList header;
    for (int c = 0; c < view.columnCount(); ++c)
        if (!view.isColumnHidden(c))
            header << view.headerData(c, Qt::Horizontal).toString();
    session.out(header.join(u'\t'));
    for (int r = 0; r < view.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < view.columnCount(); ++c)
            if (!view.isColumnHidden(c))
                cells << view.data(view.index(r, c)).toString();
        session.out(cells.join(u'\t'));
    }
    // The rows shown are those the file's record count declares; a damaged header is said.
    if (!store.Query1.Damage().isEmpty()) {
        session.err(store.Query1.Damage());
        return false;
    }
    return true;
}

} // namespace

int RunReadArchives(CliSession &session, const QStringList &args)
{
    ArchiveArgs a;
    // Read options (--hourly, --replace) are allowed here, --dir is not.
    if (const QString problem = ParseArchiveArgs(args, true, false, &a); !problem.isEmpty())
        return UsageError(session, QStringLiteral("read-archives"), problem);
    if (!OpenStore(session))
        return kExitFailed;
    AppCore &core = session.core();
    // A store that cannot take records is said so before the panel is asked anything.
    if (const QString refusal = ArchiveReader::StoreRefusal(core.archiveStore()); !refusal.isEmpty()) {
        session.err(refusal);
        return kExitFailed;
    }
    // Not required: with named cells a failed list read still goes on to read them one by one.
    if (!ReadMeterList(session, a)) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }

    ArchiveReader reader(core.link(), core.meters(), core.archiveStore());
    reader.setProgressDots(&core.progressDots());
    // Without a window nobody presses "Отменить чтение": a page whose answers keep coming wrong
    // is asked for at most --tries times (PackPovt), then that archive counts as failed.
    reader.setPageAttempts(qMax(1, core.link().settings().packPovt));
    // The dots run only for the reading and are stopped right after it, whatever its result.
    core.progressDots().start();
    // Last state and record count per cell, filled by the signals and used both in the status
    // lines and the final table.
    QHash<int, QString> lastState;
    QHash<int, int> records;
    QObject::connect(&reader, &ArchiveReader::started, [&] { session.status(kReadStartText); });
    QObject::connect(&reader, &ArchiveReader::rowStateChanged, [&](int cell, const QString &state) {
        // A status line is written only when a cell's state changes; the count shown is the last
        // rowRecordsRead for that cell, 0 before any.
        if (lastState.value(cell) != state)
            session.status(RowCaption(core.meters()[cell]) + QStringLiteral(": ") + state.trimmed()
                           + QStringLiteral(" (") + QString::number(records.value(cell)) + u')');
        lastState[cell] = state;
    });
    QObject::connect(&reader, &ArchiveReader::rowRecordsRead, [&](int cell, int n) { records[cell] = n; });
    // Kind 0 marks a failure not tied to one archive kind, so no kind is added to the message.
    QObject::connect(&reader, &ArchiveReader::exchangeFailed, [&](int cell, int kind) {
        session.err(RowCaption(core.meters()[cell]) + QStringLiteral(": Ошибка чтения")
                    + (kind ? QStringLiteral(" (") + ArchiveKindName(kind) + u')' : QString()));
    });

    ArchiveReadOptions options;
    options.cells = a.cells;
    options.hourly = a.hourly;
    options.replaceOld = a.replace;
    reader.setOptions(options);
    // Ctrl-C cancels it as every operation of zefctl; the rows above tell its course.
    const OperationResult result = RunOperation(session, reader, false);
    core.progressDots().stop();

    // Every row the reading reached: read, failed, or an empty cell.
    session.out(QStringLiteral("Прибор\tЗаписи\tСостояние"));
    // Cells the reading never reached have no state and are left out, as are empty cells that
    // ended in kStateDone.
    for (int cell : a.cells) {
        if (!lastState.contains(cell) || (core.meters()[cell].isEmpty() && lastState.value(cell) == kStateDone))
            continue;
        session.out(QStringList{RowCaption(core.meters()[cell]), QString::number(records.value(cell)),
                                lastState.value(cell).trimmed()}
                        .join(u'\t'));
    }
    // The table is printed first in every case; then done gives kExitOk, cancelled gives
    // kExitInterrupted, and anything else gives kExitFailed with the result's message.
    if (result.isDone()) {
        session.status(kReadDoneText);
        return kExitOk;
    }
    if (result.isCancelled()) {
        session.err(kReadCancelledText);
        return kExitInterrupted;
    }
    session.err(result.message);
    return kExitFailed;
}

int RunShow(CliSession &session, const QStringList &args)
{
    const QString command = QStringLiteral("show");
    // Exactly four positional arguments and no options; the two dates go to ArchiveViewRange in
    // the order given.
    if (args.size() != 4)
        return UsageError(session, command, QStringLiteral("нужны четыре аргумента: номер прибора, вид архива и две "
                                                           "даты"));
    const std::optional<quint32> serial = ParseSerialText(args.at(0));
    if (!serial)
        return UsageError(session, command,
                          QStringLiteral("номер прибора %1: нужно шестнадцатеричное число").arg(args.at(0)));
    qint64 kind = 0;
    // Kind 1 is the hourly archive and 5 the events, as the usage text says; other numbers are
    // refused.
    if (!ParseInt(args.at(1), 1, 5, &kind))
        return UsageError(session, command,
                          QStringLiteral("вид архива %1: от 1 (часовой) до 5 (события)").arg(args.at(1)));
    QDate days[2];
    for (int i = 0; i < 2; ++i) {
        days[i] = ParseDateText(args.at(2 + i));
        if (!days[i].isValid())
            return UsageError(session, command,
                              QStringLiteral("%1: нет такой даты (нужно дд.мм.гггг)").arg(args.at(2 + i)));
    }
    // The query-only open, so show works while a window or a reading holds the store folder.
    if (!OpenStoreForQueries(session))
        return kExitFailed;
    return PrintStored(session, *serial, int(kind), days[0], days[1]) ? kExitOk : kExitFailed;
}

int RunExport(CliSession &session, const QStringList &args)
{
    ArchiveArgs a;
    // --cells and --dir are accepted here, the read options are not.
    if (const QString problem = ParseArchiveArgs(args, false, true, &a); !problem.isEmpty())
        return UsageError(session, QStringLiteral("export"), problem);
    if (!OpenStoreForQueries(session))
        return kExitFailed;
    AppCore &core = session.core();
    // The header describes the panel's rings as they are now.
    if (!ReadMeterList(session, a, true)) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }
    const QString folder = a.dir.isEmpty() ? Vd5ExportFolder(core.link().settings().exportPath, core.programFolder())
                                           : a.dir;
    ArchiveExporter exporter(core.meters(), core.archiveStore());
    exporter.setJob(a.cells, folder);
    // A file that cannot be written does not stop the export; it is reported and turns the exit
    // code into kExitFailed at the end.
    bool failed = false;
    QObject::connect(&exporter, &ArchiveExporter::fileFailed, [&](int, const QString &path, const QString &reason) {
        failed = true;
        session.err(kExportFailedText + QStringLiteral(": ") + path + QStringLiteral(": ") + reason);
    });
    QObject::connect(&exporter, &ArchiveExporter::fileWritten, [&](int, const QString &path, int records) {
        session.out(path + u'\t' + QString::number(records));
    });
    const OperationResult result = RunOperation(session, exporter);
    if (result.isFailed()) {
        session.err(result.message);
        return kExitFailed;
    }
    // A cancelled export ends with kExitFailed, not kExitInterrupted as in read-archives.
    if (result.isCancelled()) {
        session.err(QStringLiteral("Выгрузка отменена"));
        return kExitFailed;
    }
    session.status(exporter.finalText());
    // Damage found in the store during the export is reported after the final text and fails the
    // command even if every file was written.
    if (!core.archiveStore().Query1.Damage().isEmpty()) {
        session.err(core.archiveStore().Query1.Damage());
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitOk;
}

int RunClearArchives(CliSession &session, const QStringList &args)
{
    ArchiveArgs a;
    const QString problem = ParseArchiveArgs(args, false, false, &a, true);
    // An explicit --cells is required; "all" counts as given.
    if (!problem.isEmpty() || !a.cellsGiven)
        return UsageError(session, QStringLiteral("clear-archives"),
                          problem.isEmpty() ? QStringLiteral("нужен --cells") : problem);
    AppCore &core = session.core();
    // The list is read before the question so it can name the meters; with named cells an
    // unreadable list still lets the command go on.
    if (!ReadMeterList(session, a)) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }
    // Clearing erases the panel's archives for good: only with --yes, after the question.
    if (!a.yes) {
        // The store tells which records it has already (its bookkeeping); without it every
        // record the panel holds counts as not read.
        QString error;
        // Opening failures are ignored here: the question is built in any case, and without the
        // store's records every panel record counts as not read.
        if (core.startUp(&error))
            core.openTables(&error);
        session.err(ArchiveClearQuestion(core.meters(), a.cells, core.archiveStore()));
        session.err(QStringLiteral("Архивы не очищены: подтвердите очистку параметром --yes"));
        // Without --yes nothing is sent to the panel; the question goes to the error output and
        // the exit code is kExitUsage.
        return kExitUsage;
    }
    // The clearer works on the link only; the local store is not touched.
    ArchiveClearer clearer(core.link());
    clearer.setCells(a.cells);
    QHash<int, QString> state;
    QObject::connect(&clearer, &ArchiveClearer::rowStateChanged, [&](int cell, const QString &s) {
        state[cell] = s;
        session.status(RowCaption(core.meters()[cell]) + QStringLiteral(": ") + s);
    });
    const OperationResult result = RunOperation(session, clearer);
    session.out(QStringLiteral("Ячейка\tПрибор\tСостояние"));
    // One row per cell kept by ReadMeterList; a cell that never reported a state gets an empty
    // state column.
    for (int cell : a.cells)
        session.out(QStringList{QString::number(cell), RowCaption(core.meters()[cell]), state.value(cell)}.join(u'\t'));
    if (result.isCancelled())
        session.err(QStringLiteral("Очистка отменена"));
    return ExitCodeOf(result);
}

int RunMeterArchive(CliSession &session, const QStringList &args)
{
    const QString command = QStringLiteral("meter-archive");
    std::optional<quint32> bySerial;
    // Each item is tried three times unless --tries sets 1..99.
    int tries = 3;
    QStringList positional;
    OptionArgs walk(args);
    while (walk.next()) {
        const QString &name = walk.name();
        const QString &value = walk.value();
        qint64 n = 0;
        if (name == QStringLiteral("--serial")) {
            // Serial 0 is refused as well as text that is not a hexadecimal number.
            if (!walk.takeValue() || !(bySerial = ParseSerialText(value)) || *bySerial == 0)
                return UsageError(session, command, QStringLiteral("--serial: нужен шестнадцатеричный номер прибора"));
        } else if (name == QStringLiteral("--tries")) {
            if (!walk.takeValue() || !ParseInt(value, 1, 99, &n))
                return UsageError(session, command, QStringLiteral("--tries: число от 1 до 99"));
            tries = int(n);
        } else if (name.startsWith(QStringLiteral("--"))) {
            return UsageError(session, command, QStringLiteral("неизвестный параметр %1").arg(name));
        } else {
            positional << name;
        }
    }
    // --serial takes the place of the cell argument: "meter-archive --serial 1A2B 2 01.01.2024
    // 31.01.2024" gives kind 2 at index 0, while without it "3 2 01.01.2024 31.01.2024" starts
    // with cell 3 and at becomes 1.
    const int needed = bySerial ? 3 : 4;
    if (positional.size() != needed)
        return UsageError(session, command,
                          bySerial ? QStringLiteral("с --serial нужны три аргумента: вид архива и две даты")
                                   : QStringLiteral("нужны четыре аргумента: ячейка, вид архива и две даты"));
    qint64 cell = -1;
    if (!bySerial && !ParseInt(positional.at(0), 0, kMeterCells - 1, &cell))
        return UsageError(session, command, QStringLiteral("ячейка %1: от 0 до 13").arg(positional.at(0)));
    const int at = bySerial ? 0 : 1;
    qint64 kind = 0;
    if (!ParseInt(positional.at(at), 1, 5, &kind))
        return UsageError(session, command,
                          QStringLiteral("вид архива %1: от 1 (часовой) до 5 (события)").arg(positional.at(at)));
    QDate days[2];
    for (int i = 0; i < 2; ++i) {
        days[i] = ParseDateText(positional.at(at + 1 + i));
        if (!days[i].isValid())
            return UsageError(session, command,
                              QStringLiteral("%1: нет такой даты (нужно дд.мм.гггг)").arg(positional.at(at + 1 + i)));
    }

    if (!OpenStore(session))
        return kExitFailed;
    AppCore &core = session.core();
    if (const QString refusal = ArchiveReader::StoreRefusal(core.archiveStore()); !refusal.isEmpty()) {
        session.err(refusal);
        return kExitFailed;
    }
    // The meter's cell and its archive descriptors, from the panel's list.
    MeterListOps ops(core.link(), core.meters());
    QObject::connect(&ops, &MeterListOps::statusText, [&](const QString &t) { session.status(t); });
    // Unlike read-archives, a failed list read always ends this command, since the cell and its
    // descriptors come only from the list.
    if (!ops.readList()) {
        session.err(QStringLiteral("Ошибка чтения списка приборов"));
        return kExitFailed;
    }
    if (bySerial) {
        // The loop does not stop at a match, so if the serial appears in several cells the last
        // one is used.
        for (const TMeterEntry &e : core.meters().entries())
            if (e.Serial == *bySerial)
                cell = e.Cell;
        // cell is still -1 only when no entry matched the serial.
        if (cell < 0) {
            session.err(QStringLiteral("Прибора №%1 нет в списке приборов панели").arg(MeterArchiveNumber(*bySerial)));
            return kExitFailed;
        }
    }
    const TMeterEntry &entry = core.meters()[int(cell)];
    // Reached with a cell given directly; a cell found by serial holds that serial and so names a
    // meter.
    if (entry.isEmpty()) {
        session.err(QStringLiteral("Ячейка %1: нет прибора").arg(cell));
        return kExitFailed;
    }

    MeterArchiveRead reader(core.link(), core.meters(), core.archiveStore());
    // --tries limits each item, and the link's PackPovt limits each page.
    reader.setItemTries(tries);
    // Without a window nobody presses "Отмена": a page whose answers keep coming wrong is asked
    // for at most --tries times (PackPovt) of the link.
    reader.setPageAttempts(qMax(1, core.link().settings().packPovt));
    MeterArchiveRequest request;
    request.cell = int(cell);
    request.serial = entry.Serial;
    request.kind = int(kind);
    // Only the end of the range is passed to the reader as the limit it reads up to; the first
    // date matters only to the printing below.
    request.until = ArchiveViewRange(days[0], days[1]).to;
    reader.setRequest(request);
    const OperationResult result = RunOperation(session, reader);
    if (result.isFailed())
        session.err(result.message);
    else if (result.isCancelled())
        session.err(QStringLiteral("Чтение архива прервано"));
    // The store's records of the range, whatever the reading came to.
    const bool printed = PrintStored(session, entry.Serial, int(kind), days[0], days[1]);
    // Cancellation gives kExitInterrupted even though the stored records were printed; otherwise
    // success needs both a done reading and a store read whole.
    if (result.isCancelled())
        return kExitInterrupted;
    return result.isDone() && printed ? kExitOk : kExitFailed;
}

} // namespace zef::cli
