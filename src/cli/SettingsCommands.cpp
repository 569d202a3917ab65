// settings, set-settings, panel-command, lora-ids: the panel's settings and service commands.
#include "app/AppConfig.h"
#include "base/IniDocument.h"
#include "app/QuitOnSignal.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "panel/PanelCommandOperation.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"
#include "panel/SettingsReadOperation.h"
#include "panel/SettingsWriteOperation.h"

#include <QHash>

namespace zef::cli {

namespace {

// Every occurrence of this option is removed from a command's arguments wherever it appears, and
// its presence turns masking of secret values off.
const QString kShowSecrets = QStringLiteral("--show-secrets");

// Runs an operation with its status texts on standard error and Ctrl-C cancelling it.
OperationResult Run(CliSession &session, Operation &operation)
{
    // The quit handler refers to the operation directly, so it is replaced by a no-op as soon as
    // exec returns. The status connection lasts as long as the operation object.
    QObject::connect(&operation, &Operation::statusText, [&session](const QString &t) { session.status(t); });
    QuitOnSignal([&operation] { operation.cancel(); });
    const OperationResult result = operation.exec();
    QuitOnSignal([] {});
    return result;
}

// Reads the information area, the settings block and the LoRa information; false (with the
// failure printed) when the information or the block could not be read.
bool ReadSettings(CliSession &session, PanelSettings &settings)
{
    SettingsReadOperation read(session.link(), session.core().panel(), settings);
    const OperationResult result = Run(session, read);
    if (result.isDone())
        return true;
    // A cancel prints a fixed text; any other failure prints the operation's own message.
    session.err(result.isCancelled() ? QStringLiteral("Отмена чтения") : result.message);
    return false;
}

void Print(CliSession &session, const char *name, const QString &value)
{
    session.out(QLatin1String(name) + u'=' + value);
}

// Converts the panel's stored value to the form the user types. Secret fields are masked unless
// showSecrets is set.
QString PrintedValue(const PanelSettings &settings, Setting setting, bool showSecrets)
{
    const QString value = UserValueOf(setting, settings.panelValue(setting));
    return FieldOf(setting).secret && !showSecrets ? Hidden(value) : value;
}

void PrintNetwork(CliSession &session, const PanelSettings &settings, bool v113)
{
    // A zero status byte prints nothing here, not even the flash line. The two network lines are
    // added only when v113 is set.
    if (!settings.statusByte())
        return;
    Print(session, "flash", settings.flashFault() ? QStringLiteral("НЕ ИСПРАВНА") : QStringLiteral("В НОРМЕ"));
    if (v113) {
        Print(session, "network_wifi_bt", NetworkStateText(settings.wifiBtState()));
        Print(session, "network_lorawan", NetworkStateText(settings.loraState()));
    }
}

// The panel's Modbus address in zef.ini follows the panel; the rest of the file stays as it is
// (the link options given on the command line are not saved).
bool SaveModbusAddress(CliSession &session, quint8 address)
{
    const QString path = session.core().iniPath();
    IniDocument ini;
    ini.load(path);
    ini.setInt(ini::kConnected, QStringLiteral("AddrModbus"), address);
    QString error;
    if (ini.save(path, &error))
        return true;
    // A failed save is reported with the address and the reason and makes the command fail, even
    // though the panel has already taken the new address.
    session.err(QStringLiteral("Новый адрес Modbus %1 не удалось сохранить в zef.ini: %2").arg(address).arg(error));
    return false;
}

// Names `settings` prints that are the panel's to say, not the user's to set.
bool IsReadOnlyName(const QString &name)
{
    // These names appear in the settings output but have no SettingByName entry. Because of this
    // list, set-settings calls them read-only rather than unknown.
    static const QStringList fixed = {QStringLiteral("serial"),          QStringLiteral("device_type"),
                                      QStringLiteral("firmware"),        QStringLiteral("flash"),
                                      QStringLiteral("network_wifi_bt"), QStringLiteral("network_lorawan"),
                                      QStringLiteral("lora_rssi"),       QStringLiteral("lora_model"),
                                      QStringLiteral("lora_version")};
    if (fixed.contains(name))
        return true;
    // The LoRa identifier names count as read-only too.
    for (const LoraIdentifierField &field : LoraIdentifierFields())
        if (name == QLatin1String(field.name))
            return true;
    return false;
}

bool TakeShowSecrets(QStringList &args)
{
    return args.removeAll(kShowSecrets) > 0;
}

} // namespace

// Reads the settings and prints name=value lines in this order: identity, then flash and network
// state, then each setting the panel's firmware has. LoRa identifiers follow when the block is
// long enough, and LoRa radio details when a signal reading came back.
int RunSettings(CliSession &session, const QStringList &arguments)
{
    QStringList args = arguments;
    const bool showSecrets = TakeShowSecrets(args);
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("settings"));
    PanelSettings settings;
    if (!ReadSettings(session, settings))
        return kExitFailed;

