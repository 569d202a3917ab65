/*
 * Turns a JSON scenario into a Scenario. ParseScenario reads the top object; ReadPanel and
 * ReadSettings fill the panel; ReadMeter, ReadMeterDevice and ReadArchive fill each meter.
 * Anything the file leaves out comes from forks of one seeded Random, each fork with its own salt,
 * so values taken from the seed repeat for the same seed. Every JSON object is read through an
 * ObjectReader that checks types and ranges, records each key it was asked about, and in finish()
 * reports keys nobody asked for. All readers share one Errors that keeps only the first failure
 * with its JSON path.
 */
#include "sim/Scenario.h"

#include <QMap>

#include "sim/Random.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace zef::sim {

namespace {

// Each table is indexed by kind - 1, with kinds counted from 1. The Archive* functions at the end
// of the file read them only after checking the kind with ValidKind.
constexpr int kFirstBlock[kArchiveKinds] = {0, 36, 49, 52, 55};
constexpr int kRecordSize[kArchiveKinds] = {64, 64, 64, 64, 8};
constexpr int kBlocks[kArchiveKinds] = {36, 13, 3, 3, 9};
constexpr int kDefaultCapacity[kArchiveKinds] = {1464, 366, 48, 10, 500};
const char *const kKindKey[kArchiveKinds] = {"hourly", "daily", "monthly", "yearly", "events"};

// Kind 0 and anything above kArchiveKinds are rejected, so the accessors return 0 or an empty key
// for them.
bool ValidKind(int kind) { return kind >= 1 && kind <= kArchiveKinds; }

// Collects the first error with the JSON path where it happened.
struct Errors {
    QString first;
    // Only the first failure is stored and later calls are ignored. The reported message is
    // therefore the earliest problem in reading order.
    void fail(const QString &path, const QString &what)
    {
        if (first.isEmpty())
            first = path + QStringLiteral(": ") + what;
    }
    bool ok() const { return first.isEmpty(); }
};

// One JSON object being read: remembers which keys were asked for, so that a misspelt key
// is reported instead of silently taking a default.
class ObjectReader {
public:
    // The object is held by reference, so it must outlive the reader. Callers therefore keep the
    // QJsonObject in a local variable first.
    ObjectReader(const QJsonObject &object, QString path, Errors &errors)
        : m_object(object), m_path(std::move(path)), m_errors(errors)
    {
    }

    // Merely asking whether a key exists marks it as known, so finish() will not report it even if
    // its value is never read.
    bool has(const QString &key)
    {
        m_known.insert(key);
        return m_object.contains(key);
    }
    QJsonValue value(const QString &key)
    {
        m_known.insert(key);
        return m_object.value(key);
    }
    QString path(const QString &key) const { return m_path + u'.' + key; }
    Errors &errors() { return m_errors; }

    // This has to run after every key has been read. Any key read later would already have been
    // reported as unknown. The key "comment" is always allowed.
    void finish()
    {
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            if (it.key() != QLatin1String("comment") && !m_known.contains(it.key()))
                m_errors.fail(path(it.key()), QStringLiteral("unknown key"));
        }
    }

    // Integer from a JSON number or a text ("0x1F" hexadecimal, else decimal).
    template <typename T>
    void integer(const QString &key, qint64 low, qint64 high, T &out)
    {
        // An absent key leaves out unchanged, so whatever default the caller preset stands. A
        // failed or out-of-range value also leaves out unchanged and records an error.
        if (!has(key))
            return;
        qint64 v = 0;
        if (!ToInteger(value(key), v)) {
            m_errors.fail(path(key), QStringLiteral("not an integer"));
            return;
        }
        if (v < low || v > high) {
            m_errors.fail(path(key), QStringLiteral("out of range %1..%2").arg(low).arg(high));
            return;
        }
        out = static_cast<T>(v);
    }

    // Only JSON true and false are accepted. The number 1 or the text "true" are errors.
    void boolean(const QString &key, bool &out)
    {
        if (!has(key))
            return;
        const QJsonValue v = value(key);
        if (!v.isBool()) {
            m_errors.fail(path(key), QStringLiteral("not true or false"));
            return;
        }
        out = v.toBool();
    }

