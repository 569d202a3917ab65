#pragma once
// The model of the one meter the console works with: its number, its display, firmware
// version, state words and hot-water modes, calibration points, calculation parameters and
// live values, and the read and write requests through which the screens ask for traffic.
//
// The model holds the values themselves (the settings window shows them and binds to the
// signals). Every value remembers whether the tool holds it for this meter: read from it,
// loaded from a file or typed. Opening another meter clears them all, and a write to a meter
// is refused while a value it would send is not held.
//
// Requests: a screen sets a read code (ReadIndex 1..4) or a write code (WriteIndex 2..4)
// and the model raises OnReadWrite; the handler performs the exchange and ends it with
// IO_Ok, which returns both codes to 0 and tells the outcome.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace zef {

class TVD5Y : public QObject {
    Q_OBJECT
public:
    enum TVD5YSummation { ksNone, ksSummation, ksReady };
    Q_ENUM(TVD5YSummation)

    // Read codes.
    static constexpr int kReadState = 1;        // state words and hot-water modes
    static constexpr int kReadCalibration = 2;  // calibration table
    static constexpr int kReadParameters = 3;   // all calculation parameters
    static constexpr int kReadValueTable = 4;   // parameter value table and live values
    // Write codes.
    static constexpr int kWriteParameter = 2;   // the parameter EEPR_Index
    static constexpr int kWriteCalibration = 3;
    static constexpr int kWriteParameters = 4;  // all parameters 0..6 and 26..116

    static constexpr int kTableSize = 25;        // calibration point slots
    static constexpr int kMinPoints = 2;
    static constexpr int kMaxPoints = 15;
    static constexpr int kInitialPoints = 14;
    static constexpr int kLastParameter = 117;
    static constexpr int kValueRows = 16;
    static constexpr int kChannels = 18;
    static constexpr double kNoValue = -1.0e10;  // a value-table slot without a parameter

    // The texts the end of an exchange puts into the status bar.
    static inline const QString kExchangeDoneText = QStringLiteral("Обмен данными завершен");
    static inline const QString kExchangeFailedText = QStringLiteral("Ошибка обмена данных! Повторите операцию.");

    struct Point {
        float gi = 0;   // the value the meter measures at the point
        float ge = 0;   // the reference flow at the point
        float shs = 0;  // the third value, used while SHS_Active
        bool operator==(const Point &) const = default;
    };

    // A row of the parameter value table: the values of its two parameters (kNoValue for a
    // slot without one), nothing while not read.
    struct ValueRow {
        std::optional<double> low;
        std::optional<double> high;
    };

    explicit TVD5Y(QObject *parent = nullptr);

    // --- the meter ------------------------------------------------------------------------
    // The meter's number is the session's (MeterSession::serial); opening another meter
    // forgets everything read, loaded or typed for the previous one.
    void clearValues();

    // --- display ----------------------------------------------------------------------------
    // Keeps the display bytes (16 cells; missing cells and bytes that are no display code
    // become empty), raises OnChangeState and OnChangeDisplay with the text.
    void setDisplay(QByteArrayView bytes);
    QString Display() const;
    const QByteArray &displayCells() const { return m_cells; }
    int DisplayCursorPos() const { return m_cursorPos; }
    void setDisplayCursorPos(int position) { m_cursorPos = position; }

    QString Version() const { return m_version; }
    void setVersion(const QString &version);

    TVD5YSummation Summation() const { return m_summation; }
    void setSummation(TVD5YSummation summation);

    bool VD5YCompatible() const { return m_compatible; }
    void setVD5YCompatible(bool compatible);

    // --- state words and hot-water modes ------------------------------------------------
    bool stateHeld() const { return m_stateHeld; }
    quint32 StateWord1() const { return m_stateWord1; }
    quint32 StateWord2() const { return m_stateWord2; }
    int CalcMode() const { return m_calcMode; }
    int CurMode() const { return m_curMode; }
    void setStateWord1(quint32 word);
    // Also sets Summation (bit 6 clear: none; bit 6 and bit 17: summation; bit 6 alone:
    // ready), Locked (bit 0) and LockedPlatforma (bit 1).
    void setStateWord2(quint32 word);
    void setCalcMode(int mode);
    void setCurMode(int mode);
    // The four values of a state answer together.
    void setState(int calcMode, quint32 word1, int curMode, quint32 word2);

