// Read codes 1..4.
#include "meter/MeterAnswers.h"
#include "meter/MeterOperations.h"
#include "meter/MeterProtocol.h"
#include "meter/TVD5Y.h"

namespace zef {

namespace {

// A point count is asked up to three times, and only a confirmed answer counts; a stop request
// ends the tries early. This is separate from repeat(), which the per-item reads use.
constexpr int kPointCountTries = 3;

QString NoAnswer(const QString &what)
{
    // The text that stopped() reports when an item gets no answer, with `what` naming the item.
    return QStringLiteral("Прибор не ответил: ") + what;
}

} // namespace

OperationResult ReadMeterState::run()
{
    // One plain exchange, with no confirmation and no repeat. On an answer, the calc mode, both
    // state words and the set mode go to the model together.
    const std::optional<QByteArray> answer = exchange(MeterState);
    if (!answer)
        return stopped(NoAnswer(QStringLiteral("состояние")));
    const MeterStateAnswer state = DecodeMeterState(*answer);
    model().setState(state.calcMode, state.word1, state.setMode, state.word2);
    return OperationResult::done();
}

OperationResult ReadMeterCalibration::run()
{
    Q_EMIT progressText(kLabel);
    setProgress(0, model().CountOfTable() + 1);

    // The Shs mode is read first. If it fails, the point count and the points are never asked.
    if (!readShsMode())
        return stopped(NoAnswer(QStringLiteral("режим прибора FLAGS_P")));
    std::optional<int> count;
    for (int i = 0; i < kPointCountTries && !count && !stopRequested(); ++i)
        if (const std::optional<QByteArray> answer = confirmedExchange(MeterPointCount))
            count = DecodeMeterPointCount(*answer);
    if (!count)
        return stopped(NoAnswer(QStringLiteral("число точек градуировочной таблицы")));
    // A count outside kMinPoints..kMaxPoints clears the model's calibration and ends as failed,
    // not as stopped. The answer came, but its value is refused.
    if (*count < TVD5Y::kMinPoints || *count > TVD5Y::kMaxPoints) {
        // The points of another table must not pass for this meter's.
        model().clearCalibration();
        return OperationResult::failed(
            QStringLiteral("Прибор сообщил недопустимое число точек градуировочной таблицы: %1").arg(*count));
    }
    // done starts at 1 for the count step. For example, with 10 points the progress runs from 1/11
    // to 11/11.
    int done = 1;
    setProgress(done, *count + 1);

    QList<TVD5Y::Point> points;
    for (int i = 0; i < *count; ++i) {
        TVD5Y::Point point;
        // point is filled only when the lambda returns true. If repeat gives up, the read stops
        // before setCalibration, so the model keeps its previous table and never gets a partial
        // one.
        const bool read = repeat([&] {
            const std::optional<QByteArray> answer = confirmedExchange(MeterReadPoint, {double(i)});
            if (!answer)
                return false;
            const MeterPointAnswer p = DecodeMeterPoint(*answer);
            point = {p.gi, p.ge, p.shs};
            return true;
        });
        if (!read)
            return stopped(NoAnswer(QStringLiteral("точка %1").arg(i + 1)));
        points << point;
        setProgress(++done, *count + 1);
    }
    model().setCalibration(points);
    model().RefreshTable();
    return OperationResult::done();
}

OperationResult ReadMeterParameters::run()
{
    Q_EMIT progressText(kLabel);
    int total = 0;
    // Only valid parameter indexes in 0..kLastParameter are counted. The loop below skips the same
    // indexes, so done ends equal to total.
    for (int n = 0; n <= TVD5Y::kLastParameter; ++n)
        total += TVD5Y::IsParameterIndex(n) ? 1 : 0;
    int done = 0;
    setProgress(done, total);
    for (int n = 0; n <= TVD5Y::kLastParameter; ++n) {
        if (!TVD5Y::IsParameterIndex(n))
            continue;
        // The width goes into the request's Width field and also chooses the decoding: 1 reads a
        // byte, 4 reads a float.
        const int width = TVD5Y::ParameterWidth(n);
        const bool read = repeat([&] {
            const std::optional<QByteArray> answer = confirmedExchange(MeterReadParameter, {double(n), double(width)});
            if (!answer)
                return false;
            const double value = DecodeMeterParameter(*answer, width);
            // Each parameter goes into the model as soon as it arrives. A stop midway leaves the
            // earlier parameters already set.
            model().setEEPR_Index(n);
            model().setParameter(n, value);
            return true;
        });
        if (!read)
            return stopped(NoAnswer(QStringLiteral("параметр %1").arg(n)));
        setProgress(++done, total);
    }
    return OperationResult::done();
}

OperationResult ReadMeterValueTable::run()
{
    Q_EMIT progressText(kLabel);
    // Each row with a nonzero second index adds two steps, one per slot. For example, 3 such rows
    // give 6 + 2 = 8.
    int total = 2;  // the current values and the state words
    for (int row = 1; row <= TVD5Y::kValueRows; ++row)
        total += TVD5Y::ValueRowIndexes(row).second != 0 ? 2 : 0;
    int done = 0;
    setProgress(done, total);
    model().clearValueTable();

    for (int row = 1; row <= TVD5Y::kValueRows; ++row) {
        const auto [a, b] = TVD5Y::ValueRowIndexes(row);
        // A row whose second index is 0 is skipped whole, even when its first index is set. This
        // matches how the total was counted.
        if (b == 0)
            continue;
        double values[2] = {TVD5Y::kNoValue, TVD5Y::kNoValue};
        const int indexes[2] = {a, b};
        // A slot with index 0 keeps kNoValue but still advances the progress, so done reaches
        // total.
        for (int s = 0; s < 2; ++s) {
            if (indexes[s] != 0) {
                const bool read = repeat([&] {
                    const std::optional<QByteArray> answer =
                        confirmedExchange(MeterReadParameter, {double(indexes[s]), 4.0});
                    if (answer)
                        values[s] = DecodeMeterParameter(*answer, 4);
                    return answer.has_value();
                });
                if (!read)
                    return stopped(NoAnswer(QStringLiteral("параметр %1").arg(indexes[s])));
            }
            setProgress(++done, total);
        }
        model().setValueRow(row, values[0], values[1]);
    }

    std::optional<QByteArray> values;
    if (!repeat([&] { return (values = exchange(MeterCurrentValues)).has_value(); }))
        return stopped(NoAnswer(QStringLiteral("текущие значения")));
    const MeterCurrentValuesAnswer current = DecodeMeterCurrentValues(*values);
    // Channels 1..16 take the sixteen current floats in order. Channels 17 and 18 take the state
    // words below.
    for (int k = 1; k <= 16; ++k)
        model().setChannel(k, current.values[size_t(k - 1)]);
    setProgress(++done, total);

    std::optional<QByteArray> state;
    if (!repeat([&] { return (state = exchange(MeterState)).has_value(); }))
        return stopped(NoAnswer(QStringLiteral("состояние")));
    const MeterStateAnswer words = DecodeMeterState(*state);
    // The mask keeps bits 0..15 of word 1, so bit 16 (kStateWord1High) does not reach channel 17.
    model().setChannel(17, words.word1 & 0xFFFF);
    model().setChannel(18, words.word2);
    setProgress(++done, total);
    return OperationResult::done();
}

} // namespace zef
