#pragma once
// "Считать версию ПО": the version the panel runs and what its boot loader holds.
//
// The information area gives the panel's kind and firmware version; the panel's generation
// follows from that version as it does when connecting (so the layout of the files read next
// does too). The boot status block gives the version in FLASH, the staged byte count and,
// from 02.00 on, the staged checksum. Each goes to the log as lines; a status block that
// does not come gives "Данные ПО не были считаны".

#include "link/Operation.h"

#include <QString>

namespace zef {

class FirmwareLog;
struct PanelState;

inline constexpr char16_t kStatusReadText[] = u"Данные ПО считаны";
inline constexpr char16_t kStatusNotReadText[] = u"Данные ПО не были считаны";

// "Версия ПО ЗЕФ-1: 02.00": the version the panel reported and its model name.
QString PanelVersionLine(const PanelState &panel);

class FirmwareVersionRead : public Operation {
    Q_OBJECT
public:
    FirmwareVersionRead(PanelLink &link, PanelState &panel, FirmwareLog &log, QObject *parent = nullptr);

protected:
    OperationResult run() override;

private:
    PanelState &m_panel;
    FirmwareLog &m_log;
};

} // namespace zef
