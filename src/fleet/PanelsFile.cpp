/*
 * Turns the text of a panels file into a list of FleetPanel entries, each carrying the zefctl link
 * options for one panel. ParsePanelsFile strips '#' comments, splits each line on whitespace and
 * passes the words of every non-blank line to ParseLine. ParseLine checks the name, the link kind
 * and each number against the LinkRules ranges, and builds linkArgs in a fixed order. Parsing
 * stops at the first bad or duplicate line, and the error is prefixed with that line's number. A
 * file with no panels is an error, and the output list is written only when the whole file passes.
 */
#include "fleet/PanelsFile.h"

#include "link/LinkSettingRules.h"
#include "link/LinkSettings.h"

#include <QRegularExpression>
#include <QSet>

namespace zef {

namespace {

// Returns false when the text is not an integer or lies outside [rule.min, rule.max]; `*value` is
// written only on success.
bool InRange(const QString &text, const IntSettingRule &rule, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < rule.min || v > rule.max)
        return false;
    *value = v;
    return true;
}

QString RangeText(const IntSettingRule &rule)
{
    return QStringLiteral("от %1 до %2").arg(rule.min).arg(rule.max);
}

// "HOST:PORT" (the port after the last ':'); empty text when it is fine.
QString SplitHostPort(const QString &text, QString *host, QString *port)
{
    // The last ':' is used so that an IPv6 host such as "[::1]:502" splits before "502". A colon
    // of -1 (none) or 0 (empty host) is rejected.
    const qsizetype colon = text.lastIndexOf(u':');
    qint64 v = 0;
    if (colon <= 0 || !InRange(text.mid(colon + 1), LinkRules::TcpPort, &v))
        return QStringLiteral("%1: нужно АДРЕС:ПОРТ, порт %2").arg(text, RangeText(LinkRules::TcpPort));
    *host = text.left(colon);
    // With "[::1]:502", the host "[::1]" loses its brackets and becomes "::1".
    if (host->startsWith(u'[') && host->endsWith(u']'))
        *host = host->mid(1, host->size() - 2);
    *port = QString::number(v);
    return {};
}

// The panel of one line's words; empty text when it is fine.
QString ParseLine(const QStringList &w, FleetPanel *panel)
{
    const QString &name = w[0];
    // The name becomes a folder, so ".", "..", path separators and a leading '-' are refused.
    if (name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/') || name.contains(u'\\')
        || name.startsWith(u'-'))
        return QStringLiteral("имя %1 не годится для папки").arg(name);
    panel->name = name;
    if (w.size() < 2)
        return QStringLiteral("не указана связь (tcp, broker или serial)");
    // The link kind is matched case-insensitively ("TCP" works), but error messages quote the word
    // as written.
    const QString way = w[1].toLower();
    QStringList &a = panel->linkArgs;
    // Index of the optional Modbus address word, which each link kind sets after its own fixed
    // words.
    qsizetype modbusAt = 0;
    QString host, port;
    if (way == QStringLiteral("tcp")) {
        // For tcp, three words are required and a fourth, the Modbus address, is optional.
        if (w.size() < 3 || w.size() > 4)
            return QStringLiteral("нужно ИМЯ tcp АДРЕС:ПОРТ [адрес Modbus]");
        if (QString e = SplitHostPort(w[2], &host, &port); !e.isEmpty())
            return e;
        a << QStringLiteral("--link") << QStringLiteral("tcp") << QStringLiteral("--host") << host
          << QStringLiteral("--tcp-port") << port;
        modbusAt = 3;
    } else if (way == QStringLiteral("broker")) {
        if (w.size() < 4 || w.size() > 5)
            return QStringLiteral("нужно ИМЯ broker АДРЕС:ПОРТ НОМЕР [адрес Modbus]");
        if (QString e = SplitHostPort(w[2], &host, &port); !e.isEmpty())
            return e;
        qint64 id = 0;
        if (!InRange(w[3], LinkRules::BrokerPanelId, &id))
            return QStringLiteral("номер панели %1: нужно число %2").arg(w[3], RangeText(LinkRules::BrokerPanelId));
        a << QStringLiteral("--link") << QStringLiteral("broker") << QStringLiteral("--broker-host") << host
          << QStringLiteral("--broker-port") << port << QStringLiteral("--panel-id") << QString::number(id);
        modbusAt = 4;
    } else if (way == QStringLiteral("serial")) {
        if (w.size() < 4 || w.size() > 5)
            return QStringLiteral("нужно ИМЯ serial ПОРТ СКОРОСТЬ [адрес Modbus]");
        // The speed must match an entry of SpeedList() exactly as text. The serial port word is
        // passed on without any check.
        if (!SpeedList().contains(w[3]))
            return QStringLiteral("скорость %1: одна из %2").arg(w[3], SpeedList().join(QStringLiteral(", ")));
        a << QStringLiteral("--link") << QStringLiteral("serial") << QStringLiteral("--port") << w[2]
          << QStringLiteral("--baud") << w[3];
        modbusAt = 4;
    } else {
        return QStringLiteral("связь %1 неизвестна: tcp, broker или serial").arg(w[1]);
    }
    // For "p1 tcp h:502 7", modbusAt is 3 and w[3] = "7" is range-checked before "--modbus-addr 7"
    // is appended.
    if (w.size() > modbusAt) {
        qint64 addr = 0;
        if (!InRange(w[modbusAt], LinkRules::AddrModbus, &addr))
            return QStringLiteral("адрес Modbus %1: нужно число %2").arg(w[modbusAt], RangeText(LinkRules::AddrModbus));
        a << QStringLiteral("--modbus-addr") << QString::number(addr);
    }
    return {};
}

} // namespace

bool ParsePanelsFile(const QString &text, QList<FleetPanel> *panels, QString *error)
{
    // A single static pattern is shared by all calls. It matches runs of whitespace, including the
    // '\r' left by CRLF line ends.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<FleetPanel> found;
    QSet<QString> names;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A '#' anywhere cuts the rest of the line, so no name, address or port can contain '#'.
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        FleetPanel panel;
        // Line numbers count from 1 and include blank and comment lines, so they match what an
        // editor shows.
        panel.line = int(i + 1);
        QString problem = ParseLine(words, &panel);
        // Duplicates are checked only after the line parses, so a line's own error wins. Names are
        // compared case-sensitively.
        if (problem.isEmpty() && names.contains(panel.name))
            problem = QStringLiteral("панель %1 уже названа выше").arg(panel.name);
        if (!problem.isEmpty()) {
            *error = QStringLiteral("строка %1: %2").arg(i + 1).arg(problem);
            return false;
        }
        names.insert(panel.name);
        found.append(panel);
    }
    if (found.isEmpty()) {
        *error = QStringLiteral("в файле нет ни одной панели");
        return false;
    }
    *panels = found;
    return true;
}

} // namespace zef