    // Text of printable ASCII, at most maxBytes long.
    void text(const QString &key, int maxBytes, QByteArray &out)
    {
        if (!has(key))
            return;
        const QJsonValue v = value(key);
        if (!v.isString()) {
            m_errors.fail(path(key), QStringLiteral("not a text"));
            return;
        }
        const QString s = v.toString();
        // Characters are checked before the length. With only ASCII allowed, the character count
        // equals the byte count that toLatin1 produces.
        for (QChar c : s) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
                m_errors.fail(path(key), QStringLiteral("only printable ASCII characters are allowed"));
                return;
            }
        }
        if (s.size() > maxBytes) {
            m_errors.fail(path(key), QStringLiteral("longer than %1 characters").arg(maxBytes));
            return;
        }
        out = s.toLatin1();
    }

    // Bytes given as hexadecimal text of exactly `size` bytes.
    void hexBytes(const QString &key, int size, QByteArray &out)
    {
        // QByteArray::fromHex skips characters it cannot read, so the digits and both lengths are
        // checked separately. A non-string gives empty text and fails. Example: "0A1B" with size 2
        // gives the bytes 0x0A and 0x1B.
        if (!has(key))
            return;
        const QJsonValue v = value(key);
        const QString s = v.toString();
        const QByteArray bytes = QByteArray::fromHex(s.toLatin1());
        bool digits = !s.isEmpty();
        for (QChar c : s)
            digits = digits && ((c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F'));
        if (!v.isString() || !digits || bytes.size() != size || s.size() != size * 2) {
            m_errors.fail(path(key), QStringLiteral("expected %1 hexadecimal digits").arg(size * 2));
            return;
        }
        out = bytes;
    }

    // Four numbers 0..255 in dotted form.
    void address(const QString &key, std::array<quint8, 4> &out)
    {
        if (!has(key))
            return;
        // A non-string value gives empty text and is rejected by the isString check. bytes is only
        // copied to out when all four parts are within 0..255.
        const QStringList parts = value(key).toString().split(u'.');
        std::array<quint8, 4> bytes{};
        bool good = value(key).isString() && parts.size() == 4;
        for (int i = 0; good && i < 4; ++i) {
            bool ok = false;
            const int n = parts[i].toInt(&ok);
            good = ok && n >= 0 && n <= 255;
            bytes[i] = static_cast<quint8>(n);
        }
        if (!good) {
            m_errors.fail(path(key), QStringLiteral("expected an address such as 192.168.0.1"));
            return;
        }
        out = bytes;
    }

    // A JSON number must be whole and at most 9e15 in size, so 3.5 is rejected. Text is trimmed
    // first, so "  0x1f " gives 31 and "42" gives 42. A bare "0x" fails because there are no
    // digits to convert.
    static bool ToInteger(const QJsonValue &v, qint64 &out)
    {
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (std::floor(d) != d || std::fabs(d) > 9.0e15)
                return false;
            out = static_cast<qint64>(d);
            return true;
        }
        if (v.isString()) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                out = s.mid(2).toLongLong(&ok, 16);
            else
                out = s.toLongLong(&ok, 10);
            return ok;
        }
        return false;
    }

private:
    const QJsonObject &m_object;
    QString m_path;
    Errors &m_errors;
    QSet<QString> m_known;
};

