// identify, meters, set-cell: the panel and its meter list.
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/OperationRun.h"
#include "link/Frames.h"
#include "panel/ConnectSequence.h"
#include "panel/MeterListModel.h"
#include "panel/MeterListOps.h"
#include "panel/MeterTable.h"
#include "panel/NameTables.h"
#include "panel/PanelSession.h"
#include "panel/PanelState.h"

namespace zef::cli {

namespace {

// Names the modules set in the bit mask (bit 0 Wi-Fi, bit 1 Bluetooth, bit 2 LoRa), joined by
// commas. For example, 5 gives "Wi-Fi, LoRa". Other bits are ignored, and a mask with none of the
// three gives "нет".
QString ModulesText(quint8 modules)
{
    QStringList names;
    if (modules & 1)
        names << QStringLiteral("Wi-Fi");
    if (modules & 2)
        names << QStringLiteral("Bluetooth");
    if (modules & 4)
        names << QStringLiteral("LoRa");
    return names.isEmpty() ? QStringLiteral("нет") : names.join(QStringLiteral(", "));
}

} // namespace

// Takes no arguments. Runs the panel session's connect sequence, then prints the panel's identity
// and a tab-separated row for each occupied cell, including whether its meter answered the probe.
int RunIdentify(CliSession &session, const QStringList &args)
{
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("identify"));
    AppCore &core = session.core();
    // New meters are entered in the local store for later archive reading, through the same
    // guarded register as the window's connect. A store that is busy (the desktop program
    // holds it) or damaged does not stop the identification.
    QString storeError;
    // openTables runs only if startUp succeeded, and whichever failed fills storeError.
    // Identification goes on either way.
    if (!core.startUp(&storeError) || !core.openTables(&storeError))
        session.err(storeError + QStringLiteral(" (новые приборы не внесены в хранилище)"));
    PanelSession &panelSession = core.session();
    ConnectSequence &sequence = panelSession.connectSequence();
    // A failed meter-list read is reported as it happens. The sequence's outcome is judged only
    // after it ends.
    QObject::connect(&sequence, &ConnectSequence::listReadFailed,
                     [&] { session.err(QStringLiteral("Ошибка чтения данных")); });
    const OperationResult result = RunOperation(session, sequence);
    // Store errors met during the sequence are reported even when the sequence itself failed or
    // was cancelled.
    if (!panelSession.storeError().isEmpty())
        session.err(panelSession.storeError() + QStringLiteral(" (новые приборы не внесены в хранилище)"));
    if (!result.isDone()) {
        session.err(result.isCancelled() ? QStringLiteral("Отмена чтения") : QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }

    const PanelState &panel = core.panel();
    // When the state is unknown, the panel line is printed empty and the serial number is still
    // shown.
    if (panel.stateKnown) {
        session.out(QStringLiteral("Панель: ") + panel.caption());
        session.out(QStringLiteral("Серийный номер: ") + QString::number(panel.FPanelSerial));
        session.out(QStringLiteral("Версия ПО: ") + panel.firmwareText());
        session.out(QStringLiteral("Модули: ") + ModulesText(panel.FModules));
    } else {
        session.out(QStringLiteral("Панель: "));
        session.out(QStringLiteral("Серийный номер: ") + QString::number(panel.FPanelSerial));
    }
    session.out(QStringLiteral("Ячейка\tНомер\tМодель\tСистема\tСвязь"));
    for (const TMeterEntry &e : core.meters().entries()) {
        if (e.Serial == 0)
            continue;
        // probeResults is indexed by cell number. A cell with no result prints "нет", the same as
        // one that did not answer.
        const auto answered = sequence.probeResults().at(e.Cell);
        session.out(QStringList{QString::number(e.Cell), SerialText(e.Serial), MeterLabel(e.Model, e.Modification),
                                SystemName(e.System),
                                answered.value_or(false) ? QStringLiteral("есть") : QStringLiteral("нет")}
                        .join(u'\t'));
    }
    return kExitOk;
}

// Reads the meter list and prints it under the grid's headers. Rows decoded before a failure are
// still printed, and the failure then sets the exit code.
int RunMeters(CliSession &session, const QStringList &args)
{
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("meters"));
    AppCore &core = session.core();
    MeterListOps ops(core.link(), core.meters());
    QObject::connect(&ops, &MeterListOps::statusText, [&](const QString &t) { session.status(t); });
    // As the grid: the rows of the cells read, even when a later block failed.
    int rows = 0;
    // rows keeps the last count reported, so a read that stops after 12 decoded cells prints 12
    // rows.
    QObject::connect(&ops, &MeterListOps::cellDecoded, [&](int cellsSoFar) { rows = cellsSoFar; });
    const bool ok = ops.readList();
    MeterListModel model(core.meters());
    session.out(MeterListModel::Headers().join(u'\t'));
    for (int row = 0; row < rows; ++row) {
        QStringList cells;
        for (int column = 0; column < MeterListModel::ColumnCount; ++column)
            cells << model.cellText(row, column);
        session.out(cells.join(u'\t'));
    }
    if (!ok) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }
    return kExitOk;
}

// Expects a cell, a serial and a system, where the system may be given by number or by name. The
// list is read before writing, and the write's result chooses the status text and the exit code.
int RunSetCell(CliSession &session, const QStringList &args)
{
    if (args.size() != 3)
        return UsageError(session, QStringLiteral("set-cell"));
    qint64 cell = 0;
    qint64 system = -1;
    const std::optional<quint32> serial = ParseSerialText(args.at(1));
    if (!ParseInt(args.at(0), 0, kMeterCells - 1, &cell) || !serial)
        return UsageError(session, QStringLiteral("set-cell"));
    // A third argument that is not an in-range number is compared with system names, trimmed and
    // ignoring case. Index 0 is never matched by name, and when names repeat the highest index
    // wins. If no name matches, system stays -1 and this is a usage error.
    if (!ParseInt(args.at(2), 0, SystemCount() - 1, &system)) {
        for (int i = 0; i < SystemCount(); ++i)
            if (SystemName(i).trimmed().compare(args.at(2).trimmed(), Qt::CaseInsensitive) == 0 && i > 0)
                system = i;
        if (system < 0)
            return UsageError(session, QStringLiteral("set-cell"));
    }

    AppCore &core = session.core();
    MeterListOps ops(core.link(), core.meters());
    QObject::connect(&ops, &MeterListOps::statusText, [&](const QString &t) { session.status(t); });
    // The rule compares with the panel's current cell, so the list is read first.
    if (!ops.readList()) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }
    // Unchanged and Written both succeed and differ only in the status text. Failed falls through
    // to the write error below.
    switch (ops.writeCell(int(cell), *serial, quint8(system))) {
    case MeterListOps::WriteResult::Unchanged:
        session.status(QStringLiteral("Без изменений"));
        return kExitOk;
    case MeterListOps::WriteResult::Written:
        session.status(QStringLiteral("Запись выполнена"));
        return kExitOk;
    case MeterListOps::WriteResult::Failed:
        break;
    }
    session.err(QStringLiteral("Ошибка записи"));
    return kExitFailed;
}

} // namespace zef::cli