    const PanelState &panel = session.core().panel();
    Print(session, "serial", QString::number(BlockSerial(settings.block())));
    Print(session, "device_type", panel.caption());
    Print(session, "firmware", panel.firmwareText());
    PrintNetwork(session, settings, panel.FFirmwareV113);
    for (const SettingField &field : SettingFields())
        if (settings.isAvailable(field.setting))
            Print(session, field.name, PrintedValue(settings, field.setting, showSecrets));
    // A block shorter than kLongSettingsLength holds no LoRa identifiers, so none are printed.
    if (settings.block().size() >= kLongSettingsLength) {
        for (const LoraIdentifierField &field : LoraIdentifierFields()) {
            const QString value = settings.loraIdentifier(field.id);
            Print(session, field.name, field.secret && !showSecrets ? Hidden(value) : value);
        }
    }
    if (settings.loraSignal()) {
        Print(session, "lora_rssi", QString::number(*settings.loraSignal()));
        Print(session, "lora_model", settings.loraModel());
        Print(session, "lora_version", settings.loraVersion());
    }
    return kExitOk;
}

// Parses name=value pairs and checks them all, then reads the panel's settings, applies the
// entries, writes them, and reads back to compare. Any bad argument, failed read or write, unsaved
// address, or value the panel did not keep fails the command.
int RunSetSettings(CliSession &session, const QStringList &args)
{
    if (args.isEmpty())
        return UsageError(session, QStringLiteral("set-settings"));
    // Everything the command line asks for is checked before the panel is asked anything.
    QList<std::pair<Setting, QString>> wanted;
    for (const QString &arg : args) {
        // With no "=", indexOf gives -1 and left(-1) is the whole argument, so the read-only check
        // still sees the name. A lookup happens only when eq > 0, so "=5" and "port" both reach
        // the errors below.
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = arg.left(eq).trimmed();
        const auto setting = eq > 0 ? SettingByName(name) : std::nullopt;
        if (!setting && IsReadOnlyName(name)) {
            session.err(QStringLiteral("zefctl: %1: только для чтения, в панель не записывается").arg(name));
            return UsageError(session, QStringLiteral("set-settings"));
        }
        if (!setting) {
            session.err(QStringLiteral("zefctl: %1: нет настройки с таким именем (их перечисляет zefctl --help)").arg(arg));
            return UsageError(session, QStringLiteral("set-settings"));
        }
        // A setting named twice is rejected even when both values are the same.
        for (const auto &w : wanted) {
            if (w.first == *setting) {
                session.err(QStringLiteral("zefctl: %1 указана дважды").arg(name));
                return UsageError(session, QStringLiteral("set-settings"));
            }
        }
        // A value that cannot become an entry gets a message listing the field's allowed items.
        // One that converts but breaks the setting's rule gets CheckSetting's message.
        const auto entry = EntryFromUserValue(*setting, arg.mid(eq + 1));
        const QString why = entry ? CheckSetting(*setting, *entry)
                                  : QStringLiteral("Поле «%1»: одно из значений %2")
                                        .arg(FieldOf(*setting).label, FieldOf(*setting).items.join(QStringLiteral(", ")));
        if (!why.isEmpty()) {
            session.err(why);
            return UsageError(session, QStringLiteral("set-settings"));
        }
        wanted.append({*setting, *entry});
    }

    PanelSettings settings;
    if (!ReadSettings(session, settings))
        return kExitFailed;
    // Availability depends on the panel's firmware, known only after the read, so this check
    // follows the argument checks.
    for (const auto &[setting, entry] : wanted) {
        if (!settings.isAvailable(setting)) {
            session.err(QStringLiteral("Поле «%1»: у панели с прошивкой %2 такой настройки нет")
                            .arg(FieldOf(setting).label, session.core().panel().firmwareText()));
            return kExitFailed;
        }
        settings.setEntry(setting, entry);
    }
    // When setting the entries leaves no marks, nothing is written and the command succeeds.
    if (!settings.hasMarks()) {
        session.status(QStringLiteral("Без изменений"));
        return kExitOk;
    }

    SettingsWriteOperation write(session.link(), session.core().panel(), settings);
    const OperationResult result = Run(session, write);
    bool ok = result.isDone();
    // The moved address is reported and saved before the result is checked, so it is saved even
    // when the write failed. ok drops if the save fails.
    if (const auto moved = write.addressMoved()) {
        session.status(QStringLiteral("Связь с прибором переведена на адрес Modbus %1").arg(*moved));
        ok = SaveModbusAddress(session, *moved) && ok;
    }
    if (!result.isDone()) {
        session.err(result.isCancelled() ? QStringLiteral("Запись отменена") : result.message);
        return kExitFailed;
    }

    // What the panel holds now, read once more and compared with what was asked for.
    PanelSettings check;
    if (!ReadSettings(session, check))
        return kExitFailed;
    // Each requested setting is printed as the panel now holds it, with secrets always masked. A
    // mismatch is reported, and the remaining settings are still printed.
    for (const auto &[setting, entry] : wanted) {
        const bool same = SameAsPanel(setting, entry, check.block());
        Print(session, FieldOf(setting).name, PrintedValue(check, setting, false));
        if (!same) {
            session.err(QStringLiteral("Поле «%1»: прибор хранит %2").arg(FieldOf(setting).label,
                                                                          PrintedValue(check, setting, false)));
            ok = false;
        }
    }
    return ok ? kExitOk : kExitFailed;
}

