/*
 * Implements the meter model: setters store a value, mark it as held where that matters, and raise
 * the matching signal. Calibration points live in fixed 25-slot arrays with a held mask per slot,
 * of which only the first CountOfTable are in use; while HardLoading, point and count writes also
 * go into the loaded copy. Parameters are optional values, and bit 7 of FLAGS_P (SHS_Active)
 * decides whether index 117 is kept, falling back to a separate bit while FLAGS_P is not held.
 * Requests are codes raised through OnReadWrite and cleared by setIO_Ok, whose return of ReadIndex
 * to 0 sorts the table.
 */
#include "meter/TVD5Y.h"

#include "meter/MeterDisplay.h"
#include "meter/MeterNumberText.h"
#include "meter/MeterParameters.h"

#include <algorithm>
#include <cmath>

namespace zef {

namespace {

// Bits of m_pointHeld, one per column; a point needs Gi and Ge, plus Shs while SHS_Active.
constexpr quint8 kHeldGi = 1;
constexpr quint8 kHeldGe = 2;
constexpr quint8 kHeldShs = 4;
// Parameter index of FLAGS_P, whose bit 7 is SHS_Active.
constexpr int kFlagsP = 28;
constexpr int kShsParameter = 117;

} // namespace

TVD5Y::TVD5Y(QObject *parent)
    : QObject(parent)
    , m_cells(kMeterDisplayCells, char(kMeterEmptyCell))
{
}

void TVD5Y::clearValues()
{
    // VD5YCompatible, HardLoading, the file name and directory, IndexOfTable, EEPR_Index and the
    // request codes are kept.
    m_cells = QByteArray(kMeterDisplayCells, char(kMeterEmptyCell));
    m_cursorPos = 0;
    m_version.clear();
    m_summation = ksNone;
    m_stateHeld = false;
    m_stateWord1 = m_stateWord2 = 0;
    m_calcMode = m_curMode = 0;
    // Taken before clearing, so lockChanged fires only when a lock actually goes away.
    const bool wasLocked = m_locked || m_lockedPlatforma;
    m_locked = m_lockedPlatforma = false;
    m_points = {};
    m_pointHeld = {};
    m_count = kInitialPoints;
    m_loaded = {};
    m_loadedCount = 0;
    m_params = {};
    m_shsBit = false;
    m_valueRows = {};
    m_channels = {};
    Q_EMIT OnChangeState();
    Q_EMIT OnChangeDisplay(Display());
    Q_EMIT stateWordsChanged();
    Q_EMIT modesChanged();
    if (wasLocked)
        Q_EMIT lockChanged();
    Q_EMIT calibrationChanged();
    // -1 tells listeners that every parameter changed at once.
    Q_EMIT parameterChanged(-1);
    Q_EMIT shsActiveChanged(false);
    Q_EMIT valueTableChanged();
    Q_EMIT channelsChanged();
}

void TVD5Y::setDisplay(QByteArrayView bytes)
{
    m_cells = MeterDisplayCells(bytes);
    Q_EMIT OnChangeState();
    Q_EMIT OnChangeDisplay(Display());
}

QString TVD5Y::Display() const
{
    return MeterDisplayText(m_cells);
}

void TVD5Y::setVersion(const QString &version)
{
    m_version = version;
    Q_EMIT OnChangeState();
}

void TVD5Y::setSummation(TVD5YSummation summation)
{
    m_summation = summation;
    Q_EMIT OnChangeState();
}

void TVD5Y::setVD5YCompatible(bool compatible)
{
    m_compatible = compatible;
    Q_EMIT compatibleChanged(compatible);
}

void TVD5Y::setStateWord1(quint32 word)
{
    // Only the low 17 bits are kept: 0xFFFFFFFF is stored as 0x1FFFF.
    m_stateWord1 = word & 0x1FFFF;
    Q_EMIT stateWordsChanged();
}

void TVD5Y::setStateWord2(quint32 word)
{
    m_stateWord2 = word;
    // 0x40 gives ksReady, 0x20040 gives ksSummation, and 0x20000 gives ksNone because bit 6 is
    // clear.
    const bool startAllowed = word & (1u << 6);
    const bool summing = word & (1u << 17);
    setSummation(!startAllowed ? ksNone : summing ? ksSummation : ksReady);
    Q_EMIT stateWordsChanged();
    setLocked(word & 0x01);
    setLockedPlatforma(word & 0x02);
}

void TVD5Y::setCalcMode(int mode)
{
    m_calcMode = mode;
    Q_EMIT modesChanged();
}

void TVD5Y::setCurMode(int mode)
{
    if (mode == m_curMode)
        return;
    m_curMode = mode;
    Q_EMIT modesChanged();
}

void TVD5Y::setState(int calcMode, quint32 word1, int curMode, quint32 word2)
{
    // Marked held before the setters run, so handlers of their signals already see stateHeld true.
    m_stateHeld = true;
    setCalcMode(calcMode);
    setStateWord1(word1);
    setCurMode(curMode);
    setStateWord2(word2);
}

void TVD5Y::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    Q_EMIT lockChanged();
}