// "01.13" (high byte, low byte, each two hex digits, as the tool shows a firmware) or a
// number. Meter software versions are shown low byte first; `lowFirst` selects that order.
bool ParseVersion(const QJsonValue &v, bool lowFirst, quint16 &out)
{
    // A plain number is taken as the 16-bit value itself. Text must have exactly two hex digits on
    // each side of the dot. For "01.13" this gives 0x0113 with lowFirst false and 0x1301 with
    // lowFirst true.
    qint64 n = 0;
    if (v.isDouble()) {
        if (!ObjectReader::ToInteger(v, n) || n < 0 || n > 0xFFFF)
            return false;
        out = static_cast<quint16>(n);
        return true;
    }
    const QStringList parts = v.toString().split(u'.');
    if (!v.isString() || parts.size() != 2 || parts[0].size() != 2 || parts[1].size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    const uint a = parts[0].toUInt(&ok1, 16);
    const uint b = parts[1].toUInt(&ok2, 16);
    if (!ok1 || !ok2)
        return false;
    out = lowFirst ? static_cast<quint16>(a | (b << 8)) : static_cast<quint16>((a << 8) | b);
    return true;
}

// The generator is taken by value, so the caller's generator does not advance. The same fork
// always yields the same bytes.
QByteArray RandomBytes(Random r, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>(r.next() & 0xFF);
    return out;
}

// A key that cannot pass for a real one: consecutive byte values (3A 3B 3C ...) from a start
// the seed picks, so that panels of different seeds still differ.
QByteArray PlaceholderKey(Random r, int size)
{
    // The byte counter wraps through quint8. A start of 0xF8 with 16 bytes gives F8 through FF and
    // then 00 through 07.
    const quint8 start = quint8(r.next() & 0xFF);
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>(quint8(start + i));
    return out;
}

// A fill for an archive the scenario does not describe: empty, partly filled, full, or
// full and wrapped, chosen and sized from the seed.
ArchiveFill SeededFill(Random r, int kind)
{
    ArchiveFill fill;
    fill.capacity = ArchiveDefaultCapacity(kind);
    // Out of ten equal outcomes: 0 is empty (one in ten), 1..4 partly filled (four), 5..6 full
    // from index 0 (two), 7..9 full with a shifted first record (three). For a default capacity of
    // 1464, a partial fill holds 1..1463 records. When count is 0, first is left at ArchiveFill's
    // default.
    const int pattern = int(r.range(0, 9));
    if (pattern == 0) {
        fill.count = 0;
    } else if (pattern <= 4) {
        fill.count = int(r.range(1, fill.capacity - 1));
        fill.first = 0;
    } else if (pattern <= 6) {
        fill.count = fill.capacity;
        fill.first = 0;
    } else {
        fill.count = fill.capacity;
        fill.first = int(r.range(1, fill.capacity - 1));
    }
    return fill;
}

void ReadArchive(ObjectReader &parent, int kind, ArchiveFill &fill)
{
    const QString key = QString::fromLatin1(ArchiveKindKey(kind));
    if (!parent.has(key))
        return;
    const QJsonValue v = parent.value(key);
    Errors &errors = parent.errors();
    const QString path = parent.path(key);
    // Capacity and first are reset before any branch, so a given form never inherits the seeded
    // values for them.
    fill.capacity = ArchiveDefaultCapacity(kind);
    fill.first = 0;
    if (v.isString() && v.toString() == QLatin1String("empty")) {
        fill.count = 0;
        return;
    }
    if (v.isString() && v.toString() == QLatin1String("full")) {
        fill.count = fill.capacity;
        return;
    }
    if (v.isDouble()) {
        qint64 n = -1;
        if (!ObjectReader::ToInteger(v, n) || n < 0 || n > fill.capacity) {
            errors.fail(path, QStringLiteral("record count out of range 0..%1").arg(fill.capacity));
            return;
        }
        fill.count = int(n);
        return;
    }
    if (!v.isObject()) {
        errors.fail(path, QStringLiteral("expected a record count, \"empty\", \"full\" or an object"));
        return;
    }
    const QJsonObject o = v.toObject();
    ObjectReader r(o, path, errors);
    // Capacity is read before count, first and last because their allowed ranges depend on it.
    // When count is absent the archive is full.
    r.integer(QStringLiteral("capacity"), 1, ArchiveMaxCapacity(kind), fill.capacity);
    fill.count = fill.capacity;
    if (r.has(QStringLiteral("count")) && r.value(QStringLiteral("count")).toString() == QLatin1String("full"))
        fill.count = fill.capacity;
    else
        r.integer(QStringLiteral("count"), 0, fill.capacity, fill.count);
    r.integer(QStringLiteral("first"), 0, fill.capacity - 1, fill.first);
    if (r.has(QStringLiteral("last"))) {
        // The newest record's index instead of the oldest one's.
        int last = 0;
        if (r.has(QStringLiteral("first")))
            errors.fail(r.path(QStringLiteral("last")), QStringLiteral("give \"first\" or \"last\", not both"));
        r.integer(QStringLiteral("last"), 0, fill.capacity - 1, last);
        // Converts the newest index to the oldest one, modulo capacity and kept non-negative.
        // Example: capacity 10, count 4, last 2 gives (2 - 4 + 1) % 10 = -1, then (-1 + 10) % 10 =
        // 9, so the records sit at 9, 0, 1 and 2.
        fill.first = ((last - fill.count + 1) % fill.capacity + fill.capacity) % fill.capacity;
    }
    r.finish();
}

// Command codes as a list of integers 0..255.
bool ReadCommandList(ObjectReader &r, const QString &key, QList<quint8> &out)
{
    // An absent list is not an error. On the first bad entry reading stops; entries already
    // appended stay in out.
    if (!r.has(key))
        return true;
    const QJsonValue v = r.value(key);
    if (!v.isArray()) {
        r.errors().fail(r.path(key), QStringLiteral("expected a list of meter commands"));
        return false;
    }
    for (const QJsonValue &c : v.toArray()) {
        qint64 n = -1;
        if (!ObjectReader::ToInteger(c, n) || n < 0 || n > 255) {
            r.errors().fail(r.path(key), QStringLiteral("expected meter commands 0..255"));
            return false;
        }
        out.append(quint8(n));
    }
    return true;
}

// The meter's own settings, console and faults.
void ReadMeterDevice(ObjectReader &r, ScenarioMeter &m)
{
    Errors &errors = r.errors();
    if (r.has(QStringLiteral("modelCode"))) {
        QByteArray code;
        r.text(QStringLiteral("modelCode"), 4, code);
        // text() allows up to four characters; this check then demands exactly four. It runs only
        // while no error is recorded, so it never follows a failed text() read.
        if (errors.ok() && code.size() != 4)
            errors.fail(r.path(QStringLiteral("modelCode")), QStringLiteral("expected 4 characters"));
        m.modelCode = code;
    }
    if (r.has(QStringLiteral("state"))) {
        const QJsonValue v = r.value(QStringLiteral("state"));
        const QJsonObject so = v.toObject();
        // The reader is built even when the value is not an object: toObject() then gives an empty
        // object, its reads find nothing, and only the "expected an object" error remains.
        ObjectReader sr(so, r.path(QStringLiteral("state")), errors);
        if (!v.isObject())
            errors.fail(r.path(QStringLiteral("state")), QStringLiteral("expected an object"));
        sr.integer(QStringLiteral("word1"), 0, 0x1FFFF, m.stateWord1);
        sr.integer(QStringLiteral("word2"), 0, 0xFFFFFFFFll, m.stateWord2);
        sr.integer(QStringLiteral("calcMode"), 0, 5, m.calcMode);
        sr.integer(QStringLiteral("setMode"), 0, 6, m.setMode);
        sr.finish();
    }
    if (r.has(QStringLiteral("shs"))) {
        bool shs = false;
        // Read through a local bool, so m.shs is only assigned when the key is present.
        r.boolean(QStringLiteral("shs"), shs);
        m.shs = shs;
    }
    if (r.has(QStringLiteral("points"))) {
        const QJsonValue v = r.value(QStringLiteral("points"));
        const QJsonArray list = v.toArray();
        // The list needs 2..15 entries, each [Gi, Ge] or [Gi, Ge, Shs]; a missing third number
        // becomes 0. Points are appended as they pass, so on failure the earlier ones remain, but
        // the whole parse fails anyway.
        bool good = v.isArray() && list.size() >= 2 && list.size() <= 15;
        for (int i = 0; good && i < list.size(); ++i) {
            const QJsonArray p = list[i].toArray();
            good = list[i].isArray() && (p.size() == 2 || p.size() == 3);
            for (int k = 0; good && k < p.size(); ++k)
                good = p[k].isDouble();
            if (good)
                m.points.append({float(p[0].toDouble()), float(p[1].toDouble()), float(p.size() == 3 ? p[2].toDouble() : 0)});
        }
        if (!good)
            errors.fail(r.path(QStringLiteral("points")), QStringLiteral("expected 2..15 points [Gi, Ge] or [Gi, Ge, Shs]"));
    }
    if (r.has(QStringLiteral("parameters"))) {
        const QJsonValue v = r.value(QStringLiteral("parameters"));
        const QJsonObject po = v.toObject();
        if (!v.isObject())
            errors.fail(r.path(QStringLiteral("parameters")), QStringLiteral("expected an object of index: value"));
        for (auto it = po.begin(); it != po.end(); ++it) {
            bool ok = false;
            const int index = it.key().toInt(&ok);
            // Keys are parameter indexes as text: 0..6 or 26..117. Below index 32 the value must
            // be whole and within 0..255, so "27": 300 and "5": 2.5 fail while "40": 3.7 passes.
            const bool parameter = ok && ((index >= 0 && index <= 6) || (index >= 26 && index <= 117));
            const double value = it.value().toDouble();
            if (!parameter || !it.value().isDouble() || (index < 32 && (value < 0 || value > 255 || value != qRound(value))))
                errors.fail(r.path(QStringLiteral("parameters")) + u'.' + it.key(),
                            QStringLiteral("expected a parameter 0..6 or 26..117 with a value (0..255 below 32)"));
            else
                m.parameters.insert(index, value);
        }
    }
    if (r.has(QStringLiteral("clock"))) {
        const QString text = r.value(QStringLiteral("clock")).toString();
        // "now" fixes the meter clock at the moment of parsing. The panel clock in ReadPanel
        // instead stores a null QDateTime for "now".
        if (text == QLatin1String("now")) {
            m.clock = QDateTime::currentDateTime();
        } else {
            m.clock = QDateTime::fromString(text, Qt::ISODate);
            // A non-string gives empty text, which fails to parse and is reported with the same
            // message. Only years 2000..2099 are accepted.
            if (!m.clock.isValid() || m.clock.date().year() < 2000 || m.clock.date().year() > 2099)
                errors.fail(r.path(QStringLiteral("clock")),
                            QStringLiteral("expected \"now\" or a time such as \"2024-03-15T13:05:00\" (2000..2099)"));
        }
    }
    if (r.has(QStringLiteral("faults"))) {
        const QJsonValue v = r.value(QStringLiteral("faults"));
        const QJsonObject fo = v.toObject();
        ObjectReader fr(fo, r.path(QStringLiteral("faults")), errors);
        if (!v.isObject())
            errors.fail(r.path(QStringLiteral("faults")), QStringLiteral("expected an object"));
        fr.integer(QStringLiteral("silentAfter"), 0, 1000000000, m.faults.silentAfter);
        fr.boolean(QStringLiteral("adcAtLimits"), m.faults.adcAtLimits);
        ReadCommandList(fr, QStringLiteral("silentFor"), m.faults.silentFor);
        ReadCommandList(fr, QStringLiteral("shortAnswer"), m.faults.shortAnswer);
        fr.integer(QStringLiteral("pointCount"), 0, 255, m.faults.pointCount);
        fr.integer(QStringLiteral("headerEcho"), 0, 255, m.faults.headerEcho);
        fr.integer(QStringLiteral("recordEcho"), 0, 255, m.faults.recordEcho);
        fr.finish();
    }
}

void ReadMeter(const QJsonValue &value, const QString &path, Random seeded, Errors &errors, ScenarioMeter &m)
{
    if (!value.isObject()) {
        errors.fail(path, QStringLiteral("expected an object"));
        return;
    }
    const QJsonObject o = value.toObject();
    ObjectReader r(o, path, errors);
    // A missing cell is recorded as an error, but reading continues. The fork below then uses
    // ScenarioMeter's default cell.
    if (!r.has(QStringLiteral("cell")))
        errors.fail(path, QStringLiteral("\"cell\" is missing"));
    r.integer(QStringLiteral("cell"), 0, kCells - 1, m.cell);
    // The salt comes from the cell, not from the meter's place in the list. A meter's generated
    // serial and archive fills therefore stay the same when meters are reordered. The cell must be
    // read before this line.
    Random rm = seeded.fork(0x100 + quint64(m.cell));
    m.serial = quint32(rm.range(0x10000, 0xFFFFFF));
    if (r.has(QStringLiteral("serial"))) {
        const QJsonValue s = r.value(QStringLiteral("serial"));
        qint64 n = 0;
        bool ok = false;
        if (s.isString()) {
            QString text = s.toString().trimmed();
            if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                text = text.mid(2);
            // Text is always read as hexadecimal, with or without "0x", so "12345" becomes 0x12345
            // = 74565. A JSON number is taken as decimal. The result must lie in 1..0xFFFFFFFF,
            // and text may have at most 8 digits.
            n = text.toLongLong(&ok, 16);
            ok = ok && text.size() <= 8;
        } else {
            ok = ObjectReader::ToInteger(s, n);
        }
        if (!ok || n <= 0 || n > 0xFFFFFFFFll)
            errors.fail(r.path(QStringLiteral("serial")),
                        QStringLiteral("expected a non-zero serial number (hexadecimal text or a number)"));
        else
            m.serial = quint32(n);
    }
    if (r.has(QStringLiteral("model"))) {
        const QJsonValue v = r.value(QStringLiteral("model"));
        // A name's index is the model number. Index 3 has no name, so it can only be given as a
        // number.
        static const char *const names[] = {"NULL", "RO-5", "DE-5", "", "ZI-D", "ZO-Z"};
        bool found = false;
        if (v.isString()) {
            for (int i = 0; i < 6; ++i) {
                if (names[i][0] && v.toString() == QLatin1String(names[i])) {
                    m.model = quint8(i);
                    found = true;
                }
            }
            if (!found)
                errors.fail(r.path(QStringLiteral("model")), QStringLiteral("unknown model name"));
        } else {
            r.integer(QStringLiteral("model"), 0, 7, m.model);
        }
    }
    r.integer(QStringLiteral("modification"), 0, 7, m.modification);
    r.integer(QStringLiteral("system"), 0, 15, m.system);
    r.integer(QStringLiteral("status"), 0, 1, m.status);
    // Meter versions are read low byte first: "03.01" gives 0x0103.
    if (r.has(QStringLiteral("version")) && !ParseVersion(r.value(QStringLiteral("version")), true, m.version))
        errors.fail(r.path(QStringLiteral("version")), QStringLiteral("expected \"LL.HH\" (two hex digits each) or a number"));
    r.boolean(QStringLiteral("answers"), m.answers);
    if (r.has(QStringLiteral("archiveCommands"))) {
        const QString form = r.value(QStringLiteral("archiveCommands")).toString();
        // "older" sets the flag and "newer" clears it. Any other text, or a non-string, is an
        // error.
        if (form == QLatin1String("newer") || form == QLatin1String("older"))
            m.olderArchiveCommands = form == QLatin1String("older");
        else
            errors.fail(r.path(QStringLiteral("archiveCommands")), QStringLiteral("expected \"newer\" or \"older\""));
    }
    if (r.has(QStringLiteral("dialect"))) {
        static const QMap<QString, MeterDialect> dialects = {{QStringLiteral("exact"), MeterDialect::Exact},
                                                             {QStringLiteral("padded16"), MeterDialect::Padded16},
                                                             {QStringLiteral("long"), MeterDialect::Long},
                                                             {QStringLiteral("nocheck"), MeterDialect::NoCheck}};
        const QString name = r.value(QStringLiteral("dialect")).toString();
        if (dialects.contains(name))
            m.dialect = dialects.value(name);
        else
            errors.fail(r.path(QStringLiteral("dialect")),
                        QStringLiteral("expected \"exact\", \"padded16\", \"long\" or \"nocheck\""));
    }
    r.integer(QStringLiteral("archiveAhead"), 0, 10000, m.archiveAhead);
    if (r.has(QStringLiteral("meterRings"))) {
        const QJsonValue v = r.value(QStringLiteral("meterRings"));
        const QJsonObject ro = v.toObject();
        ObjectReader rr(ro, r.path(QStringLiteral("meterRings")), errors);
        if (!v.isObject())
            errors.fail(r.path(QStringLiteral("meterRings")), QStringLiteral("expected an object"));
        rr.integer(QStringLiteral("capacity"), 1, 65535, m.meterRings.capacity);
        rr.integer(QStringLiteral("last"), 0, 65535, m.meterRings.last);
        rr.finish();
    }
    if (r.has(QStringLiteral("flow"))) {
        const QJsonValue f = r.value(QStringLiteral("flow"));
        // The flow must be above 0 and at most 10000.
        if (!f.isDouble() || !(f.toDouble() > 0) || f.toDouble() > 10000)
            errors.fail(r.path(QStringLiteral("flow")), QStringLiteral("expected a flow in t/h above 0 and up to 10000"));
        else
            m.flow = f.toDouble();
    }

    // The same reader is passed on, so keys read in ReadMeterDevice count as known for the
    // finish() call at the end of this function.
    ReadMeterDevice(r, m);

    // Every kind first gets a seeded fill from its own fork of the meter's generator. "archives"
    // then overrides them: "empty" or "full" applies to all kinds with default capacities, while
    // an object replaces only the kinds it names.
    for (int kind = 1; kind <= kArchiveKinds; ++kind)
        m.archives[kind - 1] = SeededFill(rm.fork(quint64(kind)), kind);
    if (r.has(QStringLiteral("archives"))) {
        const QJsonValue a = r.value(QStringLiteral("archives"));
        if (a.isString() && (a.toString() == QLatin1String("empty") || a.toString() == QLatin1String("full"))) {
            for (int kind = 1; kind <= kArchiveKinds; ++kind) {
                ArchiveFill &fill = m.archives[kind - 1];
                fill.capacity = ArchiveDefaultCapacity(kind);
                fill.first = 0;
                fill.count = a.toString() == QLatin1String("full") ? fill.capacity : 0;
            }
        } else if (a.isObject()) {
            const QJsonObject ao = a.toObject();
            ObjectReader ar(ao, r.path(QStringLiteral("archives")), errors);
            for (int kind = 1; kind <= kArchiveKinds; ++kind)
                ReadArchive(ar, kind, m.archives[kind - 1]);
            ar.finish();
        } else {
            errors.fail(r.path(QStringLiteral("archives")), QStringLiteral("expected an object, \"empty\" or \"full\""));
        }
    }
    r.finish();
}

void ReadSettings(ObjectReader &r, PanelSettings &s)
{
    r.integer(QStringLiteral("modbusAddress"), 0, 255, s.modbusAddress);
    if (r.has(QStringLiteral("rs485Speeds"))) {
        // Exactly three indexes 0..6 are required. A non-array gives an empty list and fails.
        // Entries are stored as they are read, so those before a bad one are already changed.
        const QJsonArray a = r.value(QStringLiteral("rs485Speeds")).toArray();
        bool good = a.size() == 3;
        for (int i = 0; good && i < 3; ++i) {
            qint64 n = -1;
            // Settings that are absent keep the defaults of PanelSettings. Empty text and byte
            // fields are later filled from the seed by ParseScenario.
            good = ObjectReader::ToInteger(a[i], n) && n >= 0 && n <= 6;
            s.rs485Speeds[i] = quint8(n);
        }
        if (!good)
            r.errors().fail(r.path(QStringLiteral("rs485Speeds")), QStringLiteral("expected three speed indexes 0..6"));
    }
    r.boolean(QStringLiteral("password"), s.password);
    r.boolean(QStringLiteral("readArchives"), s.readArchives);
    r.integer(QStringLiteral("wifiMode"), 0, 1, s.wifiMode);
    r.boolean(QStringLiteral("autoIp"), s.autoIp);
    r.address(QStringLiteral("ip"), s.ip);
    r.address(QStringLiteral("mask"), s.mask);
    r.address(QStringLiteral("gateway"), s.gateway);
    r.integer(QStringLiteral("tcpPort"), 0, 65535, s.tcpPort);
    r.text(QStringLiteral("wifiName"), 32, s.wifiName);
    r.integer(QStringLiteral("wifiSecurity"), 0, 2, s.wifiSecurity);
    r.text(QStringLiteral("wifiKey"), 64, s.wifiKey);
    r.integer(QStringLiteral("readPeriod"), 0, 255, s.readPeriod);
    r.integer(QStringLiteral("loraFlags"), 0, 255, s.loraFlags);
    r.hexBytes(QStringLiteral("devEui"), 8, s.devEui);
    r.hexBytes(QStringLiteral("devAddr"), 4, s.devAddr);
    r.hexBytes(QStringLiteral("appEui"), 8, s.appEui);
    r.hexBytes(QStringLiteral("appKey"), 16, s.appKey);
    r.hexBytes(QStringLiteral("appSKey"), 16, s.appSKey);
    r.hexBytes(QStringLiteral("nwkSKey"), 16, s.nwkSKey);
    r.integer(QStringLiteral("txRate"), 0, 5, s.txRate);
    r.integer(QStringLiteral("rx2Rate"), 0, 5, s.rx2Rate);
    r.integer(QStringLiteral("pingPeriod"), 0, 255, s.pingPeriod);
    r.integer(QStringLiteral("lineByteWait"), 0, 255, s.lineByteWait);
    r.integer(QStringLiteral("packetWait"), 0, 255, s.packetWait);
}

void ReadPanel(const QJsonObject &o, Scenario &sc, Errors &errors)
{
    ObjectReader r(o, QStringLiteral("scenario.panel"), errors);
    r.integer(QStringLiteral("kind"), 0, 255, sc.panelKind);
    if (r.has(QStringLiteral("firmware")) && !ParseVersion(r.value(QStringLiteral("firmware")), false, sc.firmware))
        errors.fail(r.path(QStringLiteral("firmware")), QStringLiteral("expected \"HH.LL\" such as \"01.13\" or a number"));
    if (r.has(QStringLiteral("modules"))) {
        const QJsonValue v = r.value(QStringLiteral("modules"));
        if (v.isArray()) {
            // Module names set bits: wifi 0x01, bluetooth 0x02, lora 0x04. So ["wifi", "lora"]
            // gives 0x05, and a repeated name changes nothing. A plain number is taken as the mask
            // itself.
            quint8 mask = 0;
            for (const QJsonValue &m : v.toArray()) {
                const QString name = m.toString();
                if (name == QLatin1String("wifi"))
                    mask |= 0x01;
                else if (name == QLatin1String("bluetooth"))
                    mask |= 0x02;
                else if (name == QLatin1String("lora"))
                    mask |= 0x04;
                else
                    errors.fail(r.path(QStringLiteral("modules")),
                                QStringLiteral("unknown module \"%1\" (wifi, bluetooth, lora)").arg(name));
            }
            sc.modules = mask;
        } else {
            r.integer(QStringLiteral("modules"), 0, 255, sc.modules);
        }
    }
    // Overrides the serial that ParseScenario drew from the seed before calling this function.
    r.integer(QStringLiteral("serial"), 0, 0xFFFFFFFFll, sc.serial);
    r.integer(QStringLiteral("status"), 0, 255, sc.status);
    r.integer(QStringLiteral("brokerId"), 0, 0xFFFFFFFFll, sc.brokerId);
    if (r.has(QStringLiteral("clock"))) {
        const QString text = r.value(QStringLiteral("clock")).toString();
        if (text == QLatin1String("now")) {
            // "now" leaves the panel clock as a null QDateTime instead of reading the time here.
            sc.clock = QDateTime();
        } else {
            sc.clock = QDateTime::fromString(text, Qt::ISODate);
            if (!sc.clock.isValid() || sc.clock.date().year() < 2000 || sc.clock.date().year() > 2099)
                errors.fail(r.path(QStringLiteral("clock")),
                            QStringLiteral("expected \"now\" or a time such as \"2024-03-15T13:05:00\" (2000..2099)"));
        }
    }
    if (r.has(QStringLiteral("lora"))) {
        const QJsonObject lo = r.value(QStringLiteral("lora")).toObject();
        ObjectReader lr(lo, r.path(QStringLiteral("lora")), errors);
        if (!r.value(QStringLiteral("lora")).isObject())
            errors.fail(r.path(QStringLiteral("lora")), QStringLiteral("expected an object"));
        lr.integer(QStringLiteral("signal"), -32768, 32767, sc.loraSignal);
        lr.text(QStringLiteral("module"), 20, sc.loraModule);
        lr.finish();
    }
    if (r.has(QStringLiteral("noAnswer"))) {
        const QJsonValue v = r.value(QStringLiteral("noAnswer"));
        // A non-array gives an empty list, so the loop does nothing and the check below reports
        // the error. Repeated function numbers are appended as they are.
        for (const QJsonValue &f : v.toArray()) {
            qint64 n = 0;
            if (!ObjectReader::ToInteger(f, n) || (n != 3 && n != 4 && n != 16))
                errors.fail(r.path(QStringLiteral("noAnswer")), QStringLiteral("expected panel functions 3, 4 or 16"));
            else
                sc.mutedFunctions.append(quint8(n));
        }
        if (!v.isArray())
            errors.fail(r.path(QStringLiteral("noAnswer")), QStringLiteral("expected a list of panel functions"));
    }
    if (r.has(QStringLiteral("settings"))) {
        const QJsonValue v = r.value(QStringLiteral("settings"));
        const QJsonObject so = v.toObject();
        ObjectReader sr(so, r.path(QStringLiteral("settings")), errors);
        if (!v.isObject())
            errors.fail(r.path(QStringLiteral("settings")), QStringLiteral("expected an object"));
        ReadSettings(sr, sc.settings);
        sr.finish();
    }
    r.finish();
}

// The built-in panel: a second-generation ЗЕФ-1 with Wi-Fi and four meters.
const char kDefaultScenario[] = R"({
  "panel": { "kind": 0, "firmware": "02.00", "modules": ["wifi"], "serial": 24010042,
             "status": 16, "clock": "2024-03-15T13:05:00" },
  "meters": [
    { "cell": 0, "serial": "12345", "model": "RO-5", "modification": 2, "system": 1, "version": "03.01" },
    { "cell": 1, "serial": "2A0B17", "model": "DE-5", "modification": 1, "system": 2, "version": "02.04" },
    { "cell": 2, "serial": "3C0001", "model": "ZI-D", "modification": 0, "system": 3, "status": 0 },
    { "cell": 4, "serial": "4D0F22", "model": "ZO-Z", "modification": 5, "system": 4 }
  ]
})";

} // namespace

