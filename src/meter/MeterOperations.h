#pragma once
// The reads and writes of a meter's internal settings, each a long operation: read codes 1..4
// (state words and modes; the calibration table; all calculation parameters; the parameter
// value table with the live values) and write codes 2..4 (one parameter; the calibration
// table; all parameters). They address the meter whose number the model holds and fill the
// model as the answers come.
//
// Every item (a parameter, a point, a value) is asked again when its exchange fails, up to
// the item tries (none: until cancelled). The operation is done only when every item was
// answered; a cancel or an item that never answered ends it cancelled or failed, and what
// was read so far stays in the model. A write is checked before anything is sent (every
// value it sends is held by the model for this meter and fits its field) and each item is
// read back from the meter and compared with what was sent. Values that may be written back
// are taken only from answers that are surely their own requests' (confirmedExchange).

#include "link/Operation.h"
#include "link/PanelLink.h"
#include "meter/MeterLocks.h"

#include <QByteArray>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace zef {

class PanelLink;
class TVD5Y;

class MeterOperation : public Operation {
    Q_OBJECT
public:
    // How often one item is asked before the operation fails (each time with the link's
    // PackPovt tries); 0: until cancelled.
    void setItemTries(int tries) { m_itemTries = tries; }
    int itemTries() const { return m_itemTries; }

protected:
    MeterOperation(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent);

    TVD5Y &model() const { return m_model; }
    quint32 serial() const;
    // One exchange with the meter (see MeterTransact); nothing once a cancel was asked for.
    std::optional<QByteArray> exchange(quint8 command, std::initializer_list<double> values = {});
    // An exchange whose answer names no index (a parameter, a point, the point count): its
    // value is kept, shown and may be written back, so it must be this request's. An answer
    // the link cannot vouch for (its try went out while an earlier try's answer was owed, so
    // that answer could have come in its place) is asked for again until one comes that the
    // link vouches for.
    std::optional<QByteArray> confirmedExchange(quint8 command, std::initializer_list<double> values = {});
    // Runs `item` until it returns true, at most itemTries() times; false when it never did
    // or a cancel came.
    bool repeat(const std::function<bool()> &item);
    // The end of an item that did not succeed: cancelled when a cancel was asked for, else a
    // failure with `message`.
    OperationResult stopped(const QString &message) const;
    // Writes parameter `index` with `value` and reads it back; true when the meter holds it.
    bool writeParameterOnce(int index, double value);
    // Before a write of `kind`: asks the meter's state words (0x08, kept in the model) and
    // tells why the write must not be sent (a lock that guards it, or no state answer); empty
    // when it may.
    QString lockRefusal(MeterWriteKind kind);
    // Reads the mode byte FLAGS_P into the model: its bit 7 says whether the meter keeps a
    // Shs value per calibration point. False when it did not come.
    bool readShsMode();

private:
    TVD5Y &m_model;
    PanelLink &m_panelLink;
    quint32 m_serial;
    int m_itemTries = 1;
};

// Read code 1: state words and hot-water modes (command 0x08).
class ReadMeterState : public MeterOperation {
    Q_OBJECT
public:
    ReadMeterState(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Read code 2: the mode byte FLAGS_P (whether the points carry Shs), the number of
// calibration points (0x07), then every point (0x2B). The model takes the table only when the
// meter gave a usable count and every point; a count outside 2..15 leaves no point held.
class ReadMeterCalibration : public MeterOperation {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Чтение градуировочной таблицы");
    ReadMeterCalibration(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Read code 3: parameters 0..6 and 26..117 (0x0E; one byte below 32, a float from 32).
class ReadMeterParameters : public MeterOperation {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Считывание параметров");
    ReadMeterParameters(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Read code 4: the parameter pairs of the value table (0x0E), the current values (0x7B) and
// the state words as channels 17 and 18 (0x08).
class ReadMeterValueTable : public MeterOperation {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Идет считывание уставок с прибора...");
    ReadMeterValueTable(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Write code 2: the parameter EEPR_Index (0x0A), read back.
//
// Every write asks the meter's state words first and sends nothing while the lock guarding it
// is set (MeterLocks) or the state does not come.
class WriteMeterParameter : public MeterOperation {
    Q_OBJECT
public:
    WriteMeterParameter(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Write code 3: the number of points (0x06, read back with 0x07), then every point (0x2A,
// and 0x16 while the meter measures Shs), each read back with 0x2B. A count the meter did
// not take stops the write before any point is sent. A table of fewer than 3 points is not
// sent: a meter's conversion needs at least three. Whether Shs goes too is the meter's mode
// byte, read inside the write: a meter keeping Shs is not sent a table without it.
class WriteMeterCalibration : public MeterOperation {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Запись градуировочной таблицы");
    WriteMeterCalibration(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}

protected:
    OperationResult run() override;
};

// Write code 4: parameters 0..6 and 26..116, each read back. Index 117 is written only on
// its own (write code 2); 7..25 never.
class WriteMeterParameters : public MeterOperation {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("Загрузка параметров");
    WriteMeterParameters(PanelLink &link, TVD5Y &model, quint32 serial, QObject *parent = nullptr)
        : MeterOperation(link, model, serial, parent) {}
    // Only these parameters (of 0..6 and 26..116), in this order; all of them when never set.
    // An index outside that set refuses the write.
    void setIndexes(const QList<int> &indexes) { m_indexes = indexes; }

protected:
    OperationResult run() override;

private:
    std::optional<QList<int>> m_indexes;
};

// The operation of a read code (1..4) or, when that is 0, of a write code (2..4) for the meter
// `serial`; null when neither names one.
std::unique_ptr<MeterOperation> MakeMeterOperation(PanelLink &link, TVD5Y &model, quint32 serial, int readCode,
                                                   int writeCode);

} // namespace zef