    bool Locked() const { return m_locked; }
    void setLocked(bool locked);
    bool LockedPlatforma() const { return m_lockedPlatforma; }
    void setLockedPlatforma(bool locked);

    // --- calibration points -----------------------------------------------------------
    int IndexOfTable() const { return m_indexOfTable; }
    void setIndexOfTable(int index);  // 0..24; others are ignored
    // Entry IndexOfTable of the three columns. A write holds the value as typed and, while
    // HardLoading, also goes into the loaded copy.
    float CurValue() const { return m_points[m_indexOfTable].gi; }
    float AbsValue() const { return m_points[m_indexOfTable].ge; }
    float ShsValue() const { return m_points[m_indexOfTable].shs; }
    void setCurValue(float value);
    void setAbsValue(float value);
    void setShsValue(float value);

    // Points in use, 2..15 (14 at start); other values are ignored. While HardLoading the
    // value given, accepted or not, becomes LoadedCount.
    int CountOfTable() const { return m_count; }
    void setCountOfTable(int count);

    const Point &point(int index) const { return m_points.at(index); }
    // The first CountOfTable points.
    QList<Point> points() const;
    // A whole table held at once (read from the meter or loaded): its count (2..15) and
    // points; false, and nothing changed, for a count outside 2..15. `shsHeld` false: the
    // table came without Shs values (a file of a meter that does not check shunting), so
    // they are not held and a write refuses the table while SHS_Active, until they are given.
    bool setCalibration(const QList<Point> &points, bool shsHeld = true);
    // No point held any more (a read found the meter's table unusable).
    void clearCalibration();
    // Whether every value a calibration write would send is held: Gi and Ge of the first
    // CountOfTable points, and Shs while SHS_Active.
    bool calibrationHeld() const;

    // Orders the points in use by Gi, ascending, moving whole points; returns true.
    bool RefreshTable();

    // --- calculation parameters ---------------------------------------------------------
    // Indexes 0..6 and 26..117 are parameters; 7..25 are not used.
    static bool IsParameterIndex(int index);
    // Indexes below 32 travel as one byte, the others as a float.
    static int ParameterWidth(int index);
    // Indexes 2..6 and 28..30 are flag bytes.
    static bool IsFlagByte(int index);

    // The value held for a parameter; nothing while it was never read, loaded or typed.
    std::optional<double> parameter(int index) const;
    // Holds a value: one-byte parameters are rounded to a whole number. Index 117 is not held
    // while SHS_Active is clear (its text reads "0"; a write never sends it then). Indexes
    // that are no parameter are ignored.
    void setParameter(int index, double value);
    // The parameter's text as the parameter table shows it ("" while not held; "0" for 117
    // read while Shs is off).
    QString parameterText(int index) const;
    void clearParameters();
    // Puts back what was held for parameter `index` before a write that did not go through
    // (nothing: not held).
    void restoreParameter(int index, std::optional<double> value);

    int EEPR_Index() const { return m_eeprIndex; }
    void setEEPR_Index(int index);
    // The value of parameter EEPR_Index (0 while not held); a write holds it as typed.
    double EEPR_Value() const { return parameter(m_eeprIndex).value_or(0); }
    void setEEPR_Value(double value) { setParameter(m_eeprIndex, value); }

    // Flag byte FLAGS_P (parameter 28); bit 7 is SHS_Active: the meter measures Shs.
    quint8 FLAG_P() const;
    void setFLAG_P(quint8 flags);
    bool SHS_Active() const { return FLAG_P() & 0x80; }
    // Sets or clears bit 7 of FLAGS_P. While FLAGS_P is not held the bit is remembered but
    // the byte stays not held (its other bits are not known).
    void setSHS_Active(bool active);

