/*
 * Saves and loads a meter's parameters as PAR_n keys of a single INI section. Saving goes through
 * StoreParameters, which walks every index and either sets or removes its key. Loading goes
 * through ReadParameters, which sorts each key's text into held values, refused messages or the
 * skipped count. ParameterModelClashes compares parameters 0 and 31 of the file with the model so
 * that the caller can ask first. Among these functions only HoldParameterFile changes the model.
 */
#include "service/ParameterFile.h"

#include "base/IniDocument.h"
#include "meter/MeterNumberText.h"
#include "meter/MeterParameters.h"
#include "meter/TVD5Y.h"

#include <QFile>

#include <cmath>

namespace zef {

namespace {

// The highest stored index; IsParameterFileIndex cuts off 117 with it.
constexpr int kLastStored = 116;   // 117 is written only on its own
constexpr int kModelNumber = 0;
constexpr int kSubmodel = 31;

// Nine significant digits tell any two 32-bit floats apart, so the two values of a clash never
// print alike.
QString Number(double value)
{
    return QString::number(value, 'g', 9);
}

} // namespace

bool IsParameterFileIndex(int index)
{
    // IsMeterParameter decides which indexes up to 116 exist, so the gap 7..25 drops out there.
    return index <= kLastStored && IsMeterParameter(index);
}

QString ParameterFileKey(int index)
{
    return QStringLiteral("PAR_%1").arg(index);
}

QString ParameterFileText(int index, double value)
{
    // One-byte parameters are written as whole numbers: 3.6 becomes "4".
    if (MeterParameterWidth(index) == 1)
        return QString::number(qint64(std::round(value)));
    return ParameterValueText(value);
}

void StoreParameters(IniDocument &document, const TVD5Y &model)
{
    // The walk runs up to kLastParameter, past kLastStored, so keys of indexes that are not stored
    // (PAR_117 among them) get removed too.
    for (int n = 0; n <= TVD5Y::kLastParameter; ++n) {
        const QString key = ParameterFileKey(n);
        // An index that is not stored counts as holding no value, so its key is removed rather
        // than written.
        const std::optional<double> value = IsParameterFileIndex(n) ? model.parameter(n) : std::nullopt;
        if (value)
            document.setValue(kParameterFileSection, key, ParameterFileText(n, *value));
        else
            while (document.remove(kParameterFileSection, key)) {
                // a value of another meter must not stay behind, however often it was there
            }
    }
}

bool SaveParameterFile(const QString &path, const TVD5Y &model, QString *error)
{
    IniDocument document;
    // An existing file is loaded first so that its other sections and keys survive. If it exists
    // but cannot be loaded, nothing is saved over it.
    if (QFile::exists(path) && !document.load(path, error))
        return false;
    StoreParameters(document, model);
    return document.save(path, error);
}

ParameterFileContent ReadParameters(const IniDocument &document)
{
    ParameterFileContent content;
    for (int n = 0; n <= kLastStored; ++n) {
        if (!IsParameterFileIndex(n))
            continue;
        // A missing or blank key is passed over without being counted anywhere.
        const QString text = document.value(kParameterFileSection, ParameterFileKey(n)).trimmed();
        if (text.isEmpty())
            continue;
        // A text that does not convert is counted as skipped. One that converts but fails the
        // parameter's check is refused with its message, and neither reaches `values`.
        const std::optional<double> value = ParseMeterNumber(text);
        if (!value) {
            ++content.skipped;
            continue;
        }
        const QString problem = MeterParameterValueProblem(n, *value);
        if (!problem.isEmpty()) {
            content.refused << problem;
            continue;
        }
        content.values.insert(n, *value);
    }
    return content;
}

ParameterFileContent ReadParameterFile(const QString &path)
{
    if (!QFile::exists(path)) {
        ParameterFileContent content;
        content.problem = QStringLiteral("Файл %1\r\nне найден").arg(path);
        return content;
    }
    IniDocument document;
    QString error;
    if (!document.load(path, &error)) {
        ParameterFileContent content;
        content.problem = error;
        return content;
    }
    return ReadParameters(document);
}

QList<ParameterModelClash> ParameterModelClashes(const TVD5Y &model, const ParameterFileContent &content)
{
    QList<ParameterModelClash> clashes;
    for (int n : {kModelNumber, kSubmodel}) {
        const std::optional<double> held = model.parameter(n);
        // A clash needs both sides to hold the index. The two doubles are compared exactly.
        if (held && content.values.contains(n) && content.values.value(n) != *held)
            clashes << ParameterModelClash{n, *held, content.values.value(n)};
    }
    return clashes;
}

QString ParameterModelClashText(const QList<ParameterModelClash> &clashes)
{
    QStringList lines;
    for (const ParameterModelClash &c : clashes) {
        const MeterParameter *p = FindMeterParameter(c.index);
        lines << QStringLiteral("Параметр %1 «%2»: в приборе %3, в файле %4")
                     .arg(c.index)
                     .arg(p ? p->name.toString() : QString())
                     .arg(Number(c.held), Number(c.inFile));
    }
    return lines.join(u'\n');
}

QList<int> HoldParameterFile(TVD5Y &model, const ParameterFileContent &content)
{
    QList<int> held;
    // QMap iterates in ascending index order, so the returned list is sorted.
    for (auto it = content.values.cbegin(); it != content.values.cend(); ++it) {
        model.setParameter(it.key(), it.value());
        held << it.key();
    }
    return held;
}

} // namespace zef
