// Write codes 2..4. Nothing is sent before every value the write needs is checked.
#include "meter/MeterAnswers.h"
#include "meter/MeterOperations.h"
#include "meter/MeterProtocol.h"
#include "meter/TVD5Y.h"

#include <cmath>
#include <cstring>

namespace zef {

namespace {

// The batch write stops just below this index, so 117 is never part of it.
constexpr int kShsParameter = 117;
// Fewer points than this do not make a conversion the meter can use.
constexpr int kMinWrittenPoints = 3;

// Compares bit patterns rather than values, so the read-back must be exact: 0.0 and -0.0 count as
// different.
bool SameFloat(float a, float b)
{
    quint32 x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Why parameter `index` cannot be written with what the model holds; empty when it can.
QString ParameterRefusal(const TVD5Y &model, int index)
{
    // The first failing check is the one reported; a parameter that passes all of them is held and
    // fits its width.
    if (!TVD5Y::IsParameterIndex(index))
        return QStringLiteral("Параметр %1 не записывается в прибор").arg(index);
    const std::optional<double> value = model.parameter(index);
    if (!value)
        return QStringLiteral("Значение параметра %1 не считано из прибора, не загружено и не введено: запись не выполнена")
            .arg(index);
    // A one-byte value must fit a byte: 256 or -1 is refused, not truncated.
    if (TVD5Y::ParameterWidth(index) == 1 && (*value < 0 || *value > 255))
        return QStringLiteral("Значение параметра %1 (%2) вне диапазона 0..255: запись не выполнена")
            .arg(index)
            .arg(*value);
    // Four-byte values travel as floats, so infinities, NaN and magnitudes beyond about 3.4e38 are
    // refused.
    if (TVD5Y::ParameterWidth(index) == 4 && (!std::isfinite(*value) || std::fabs(*value) > 3.4e38))
        return QStringLiteral("Значение параметра %1 не записывается как число с плавающей точкой: запись не выполнена")
            .arg(index);
    return {};
}

QString NotConfirmed(const QString &what)
{
    return QStringLiteral("Прибор не подтвердил запись: ") + what;
}

// A write whose every value was checked: asks the state words, then tells whether it stops
// here (a cancel, a lock, no state answer).
std::optional<OperationResult> StoppedByLock(const QString &refusal, bool cancelled)
{
    // A cancel wins over a lock refusal, and either one stops the write before any value is sent.
    if (cancelled)
        return OperationResult::cancelled();
    if (!refusal.isEmpty())
        return OperationResult::failed(refusal);
    return std::nullopt;
}

} // namespace

OperationResult WriteMeterParameter::run()
{
    const int index = model().EEPR_Index();
    const QString refusal = ParameterRefusal(model(), index);
    if (!refusal.isEmpty())
        return OperationResult::failed(refusal);
    // ParameterRefusal has already required a held value, so the optional is set here.
    const double value = *model().parameter(index);
    // Value checks run before the lock check, so a bad value is reported even while the meter is
    // locked.
    const QString locked = lockRefusal(MeterWriteKind::Parameter);
    if (const auto stop = StoppedByLock(locked, stopRequested()))
        return *stop;
    setProgress(0, 1);
    // The single write is retried by repeat; only its final failure stops the operation with the
    // unconfirmed message.
    if (!repeat([&] { return writeParameterOnce(index, value); }))
        return stopped(NotConfirmed(QStringLiteral("параметр %1").arg(index)));
    setProgress(1, 1);
    return OperationResult::done();
}

OperationResult WriteMeterCalibration::run()
{
    const int count = model().CountOfTable();
    // Every Gi and Ge of the first CountOfTable points, and Shs while SHS_Active, must be held.
    if (!model().calibrationHeld())
        return OperationResult::failed(QStringLiteral(
            "Градуировочная таблица не считана из прибора, не загружена и не введена: запись не выполнена"));
    // The model accepts two points, but a write needs at least three.
    if (count < kMinWrittenPoints)
        return OperationResult::failed(
            QStringLiteral("Градуировочная таблица из %1 точек не записывается (нужно от %2 до %3): запись не выполнена")
                .arg(count)
                .arg(kMinWrittenPoints)
                .arg(TVD5Y::kMaxPoints));
    const QList<TVD5Y::Point> points = model().points();
    // Only finite numbers are sent; the Shs column is checked even when it will not be written.
    for (const TVD5Y::Point &p : points)
        if (!std::isfinite(p.gi) || !std::isfinite(p.ge) || !std::isfinite(p.shs))
            return OperationResult::failed(
                QStringLiteral("Градуировочная таблица содержит нечисловые значения: запись не выполнена"));
    const QString locked = lockRefusal(MeterWriteKind::Calibration);
    if (const auto stop = StoppedByLock(locked, stopRequested()))
        return *stop;
    if (!readShsMode())
        return stopped(QStringLiteral("Режим прибора FLAGS_P не считан: запись не выполнена"));
    // Checked again after the mode read: calibrationHeld needs Shs values only while SHS_Active,
    // so if that is set now, a table that passed before can fail here.
    if (!model().calibrationHeld())
        return OperationResult::failed(QStringLiteral(
            "Прибор хранит значения Shs, а в градуировочной таблице их нет: запись не выполнена"));
    // Fixed once for the whole write, so every point is sent and verified the same way.
    const bool withShs = model().SHS_Active();

    Q_EMIT progressText(kLabel);
    int done = 0;
    // count + 1 steps: the point count, then each point; 5 points give 6 steps.
    setProgress(done, count + 1);

    // The count first; the points are sent only once the meter holds it.
    const bool countTaken = repeat([&] {
        // The count is confirmed by reading it back; a mismatch counts as a failed attempt and is
        // retried.
        if (!exchange(MeterSetPointCount, {double(count)}))
            return false;
        const std::optional<QByteArray> back = confirmedExchange(MeterPointCount);
        return back && DecodeMeterPointCount(*back) == count;
    });
    if (!countTaken)
        return stopped(NotConfirmed(QStringLiteral("число точек %1; точки не записаны").arg(count)));
    setProgress(++done, count + 1);

    for (int i = 0; i < count; ++i) {
        // Moves the model's table cursor to the point being written; the values themselves come
        // from the copy taken before the checks.
        model().setIndexOfTable(i);
        const TVD5Y::Point &p = points[i];
        const bool written = repeat([&] {
            if (!exchange(MeterWritePoint, {double(i), double(p.gi), double(p.ge)}))
                return false;
            // With Shs on, a point takes two writes, Gi and Ge then Shs, and a retry redoes both.
            if (withShs && !exchange(MeterWriteShs, {double(i), double(p.shs)}))
                return false;
            const std::optional<QByteArray> back = confirmedExchange(MeterReadPoint, {double(i)});
            if (!back)
                return false;
            const MeterPointAnswer held = DecodeMeterPoint(*back);
            // A point counts as written only when the read-back matches bit for bit in every
            // column that was sent.
            return SameFloat(held.gi, p.gi) && SameFloat(held.ge, p.ge) && (!withShs || SameFloat(held.shs, p.shs));
        });
        // Points before i stay written; the message counts points from 1.
        if (!written)
            return stopped(NotConfirmed(QStringLiteral("точка %1").arg(i + 1)));
        setProgress(++done, count + 1);
    }
    return OperationResult::done();
}

OperationResult WriteMeterParameters::run()
{
    QList<int> indexes;
    // Every index below 117 that IsParameterIndex accepts, in ascending order.
    for (int n = 0; n < kShsParameter; ++n)
        if (TVD5Y::IsParameterIndex(n))
            indexes << n;
    // A given list must be a subset of that set; it then replaces it in its own order, and an
    // empty list writes nothing and ends done.
    if (m_indexes) {
        for (int n : *m_indexes)
            if (!indexes.contains(n))
                return OperationResult::failed(
                    QStringLiteral("Параметр %1 не записывается вместе с другими: запись не выполнена").arg(n));
        indexes = *m_indexes;
    }
    // Every value is checked before any is sent, so one missing value stops the batch with nothing
    // written.
    for (int n : indexes) {
        const QString refusal = ParameterRefusal(model(), n);
        if (!refusal.isEmpty())
            return OperationResult::failed(refusal);
    }
    const QString locked = lockRefusal(MeterWriteKind::Parameters);
    if (const auto stop = StoppedByLock(locked, stopRequested()))
        return *stop;

    Q_EMIT progressText(kLabel);
    int done = 0;
    setProgress(done, int(indexes.size()));
    for (int n : indexes) {
        // EEPR_Index follows the parameter being written, so eeprIndexChanged reports the one in
        // progress.
        model().setEEPR_Index(n);
        const double value = *model().parameter(n);
        if (!repeat([&] { return writeParameterOnce(n, value); }))
            return stopped(NotConfirmed(QStringLiteral("параметр %1").arg(n)));
        setProgress(++done, int(indexes.size()));
    }
    return OperationResult::done();
}

} // namespace zef