// Each accessor returns 0, or "" for the key, when the kind is invalid.
int ArchiveFirstBlock(int kind) { return ValidKind(kind) ? kFirstBlock[kind - 1] : 0; }
int ArchiveRecordSize(int kind) { return ValidKind(kind) ? kRecordSize[kind - 1] : 0; }
// Blocks times 4096 divided by the record size: hourly gives 36 * 4096 / 64 = 2304, events 9 *
// 4096 / 8 = 4608.
int ArchiveMaxCapacity(int kind) { return ValidKind(kind) ? kBlocks[kind - 1] * 4096 / kRecordSize[kind - 1] : 0; }
int ArchiveDefaultCapacity(int kind) { return ValidKind(kind) ? kDefaultCapacity[kind - 1] : 0; }
const char *ArchiveKindKey(int kind) { return ValidKind(kind) ? kKindKey[kind - 1] : ""; }

std::optional<Scenario> ParseScenario(const QByteArray &json, quint64 seed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Invalid JSON reports the parser's offset and message. Valid JSON that is not an object gets
    // its own message.
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = doc.isNull() ? QStringLiteral("not valid JSON at offset %1: %2")
                                        .arg(parseError.offset)
                                        .arg(parseError.errorString())
                                  : QStringLiteral("the scenario must be a JSON object");
        return std::nullopt;
    }

    const Random random(seed);
    Scenario sc;
    // The panel serial is drawn before the file is read so that a "serial" in the panel object can
    // override it.
    Random rp = random.fork(1);
    sc.serial = quint32(rp.range(21000000, 24999999));
    Errors errors;
    const QJsonObject root = doc.object();
    ObjectReader top(root, QStringLiteral("scenario"), errors);
    if (top.has(QStringLiteral("panel"))) {
        if (!top.value(QStringLiteral("panel")).isObject())
            errors.fail(top.path(QStringLiteral("panel")), QStringLiteral("expected an object"));
        else
            ReadPanel(top.value(QStringLiteral("panel")).toObject(), sc, errors);
    }
    if (top.has(QStringLiteral("meters"))) {
        const QJsonValue mv = top.value(QStringLiteral("meters"));
        if (!mv.isArray()) {
            errors.fail(top.path(QStringLiteral("meters")), QStringLiteral("expected a list"));
        } else {
            const QJsonArray list = mv.toArray();
            if (list.size() > kCells)
                errors.fail(top.path(QStringLiteral("meters")), QStringLiteral("at most %1 meters").arg(kCells));
            QSet<int> cells;
            QSet<quint32> serials;
            // Reading stops at the first error. More than kCells meters records an error before
            // the loop, so no meter is read at all.
            for (int i = 0; i < list.size() && errors.ok(); ++i) {
                ScenarioMeter m;
                const QString path = QStringLiteral("scenario.meters[%1]").arg(i);
                // Every meter gets the same fork; ReadMeter tells them apart by salting with the
                // cell.
                ReadMeter(list[i], path, random.fork(2), errors, m);
                if (!errors.ok())
                    break;
                // A duplicate is recorded but the meter is still appended. The errors.ok() check
                // then ends the loop on the next pass.
                if (cells.contains(m.cell))
                    errors.fail(path, QStringLiteral("cell %1 is used twice").arg(m.cell));
                if (serials.contains(m.serial))
                    errors.fail(path, QStringLiteral("serial number %1 is used twice").arg(QString::number(m.serial, 16).toUpper()));
                cells.insert(m.cell);
                serials.insert(m.serial);
                sc.meters.append(m);
            }
            // Sorting by cell makes the order of the JSON list irrelevant.
            std::sort(sc.meters.begin(), sc.meters.end(),
                      [](const ScenarioMeter &a, const ScenarioMeter &b) { return a.cell < b.cell; });
        }
    }
    top.finish();
    if (!errors.ok()) {
        if (error)
            *error = errors.first;
        return std::nullopt;
    }

    // Values the file left to the seed.
    PanelSettings &s = sc.settings;
    // The default network name uses the decimal panel serial: serial 24010042 gives
    // "ZEF1_24010042". Each seeded field has its own fork salt (3 to 9), so filling one field does
    // not shift the others.
    if (s.wifiName.isEmpty())
        s.wifiName = "ZEF1_" + QByteArray::number(sc.serial);
    if (s.wifiKey.isEmpty())
        s.wifiKey = "SIM-KEY-" + QByteArray::number(quint32(random.fork(3).range(1000, 9999)));
    if (s.devEui.isEmpty())
        s.devEui = RandomBytes(random.fork(4), 8);
    if (s.devAddr.isEmpty())
        s.devAddr = RandomBytes(random.fork(5), 4);
    if (s.appEui.isEmpty())
        s.appEui = RandomBytes(random.fork(6), 8);
    if (s.appKey.isEmpty())
        s.appKey = PlaceholderKey(random.fork(7), 16);
    if (s.appSKey.isEmpty())
        s.appSKey = PlaceholderKey(random.fork(8), 16);
    if (s.nwkSKey.isEmpty())
        s.nwkSKey = PlaceholderKey(random.fork(9), 16);
    // A successful parse clears any earlier error text.
    if (error)
        error->clear();
    return sc;
}

std::optional<Scenario> LoadScenario(const QString &path, quint64 seed, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    // Parse errors are collected here and prefixed with the file path, just like open errors.
    QString why;
    auto scenario = ParseScenario(file.readAll(), seed, &why);
    if (!scenario && error)
        *error = path + QStringLiteral(": ") + why;
    return scenario;
}

Scenario DefaultScenario(quint64 seed)
{
    QString error;
    auto scenario = ParseScenario(QByteArray(kDefaultScenario), seed, &error);
    // Q_ASSERT_X only checks in debug builds; otherwise a failed parse falls back to a
    // default-constructed Scenario.
    Q_ASSERT_X(scenario, "DefaultScenario", qPrintable(error));
    return scenario ? *scenario : Scenario{};
}

} // namespace zef::sim
