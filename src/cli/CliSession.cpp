/*
 * Runs one zefctl invocation. AddOptions declares the options every command shares. init creates
 * the application core on the home folder, loads its zef.ini, lays the given options over the
 * loaded link settings and connects the link's signals to standard error. Data lines leave through
 * out() on standard output; status texts, the exchange log and failures leave through status() and
 * err() on standard error, each flushed at once. init must run before core(), link() or
 * sayLateAnswers can do anything, because m_core is only created there.
 */
#include "cli/CliSession.h"

#include "app/ProgramFolder.h"
#include "link/ExchangeLog.h"
#include "meter/MeterProtocol.h"
#include "panel/SecretFilter.h"

#include <QHostAddress>
#include <QTime>

#include <memory>

#include <cstdio>

namespace zef::cli {

namespace {

// init passes this option's value to ProgramFolder whether or not it was given.
const QCommandLineOption kHome(QStringLiteral("home"),
                               QStringLiteral("Папка программы (zef.ini, data/); у установленной программы по "
                                              "умолчанию ~/.local/share/zef-master."),
                               QStringLiteral("ПАПКА"));
const QCommandLineOption kLinkType(QStringLiteral("link"), QStringLiteral("Связь: serial, tcp, broker или bluetooth."),
                                   QStringLiteral("ВИД"));
const QCommandLineOption kPort(QStringLiteral("port"), QStringLiteral("Имя или путь COM-порта."),
                               QStringLiteral("ПОРТ"));
const QCommandLineOption kBaud(QStringLiteral("baud"), QStringLiteral("Скорость COM-порта."), QStringLiteral("N"));
const QCommandLineOption kHost(QStringLiteral("host"), QStringLiteral("Адрес панели для TCP."), QStringLiteral("АДРЕС"));
const QCommandLineOption kTcpPort(QStringLiteral("tcp-port"), QStringLiteral("TCP-порт панели."),
                                  QStringLiteral("N"));
const QCommandLineOption kBrokerHost(QStringLiteral("broker-host"), QStringLiteral("Адрес брокера."),
                                     QStringLiteral("АДРЕС"));
const QCommandLineOption kBrokerPort(QStringLiteral("broker-port"), QStringLiteral("TCP-порт брокера."),
                                     QStringLiteral("N"));
const QCommandLineOption kPanelId(QStringLiteral("panel-id"), QStringLiteral("Номер панели за брокером."),
                                  QStringLiteral("N"));
const QCommandLineOption kBrokerSpeed(QStringLiteral("broker-speed"),
                                      QStringLiteral("Номер 0..6 скорости RS485 на стороне брокера."),
                                      QStringLiteral("НОМЕР"));
const QCommandLineOption kBluetooth(QStringLiteral("bluetooth"), QStringLiteral("Адрес устройства Bluetooth."),
                                    QStringLiteral("АДРЕС"));
const QCommandLineOption kModbus(QStringLiteral("modbus-addr"), QStringLiteral("Адрес Modbus панели."),
                                 QStringLiteral("N"));
const QCommandLineOption kTries(QStringLiteral("tries"), QStringLiteral("Число попыток обмена (PackPovt)."),
                               QStringLiteral("N"));
const QCommandLineOption kTimeout(QStringLiteral("timeout"), QStringLiteral("Время ожидания ответа на попытку, мс (PackTimer)."),
                                  QStringLiteral("МС"));
const QCommandLineOption kWaitByte(QStringLiteral("wait-byte"),
                                   QStringLiteral("Пауза, завершающая ответ, мс (PackWaitByte)."),
                                   QStringLiteral("МС"));
// A plain flag with no value; when it is set, init clears earlyAnswer and leaves every other link
// setting alone.
const QCommandLineOption kSilenceOnly(QStringLiteral("silence-only"),
                                      QStringLiteral("Ответ завершается только паузой --wait-byte, даже если по его "
                                                     "длине он уже полный (EarlyAnswer=0 в zef.ini)."));
// A plain flag; only when it is set does init connect the frame handlers that print the exchange
// log.
const QCommandLineOption kLog(QStringLiteral("log"), QStringLiteral("Выводить протокол обмена в поток ошибок (ключи панели как **)."));
const QCommandLineOption kQuiet(QStringLiteral("quiet"), QStringLiteral("Не выводить сообщения о ходе работы."));

// Every line is flushed right after it is written, so lines on standard output and standard error
// appear in the order they were written, even when the streams are piped.
void Print(FILE *stream, const QString &line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

// Leading and trailing spaces are dropped before the decimal parse. *value is written only on
// success: with the range 1..100, "150" returns false and leaves the caller's value untouched.
bool ParseInt(const QString &text, qint64 min, qint64 max, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Every option is registered here, including those only some commands use; WriteHomeConfig builds
// its own parser through this same list.
void CliSession::AddOptions(QCommandLineParser &parser)
{
    for (const QCommandLineOption &o : {kHome, kLinkType, kPort, kBaud, kHost, kTcpPort, kBrokerHost, kBrokerPort,
                                        kPanelId, kBrokerSpeed, kBluetooth, kModbus, kTries, kTimeout, kWaitByte,
                                        kSilenceOnly, kLog, kQuiet})
        parser.addOption(o);
}

// The config is loaded before the settings are read, so each option that is given overrides the
// zef.ini value and each one that is absent keeps it.
bool CliSession::init(const QCommandLineParser &parser, QString *error)
{
    m_core = std::make_unique<AppCore>(ProgramFolder(parser.value(kHome)));
    m_core->loadConfig();
    LinkSettings s = m_core->link().settings();

    // The ranges are the link's own, as the connection settings and zef.ini use them.
    auto number = [&](const QCommandLineOption &option, const IntSettingRule &rule, auto apply) {
        // An option that is absent counts as success, so the chain below goes on to the next one.
        if (!parser.isSet(option))
            return true;
        qint64 v = 0;
        // A value outside the rule's range fails with a message built from the option's first name
        // and the rule's bounds. The apply callback is then never called.
        if (!ParseInt(parser.value(option), rule.min, rule.max, &v)) {
            *error = QStringLiteral("--%1: нужно число от %2 до %3")
                         .arg(option.names().first())
                         .arg(rule.min)
                         .arg(rule.max);
            return false;
        }
        apply(v);
        return true;
    };

    if (parser.isSet(kLinkType)) {
        static const QStringList types = {QStringLiteral("serial"), QStringLiteral("tcp"), QStringLiteral("broker"),
                                          QStringLiteral("bluetooth")};
        // The list is searched in lowercase, so "TCP" is accepted. The cast below relies on
        // LinkType listing its values in this same order: serial, tcp, broker, bluetooth.
        const qsizetype type = types.indexOf(parser.value(kLinkType).toLower());
        if (type < 0) {
            *error = QStringLiteral("--link: одно из serial, tcp, broker, bluetooth");
            return false;
        }
        s.linkType = static_cast<LinkType>(type);
    }
    if (parser.isSet(kPort))
        s.serialPort = parser.value(kPort);
    if (parser.isSet(kBaud)) {
        // The rate must match one of the SpeedList texts exactly, and it is stored as that text.
        if (!SpeedList().contains(parser.value(kBaud))) {
            *error = QStringLiteral("--baud: одно из ") + SpeedList().join(QStringLiteral(", "));
            return false;
        }
        s.baudRate = parser.value(kBaud);
    }
    if (parser.isSet(kHost))
        s.tcpAddress = parser.value(kHost);
    if (parser.isSet(kBrokerHost))
        s.broker.Address = parser.value(kBrokerHost);
    if (parser.isSet(kBluetooth)) {
        s.bluetoothAddress = parser.value(kBluetooth);
        // No device name can be given on the command line, so the address stands in as the name.
        s.bluetoothName = s.bluetoothAddress;
    }
    // The && chain stops at the first bad option and keeps that option's message. Because s is a
    // local copy, any failure leaves the link's settings exactly as zef.ini gave them.
    const bool ok = number(kTcpPort, LinkRules::TcpPort, [&](qint64 v) { s.tcpPort = int(v); })
        && number(kBrokerPort, LinkRules::BrokerPort, [&](qint64 v) { s.broker.TcpPort = qint32(v); })
        && number(kPanelId, LinkRules::BrokerPanelId, [&](qint64 v) { s.broker.PanelId = qint32(v); })
        && number(kBrokerSpeed, LinkRules::BrokerSpeed, [&](qint64 v) { s.broker.SpeedIndex = quint8(v); })
        && number(kModbus, LinkRules::AddrModbus, [&](qint64 v) { s.addrModbus = quint8(v); })
        && number(kTries, LinkRules::PackPovt, [&](qint64 v) { s.packPovt = int(v); })
        && number(kTimeout, LinkRules::PackTimer, [&](qint64 v) { s.packTimer = int(v); })
        && number(kWaitByte, LinkRules::PackWaitByte, [&](qint64 v) { s.packWaitByte = int(v); });
    if (!ok)
        return false;
    if (parser.isSet(kSilenceOnly))
        s.earlyAnswer = false;
    // One command, one exchange session: the link is closed when the run ends, not by a timer.
    s.keepOpen = true;
    // The settings are handed to the link only after every option has passed its check.
    m_core->link().setSettings(s);

    m_quiet = parser.isSet(kQuiet);
    // Problems are routed through status() as well, so --quiet hides them along with ordinary
    // status texts.
    QObject::connect(&m_core->link(), &PanelLink::linkStatus, [this](const QString &text) { status(text); });
    QObject::connect(&m_core->link(), &PanelLink::linkProblem, [this](const QString &text) { status(text); });
    if (parser.isSet(kLog)) {
        // The keys of the settings block are printed as "**" (only the exchange log window
        // of the desktop program shows frames as they are). A meter frame and its answer are
        // followed by a line naming them.
        auto secrets = std::make_shared<SecretFilter>();
        // Both objects are shared by the handlers through shared_ptr, which keeps them alive as
        // long as the connections. The flag records whether the last frame sent was a meter frame;
        // only then is the next answer described as one.
        auto meterSent = std::make_shared<bool>(false);
        QObject::connect(&m_core->link(), &PanelLink::frameSent, [this, secrets, meterSent](const QByteArray &frame) {
            err(SafeLogLine(QTime::currentTime(), frame, LogDirection::Sent, secrets->request(frame)));
            const QString name = DescribeMeterFrame(frame, false);
            *meterSent = !name.isEmpty();
            if (*meterSent)
                err(QStringLiteral("             ") + name);
        });
        QObject::connect(&m_core->link(), &PanelLink::answerReceived,
                         [this, secrets, meterSent](const QByteArray &answer) {
            err(SafeLogLine(QTime::currentTime(), answer, LogDirection::Received, secrets->answer(answer)));
            const QString name = *meterSent ? DescribeMeterFrame(answer, true) : QString();
            if (!name.isEmpty())
                err(QStringLiteral("             ") + name);
        });
        // Bytes the link dropped are logged through the same filter, in the Dropped direction.
        QObject::connect(&m_core->link(), &PanelLink::noiseReceived, [this, secrets](const QByteArray &bytes) {
            err(SafeLogLine(QTime::currentTime(), bytes, LogDirection::Dropped, secrets->noise(bytes)));
        });
    }
    return true;
}

void CliSession::out(const QString &line) const
{
    Print(stdout, line);
}

void CliSession::err(const QString &line) const
{
    // The flag is mutable so that this const method can record that a printed line already carried
    // the late-answer text. sayLateAnswers then does not repeat it.
    if (m_core && !m_core->link().lateAnswerHint(0).isEmpty() && line.contains(m_core->link().lateAnswerHint(0)))
        m_lateAnswersSaid = true;
    Print(stderr, line);
}

void CliSession::sayLateAnswers()
{
    // Nothing is said before init has created the core, nor a second time once the text was
    // printed.
    if (!m_core || m_lateAnswersSaid)
        return;
    const QString hint = m_core->link().lateAnswerHint(0);
    if (!hint.isEmpty())
        err(hint);
}

void CliSession::status(const QString &line) const
{
    // Empty texts are skipped as well as everything under --quiet.
    if (!m_quiet && !line.isEmpty())
        Print(stderr, line);
}

} // namespace zef::cli