int RunPanelCommand(CliSession &session, const QStringList &args)
{
    // Maps the command-line words to panel commands. Any other word, or any other argument count,
    // is a usage error.
    static const QHash<QString, PanelCommand> commands = {
        {QStringLiteral("reboot"), PanelCommand::Reboot},
        {QStringLiteral("clear-bluetooth"), PanelCommand::ClearBluetooth},
        {QStringLiteral("restart-lora"), PanelCommand::RestartLora},
        {QStringLiteral("refresh-network"), PanelCommand::RefreshNetwork},
    };
    if (args.size() != 1 || !commands.contains(args.first()))
        return UsageError(session, QStringLiteral("panel-command"));
    // settings starts empty and is handed to the command operation. Only refresh-network prints
    // from it, showing a missing signal reading as 0.
    PanelSettings settings;
    PanelCommandOperation command(session.link(), settings, commands.value(args.first()));
    const OperationResult result = Run(session, command);
    if (!result.isDone()) {
        session.err(result.isCancelled() ? QStringLiteral("Отменено") : result.message);
        return kExitFailed;
    }
    if (command.command() == PanelCommand::RefreshNetwork) {
        Print(session, "network_lorawan", NetworkStateText(settings.loraState()));
        Print(session, "lora_rssi", QString::number(settings.loraSignal().value_or(0)));
    }
    return kExitOk;
}

int RunLoraIds(CliSession &session, const QStringList &arguments)
{
    QStringList args = arguments;
    const bool showSecrets = TakeShowSecrets(args);
    if (!args.isEmpty())
        return UsageError(session, QStringLiteral("lora-ids"));
    PanelSettings settings;
    if (!ReadSettings(session, settings))
        return kExitFailed;
    // Masking is decided by loraIdentifiersText, which is given true unless secrets were asked
    // for.
    session.out(settings.loraIdentifiersText(!showSecrets));
    return kExitOk;
}

} // namespace zef::cli