    // --- value table and live values ------------------------------------------------------
    // The parameter pair of each row 1..16 (0: no parameter).
    static std::pair<int, int> ValueRowIndexes(int row);
    ValueRow valueRow(int row) const { return m_valueRows.at(row - 1); }
    void setValueRow(int row, double low, double high);
    // Channels 1..16 are the current values, 17 state word 1 (16 bits), 18 state word 2.
    std::optional<double> channel(int k) const { return m_channels.at(k - 1); }
    void setChannel(int k, double value);
    void clearValueTable();

    // --- requests -----------------------------------------------------------------------
    int ReadIndex() const { return m_readIndex; }
    // A write of the value held does nothing; 0 after another value refreshes the table.
    void setReadIndex(int code);
    int WriteIndex() const { return m_writeIndex; }
    void setWriteIndex(int code) { m_writeIndex = code; }
    // The end of an exchange: clears WriteIndex, returns ReadIndex to 0, keeps the outcome
    // and tells it (exchangeFinished, statusText).
    bool IO_Ok() const { return m_ioOk; }
    void setIO_Ok(bool ok);

    // The settings window's requests: read the page 0..3 (read code page + 1), write what
    // the page with request code 1..3 holds (write code + 1), write one parameter.
    void DoReadRequest(int page);
    void DoWriteRequest(int requestCode);
    void DoParameterWrite(int index);

    // --- loaded copy and files --------------------------------------------------------------
    bool HardLoading() const { return m_hardLoading; }
    void setHardLoading(bool on) { m_hardLoading = on; }
    int LoadedCount() const { return m_loadedCount; }
    const Point &loadedPoint(int index) const { return m_loaded.at(index); }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString Directory() const { return m_directory; }
    void setDirectory(const QString &dir) { m_directory = dir; }

Q_SIGNALS:
    // The display, the version or the summation state changed.
    void OnChangeState();
    void OnChangeDisplay(const QString &text);
    // A read or write code was set: perform it now.
    void OnReadWrite();
    void stateWordsChanged();
    void modesChanged();
    void lockChanged();
    void calibrationChanged();
    void parameterChanged(int index);
    void shsActiveChanged(bool active);
    void eeprIndexChanged(int index);
    void valueTableChanged();
    void channelsChanged();
    void exchangeFinished(bool ok);
    // The second panel of the status bar.
    void statusText(const QString &text);
    void compatibleChanged(bool compatible);

private:
    void setPointValue(float Point::*column, float value, int heldBit);

    QByteArray m_cells;
    int m_cursorPos = 0;
    QString m_version;
    TVD5YSummation m_summation = ksNone;
    bool m_compatible = true;

    bool m_stateHeld = false;
    quint32 m_stateWord1 = 0;
    quint32 m_stateWord2 = 0;
    int m_calcMode = 0;
    int m_curMode = 0;
    bool m_locked = false;
    bool m_lockedPlatforma = false;

    std::array<Point, kTableSize> m_points{};
    std::array<quint8, kTableSize> m_pointHeld{};  // bits: 1 Gi, 2 Ge, 4 Shs
    int m_indexOfTable = 1;
    int m_count = kInitialPoints;

    std::array<std::optional<double>, kLastParameter + 1> m_params{};
    bool m_shsBit = false;  // bit 7 of FLAGS_P while the byte is not held
    bool m_shsParameterSeen = false;  // 117 was read or loaded while Shs was off
    int m_eeprIndex = 0;

    std::array<ValueRow, kValueRows> m_valueRows{};
    std::array<std::optional<double>, kChannels> m_channels{};

    int m_readIndex = 0;
    int m_writeIndex = 0;
    bool m_ioOk = false;

    bool m_hardLoading = false;
    std::array<Point, kTableSize> m_loaded{};
    int m_loadedCount = 0;
    QString m_fileName;
    QString m_directory;
};

} // namespace zef
