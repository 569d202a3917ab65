#include "service/CalibrationFile.h"

#include "meter/MeterNumberText.h"
#include "meter/TVD5Y.h"
#include "store/AtomicFile.h"

#include <QFile>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace zef {

namespace {

// "градуировочные пары для прошивки в прибор" in code page 866, the code page of the DOS
// tools the file began with.
constexpr char kTitle866[] = "\xa3\xe0\xa0\xa4\xe3\xa8\xe0\xae\xa2\xae\xe7\xad\xeb\xa5\x20\xaf\xa0\xe0\xeb\x20\xa4"
                             "\xab\xef\x20\xaf\xe0\xae\xe8\xa8\xa2\xaa\xa8\x20\xa2\x20\xaf\xe0\xa8\xa1\xae\xe0";

constexpr char kHeader[] = " N       Gi            Ge";
constexpr char kShsColumn[] = "            Shs";
constexpr char kLineEnd[] = "\r\n";

// The long form of a value: seven significant digits, "." and "E" with the exponent's sign
// and at least three digits ("1.002500E+002"). Built from the exact decimal digits of the
// value, independent of any locale.
QString LongForm(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    if (ec != std::errc())
        return {};
    // "1.002500e+02": the mantissa up to the "e", then the exponent with three digits.
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const char sign = text[e + 1];
    int exponent = 0;
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
    return QString::fromLatin1(mantissa.data(), qsizetype(mantissa.size())) + u'E' + QLatin1Char(sign)
        + QStringLiteral("%1").arg(exponent, 3, 10, QChar(u'0'));
}

// The line's shortening: the first two "E-0" become "e-" and the first two "E+0" "e+".
void Shorten(QString &line, QStringView from, QStringView to)
{
    qsizetype at = 0;
    for (int n = 0; n < 2; ++n) {
        at = line.indexOf(from, at);
        if (at < 0)
            return;
        line.replace(at, from.size(), to.toString());
        at += to.size();
    }
}

QString ShortenedLine(QString line)
{
    line.replace(u',', u'.');
    Shorten(line, u"E-0", u"e-");
    Shorten(line, u"E+0", u"e+");
    return line;
}

bool Finite(std::optional<float> v)
{
    return v && std::isfinite(*v);
}

// One value of a record: either decimal separator, either exponent form; a 32-bit float.
std::optional<float> RecordValue(QStringView text)
{
    const std::optional<double> value = ParseMeterNumber(text);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*value);
}

} // namespace

QByteArray CalibrationFileTitle()
{
    return QByteArray(kTitle866, int(sizeof kTitle866 - 1));
}

QByteArray CalibrationFileHeader(bool withShs)
{
    return QByteArray(kHeader) + (withShs ? QByteArray(kShsColumn) : QByteArray());
}

QString CalibrationValueText(double value)
{
    return ShortenedLine(LongForm(value));
}

QString CalibrationPointLine(int number, float gi, float ge, std::optional<float> shs)
{
    QString line = QStringLiteral("  %1   %2    %3").arg(number).arg(LongForm(gi), LongForm(ge));
    if (shs)
        line += QStringLiteral("    ") + LongForm(*shs);
    return ShortenedLine(line);
}

QByteArray CalibrationFileBytes(const CalibrationRows &rows, bool withShs)
{
    QByteArray bytes = CalibrationFileTitle() + kLineEnd + CalibrationFileHeader(withShs) + kLineEnd;
    for (int r = 0; r < rows.size(); ++r) {
        const CalibrationRow &row = rows.at(r);
        if (!Finite(row.gi) || !Finite(row.ge) || (withShs && !Finite(row.shs)))
            continue;
        const QString line = CalibrationPointLine(r, *row.gi, *row.ge, withShs ? row.shs : std::nullopt);
        bytes += line.toLatin1() + kLineEnd;
    }
    return bytes;
}

bool WriteCalibrationFile(const QString &path, const CalibrationRows &rows, bool withShs, QString *error)
{
    if (rows.isEmpty()) {
        if (error)
            *error = QStringLiteral("В таблице нет точек: файл не записан");
        return false;
    }
    return WriteFileAtomically(path, CalibrationFileBytes(rows, withShs), error);
}

CalibrationRows CalibrationFileContent::rows() const
{
    CalibrationRows rows;
    rows.reserve(points.size());
    for (const TVD5Y::Point &p : points)
        rows << CalibrationRow{p.gi, p.ge, withShs ? std::optional<float>(p.shs) : std::nullopt};
    return rows;
}

CalibrationFileContent ParseCalibrationFile(const QByteArray &bytes)
{
    CalibrationFileContent content;
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // Line 1 is the title, in whatever code page the file came; line 2 names the columns and
    // so says how many values each point has.
    const QByteArray header = lines.value(1);
    if (lines.size() < 2 || !header.contains("Gi") || !header.contains("Ge")) {
        content.problem = QStringLiteral("Файл не является файлом градуировочной таблицы: нет строки заголовка");
        return content;
    }
    content.withShs = header.contains("Shs");
    const qsizetype fields = content.withShs ? 4 : 3;

    static const QRegularExpression space(QStringLiteral("\\s+"));
    QList<TVD5Y::Point> points;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines.at(i)).trimmed();
        if (line.isEmpty())
            continue;
        // A record: the point's number, then Gi, Ge and, in a file with Shs, Shs.
        const QStringList parts = line.split(space);
        bool numbered = false;
        parts.value(0).toUInt(&numbered);
        std::optional<float> values[3];
        bool whole = numbered && parts.size() == fields;
        for (qsizetype f = 1; whole && f < fields; ++f)
            whole = (values[f - 1] = RecordValue(parts.at(f))).has_value();
        if (!whole) {
            ++content.skipped;
            continue;
        }
        points << TVD5Y::Point{*values[0], *values[1], values[2].value_or(0.0f)};
    }

    if (points.isEmpty()) {
        content.problem = QStringLiteral("В файле нет ни одной точки градуировочной таблицы");
        return content;
    }
    if (points.size() > TVD5Y::kMaxPoints) {
        content.problem = QStringLiteral("В файле %1 точек градуировочной таблицы, прибор хранит не более %2: "
                                         "файл не загружен")
                              .arg(points.size())
                              .arg(TVD5Y::kMaxPoints);
        return content;
    }
    content.points = points;
    return content;
}

CalibrationFileContent ReadCalibrationFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        CalibrationFileContent content;
        content.problem = QStringLiteral("Файл %1\r\nне найден").arg(path);
        return content;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        CalibrationFileContent content;
        content.problem = QStringLiteral("Файл %1 не открывается: %2").arg(path, file.errorString());
        return content;
    }
    return ParseCalibrationFile(file.readAll());
}

QString HoldCalibrationFile(TVD5Y &model, const CalibrationFileContent &content)
{
    if (!content.ok())
        return content.problem;
    if (!model.setCalibration(content.points, content.withShs))
        return QStringLiteral("В файле %1 точек; прибор хранит от %2 до %3")
            .arg(content.points.size())
            .arg(TVD5Y::kMinPoints)
            .arg(TVD5Y::kMaxPoints);
    return {};
}

} // namespace zef
