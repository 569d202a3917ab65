/*
 * Reads the information area, applies it to the panel state and logs the running version. It then
 * reads the boot status block and logs the FLASH version, the staged byte count and, from 02.00
 * on, the checksum. A stop is checked after each read.
 */
#include "firmware/FirmwareVersionRead.h"

#include "firmware/BootLoader.h"
#include "firmware/FirmwareLog.h"
#include "link/PanelLink.h"
#include "panel/NameTables.h"
#include "panel/PanelState.h"

namespace zef {

namespace {

QString Hex2(int byte)
{
    // Only the low byte is used, as two uppercase hex digits: for 0x0200, version >> 8 gives "02"
    // and version gives "00".
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString PanelVersionLine(const PanelState &panel)
{
    return QStringLiteral("Версия ПО ") + PanelName(panel.FPanelKind) + QStringLiteral(": ") + panel.firmwareText();
}

FirmwareVersionRead::FirmwareVersionRead(PanelLink &link, PanelState &panel, FirmwareLog &log, QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_log(log)
{
}

OperationResult FirmwareVersionRead::run()
{
    BootLoader loader(*link());
    m_log.addSeparator();

    const std::optional<QByteArray> information = loader.readInformation();
    if (information) {
        m_panel.applyInformation(*information);
        m_log.addLine(PanelVersionLine(m_panel));
        m_log.addLine(QString());
    }
    if (stopRequested())
        return OperationResult::cancelled();

    const std::optional<BootStatus> status = loader.readStatus(kBootStatusLength);
    if (stopRequested())
        return OperationResult::cancelled();
    if (!status) {
        m_log.addLine(QString::fromUtf16(kStatusNotReadText));
        Q_EMIT statusText(QString::fromUtf16(kStatusNotReadText));
        return OperationResult::failed(QString::fromUtf16(kStatusNotReadText));
    }
    const quint16 version = status->flashVersion();
    m_log.addLine(QStringLiteral("Версия ПО во FLASH-памяти: ") + Hex2(version >> 8) + u'.' + Hex2(version));
    m_log.addLine(QStringLiteral("Кол-во байт: ") + QString::number(static_cast<qint32>(status->stagedCount())));
    // The checksum is shown only when the FLASH version is 02.00 or later, as eight uppercase hex
    // digits.
    if (version >= 0x0200)
        m_log.addLine(QStringLiteral("Контрольная сумма: ")
                      + QStringLiteral("%1").arg(status->stagedCrc(), 8, 16, QLatin1Char('0')).toUpper());
    m_log.addLine(QString::fromUtf16(kStatusReadText));
    Q_EMIT statusText(QString::fromUtf16(kStatusReadText));
    // A status read without the information area still logs its lines, but the run then fails with
    // a read error.
    if (!information)
        return OperationResult::failed(QStringLiteral("Ошибка чтения"));
    return OperationResult::done(QString::fromUtf16(kStatusReadText));
}

} // namespace zef
