/*
 * Fills PanelState from the information area and renders its firmware version, caption and serial
 * as display text.
 */
#include "panel/PanelState.h"

#include "link/Bytes.h"
#include "panel/NameTables.h"

namespace zef {

void PanelState::applyInformation(QByteArrayView data)
{
    FModules = U8At(data, 0);
    FFwVersion = U16At(data, 1);
    const quint8 kind = U8At(data, 37);
    FPanelKind = kind > 1 ? 0 : kind;
    // 0x0113 sets only FFirmwareV113; 0x0200 and later set both flags.
    FFirmwareV113 = FFwVersion >= 0x0113;
    FFirmwareV2 = FFwVersion >= 0x0200;
    stateKnown = true;
}

QString PanelState::firmwareText() const
{
    auto hex2 = [](int b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); };
    return hex2(FFwVersion >> 8) + u'.' + hex2(FFwVersion & 0xFF);
}

QString PanelState::caption() const
{
    return PanelCaption(FPanelKind, FModules);
}

QString PanelState::serialText() const
{
    return QStringLiteral("№ ") + QString::number(FPanelSerial);
}

} // namespace zef