void TVD5Y::setLockedPlatforma(bool locked)
{
    if (locked == m_lockedPlatforma)
        return;
    m_lockedPlatforma = locked;
    Q_EMIT lockChanged();
}

void TVD5Y::setIndexOfTable(int index)
{
    // Other indexes leave the cursor where it was, which keeps m_indexOfTable in 0..24 for the
    // column setters.
    if (index >= 0 && index < kTableSize)
        m_indexOfTable = index;
}

void TVD5Y::setPointValue(float Point::*column, float value, int heldBit)
{
    // Writes the chosen column of slot IndexOfTable through the member pointer and adds that
    // column's held bit to the ones already set.
    m_points[m_indexOfTable].*column = value;
    m_pointHeld[m_indexOfTable] |= quint8(heldBit);
    if (m_hardLoading)
        m_loaded[m_indexOfTable].*column = value;
    Q_EMIT calibrationChanged();
}

void TVD5Y::setCurValue(float value) { setPointValue(&Point::gi, value, kHeldGi); }
void TVD5Y::setAbsValue(float value) { setPointValue(&Point::ge, value, kHeldGe); }
void TVD5Y::setShsValue(float value) { setPointValue(&Point::shs, value, kHeldShs); }

void TVD5Y::setCountOfTable(int count)
{
    // The loaded count takes the value before validation, so an out-of-range count is still
    // recorded.
    if (m_hardLoading)
        m_loadedCount = count;
    if (count < kMinPoints || count > kMaxPoints || count == m_count)
        return;
    m_count = count;
    Q_EMIT calibrationChanged();
}

QList<TVD5Y::Point> TVD5Y::points() const
{
    // Only the points in use; the slots past m_count are left out.
    return QList<Point>(m_points.begin(), m_points.begin() + m_count);
}

bool TVD5Y::setCalibration(const QList<Point> &points, bool shsHeld)
{
    const int count = int(points.size());
    // Refused before anything changes, so the old table stays.
    if (count < kMinPoints || count > kMaxPoints)
        return false;
    m_count = count;
    // Slots past the new count are zeroed and not held, so no earlier point remains.
    m_points = {};
    m_pointHeld = {};
    for (int i = 0; i < count; ++i) {
        m_points[i] = points[i];
        // With shsHeld false the mask is 3, so calibrationHeld fails for the point while
        // SHS_Active.
        m_pointHeld[i] = kHeldGi | kHeldGe | (shsHeld ? kHeldShs : 0);
    }
    if (m_hardLoading) {
        m_loaded = m_points;
        m_loadedCount = count;
    }
    Q_EMIT calibrationChanged();
    return true;
}

void TVD5Y::clearCalibration()
{
    m_points = {};
    m_pointHeld = {};
    Q_EMIT calibrationChanged();
}

