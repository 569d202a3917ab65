#pragma once
// Reading a few of a meter's calculation parameters rather than all 99: the mode byte FLAGS_P
// before a calibration table is saved or written (whether the meter keeps Shs per point), or
// one parameter to see what the meter holds after it was written.

#include "meter/MeterOperations.h"

#include <QList>

namespace zef {

// Reads the parameters `indexes` (each a parameter the meter has) into the model, in the
// order given, with command 0x0E as the full parameter read does.
class ReadMeterParameterList : public MeterOperation {
    Q_OBJECT
public:
    ReadMeterParameterList(PanelLink &link, TVD5Y &model, quint32 serial, const QList<int> &indexes,
                           QObject *parent = nullptr);

protected:
    OperationResult run() override;

private:
    QList<int> m_indexes;
};

} // namespace zef
