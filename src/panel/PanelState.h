#pragma once
// What the tool knows about the connected panel: its identity, radio modules, firmware
// generation and kind. Filled by the connect sequence and by the settings page.

#include <QByteArrayView>
#include <QString>

namespace zef {

constexpr int kIdentityReadLength = 130;  // the connect sequence always reads 130 bytes
constexpr int kStateReadLength = 38;      // information area 0..37

struct PanelState {
    quint32 FPanelSerial = 0;
    quint8 FModules = 0;       // bit 0 Wi-Fi, bit 1 Bluetooth, bit 2 LoRa
    quint16 FFwVersion = 0;
    quint8 FPanelKind = 0;     // 0 "ЗЕФ-1", 1 "ЮК-ДУ"
    bool FFirmwareV113 = false;  // extended settings block and network status
    bool FFirmwareV2 = false;    // second hardware and firmware generation
    bool stateKnown = false;     // the information area was read since the last connect

    // Takes modules, firmware version and kind from the data bytes of the information area
    // (address 0 on); a kind other than 0 or 1 counts as 0.
    void applyInformation(QByteArrayView data);

    // Firmware version as shown: "01.13", "02.00".
    QString firmwareText() const;
    // ЗЕФ-1-WF/LR
    QString caption() const;
    // "№ " + serial in decimal
    QString serialText() const;
};

} // namespace zef