bool TVD5Y::calibrationHeld() const
{
    // With SHS_Active, needed is 7, and one point holding only Gi and Ge (mask 3) makes the whole
    // table not held.
    const quint8 needed = kHeldGi | kHeldGe | (SHS_Active() ? kHeldShs : 0);
    for (int i = 0; i < m_count; ++i)
        if ((m_pointHeld[i] & needed) != needed)
            return false;
    return true;
}

bool TVD5Y::RefreshTable()
{
    // Whole points move together, with what is known of them; their values stay exact.
    std::array<std::pair<Point, quint8>, kTableSize> rows;
    for (int i = 0; i < m_count; ++i)
        rows[i] = {m_points[i], m_pointHeld[i]};
    // stable_sort keeps points with equal Gi in their current order; slots past m_count are not
    // touched.
    std::stable_sort(rows.begin(), rows.begin() + m_count,
                     [](const auto &a, const auto &b) { return a.first.gi < b.first.gi; });
    bool moved = false;
    for (int i = 0; i < m_count; ++i) {
        // Whole points are compared, so calibrationChanged fires only when the order changed.
        moved = moved || !(m_points[i] == rows[i].first);
        m_points[i] = rows[i].first;
        m_pointHeld[i] = rows[i].second;
    }
    if (moved)
        Q_EMIT calibrationChanged();
    return true;
}

bool TVD5Y::IsParameterIndex(int index)
{
    return IsMeterParameter(index);
}

int TVD5Y::ParameterWidth(int index)
{
    // A zero width falls through to the rule below: 20 gives 1, 40 gives 4.
    if (const int width = MeterParameterWidth(index))
        return width;
    // A number the meter does not have would still travel by the wire's rule.
    return index < 32 ? 1 : 4;
}

bool TVD5Y::IsFlagByte(int index)
{
    return IsMeterFlagByte(index);
}

std::optional<double> TVD5Y::parameter(int index) const
{
    if (!IsParameterIndex(index))
        return std::nullopt;
    return m_params[index];
}

void TVD5Y::setParameter(int index, double value)
{
    if (!IsParameterIndex(index))
        return;
    if (ParameterWidth(index) == 1)
        value = std::isfinite(value) ? std::round(value) : 0.0;
    if (index == kShsParameter && !SHS_Active()) {
        // The meter does not measure Shs: what it says of 117 is no value to keep or write.
        m_params[index].reset();
        // Lets parameterText still show "0" for 117.
        m_shsParameterSeen = true;
        Q_EMIT parameterChanged(index);
        return;
    }
    // Sampled before the store, because writing FLAGS_P can flip SHS_Active.
    const bool shsBefore = SHS_Active();
    m_params[index] = value;
    Q_EMIT parameterChanged(index);
    if (index == kFlagsP && SHS_Active() != shsBefore)
        Q_EMIT shsActiveChanged(SHS_Active());
}

QString TVD5Y::parameterText(int index) const
{
    const std::optional<double> value = parameter(index);
    // With Shs off, 117 shows "0" once anything arrived for it, and an empty text otherwise.
    if (index == kShsParameter && !SHS_Active())
        return value || m_shsParameterSeen ? QStringLiteral("0") : QString();
    if (!value)
        return {};
    // One-byte values show as whole numbers, except 31, which uses the general number text.
    if (ParameterWidth(index) == 1 && index != 31)
        return QString::number(qint64(*value));
    return ParameterValueText(*value);
}

void TVD5Y::clearParameters()
{
    const bool shsBefore = SHS_Active();
    // The fallback bit is cleared too, so SHS_Active ends false; the signal fires only if it was
    // true.
    m_params = {};
    m_shsParameterSeen = false;
    m_shsBit = false;
    Q_EMIT parameterChanged(-1);
    if (shsBefore)
        Q_EMIT shsActiveChanged(false);
}

void TVD5Y::restoreParameter(int index, std::optional<double> value)
{
    if (!IsParameterIndex(index))
        return;
    // A held value goes back through setParameter, with its rounding and Shs handling.
    if (value) {
        setParameter(index, *value);
        return;
    }
    const bool shsBefore = SHS_Active();
    // Emptying FLAGS_P makes SHS_Active fall back to m_shsBit, hence the comparison.
    m_params[index].reset();
    Q_EMIT parameterChanged(index);
    if (SHS_Active() != shsBefore)
        Q_EMIT shsActiveChanged(SHS_Active());
}

void TVD5Y::setEEPR_Index(int index)
{
    m_eeprIndex = index;
    Q_EMIT eeprIndexChanged(index);
}

quint8 TVD5Y::FLAG_P() const
{
    const std::optional<double> flags = m_params[kFlagsP];
    // While the byte is not held, only bit 7 is known: 0x80 or 0.
    if (!flags)
        return m_shsBit ? 0x80 : 0;
    // Clamped into a byte: 300 reads as 255.
    return quint8(qBound(0.0, *flags, 255.0));
}

void TVD5Y::setFLAG_P(quint8 flags)
{
    setParameter(kFlagsP, flags);
}

void TVD5Y::setSHS_Active(bool active)
{
    if (active == SHS_Active())
        return;
    // A held byte has bit 7 changed inside it (0x05 becomes 0x85), and setParameter then raises
    // shsActiveChanged.
    if (m_params[kFlagsP]) {
        setFLAG_P(active ? quint8(FLAG_P() | 0x80) : quint8(FLAG_P() & 0x7F));
        return;
    }
    m_shsBit = active;
    Q_EMIT shsActiveChanged(active);
}

std::pair<int, int> TVD5Y::ValueRowIndexes(int row)
{
    return MeterValueRowIndexes(row);
}

void TVD5Y::setValueRow(int row, double low, double high)
{
    // Rows and channels count from 1; numbers outside the range are ignored without a signal.
    if (row < 1 || row > kValueRows)
        return;
    m_valueRows[row - 1] = {low, high};
    Q_EMIT valueTableChanged();
}

void TVD5Y::setChannel(int k, double value)
{
    if (k < 1 || k > kChannels)
        return;
    m_channels[k - 1] = value;
    Q_EMIT channelsChanged();
}

void TVD5Y::clearValueTable()
{
    m_valueRows = {};
    m_channels = {};
    Q_EMIT valueTableChanged();
    Q_EMIT channelsChanged();
}

void TVD5Y::setReadIndex(int code)
{
    // Setting the same code does nothing, so a repeated 0 does not sort again.
    if (code == m_readIndex)
        return;
    m_readIndex = code;
    // A return to 0 ends a read, and RefreshTable then orders the points by Gi.
    if (code == 0)
        RefreshTable();
}

void TVD5Y::setIO_Ok(bool ok)
{
    // Both codes are cleared before the signals, so their handlers see no request pending.
    m_writeIndex = 0;
    setReadIndex(0);
    m_ioOk = ok;
    Q_EMIT exchangeFinished(ok);
    Q_EMIT statusText(ok ? kExchangeDoneText : kExchangeFailedText);
}

void TVD5Y::DoReadRequest(int page)
{
    // Set directly, not through setReadIndex: page 0 becomes code 1, page 3 code 4.
    m_readIndex = page + 1;
    Q_EMIT OnReadWrite();
}

void TVD5Y::DoWriteRequest(int requestCode)
{
    // Request code 1 becomes write code 2, and 3 becomes 4.
    m_writeIndex = requestCode + 1;
    Q_EMIT OnReadWrite();
}

void TVD5Y::DoParameterWrite(int index)
{
    // Set before the write code, so the handler of OnReadWrite knows which parameter to send.
    setEEPR_Index(index);
    m_writeIndex = kWriteParameter;
    Q_EMIT OnReadWrite();
}

} // namespace zef
