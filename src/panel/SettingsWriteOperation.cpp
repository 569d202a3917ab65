#include "panel/SettingsWriteOperation.h"

#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "link/PanelLink.h"
#include "panel/PanelSettings.h"
#include "panel/PanelState.h"

namespace zef {

namespace {

constexpr int kModbusAddressOffset = 4;

// The answer to a write of the settings block (`length` bytes at address 0) that may move the
// panel: the echo of that write from the old or the new slave address.
AnswerRule MovingWriteAnswer(quint8 oldSlave, quint8 newSlave, quint16 length)
{
    AnswerRule rule;
    const AnswerRule fromOld = PanelWriteAnswer(oldSlave, 0, length);
    const AnswerRule fromNew = PanelWriteAnswer(newSlave, 0, length);
    rule.length = kPanelWriteAnswerSize;
    rule.accepts = [fromOld, fromNew](QByteArrayView answer) {
        return fromOld.accept(answer) || fromNew.accept(answer);
    };
    return rule;
}

QString FieldList(const QList<Setting> &settings)
{
    QStringList names;
    for (Setting s : settings)
        names << QStringLiteral("«%1»").arg(FieldOf(s).label);
    return names.join(QStringLiteral(", "));
}

} // namespace

SettingsWriteOperation::SettingsWriteOperation(PanelLink &link, const PanelState &panel, PanelSettings &settings,
                                               QObject *parent)
    : Operation(&link, parent)
    , m_panel(panel)
    , m_settings(settings)
{
}

OperationResult SettingsWriteOperation::fail(Failure failure, const QString &message)
{
    m_failure = failure;
    Q_EMIT statusText(message);
    return OperationResult::failed(message);
}

std::optional<QByteArray> SettingsWriteOperation::readBlock(quint8 slave, int length)
{
    PanelLink &link = *this->link();
    if (!link.Transact(PanelReadRequest(slave, FnRead, 0, quint16(length)), PanelReadAnswer(slave, FnRead, length)))
        return std::nullopt;
    return ReadAnswerData(link.rxBuffer());
}

OperationResult SettingsWriteOperation::run()
{
    m_failure = Failure::None;
    m_badSetting.reset();
    m_differing.clear();
    m_addressMoved.reset();
    m_sent.clear();
    Q_EMIT statusText(QString());

    const int length = SettingsLength(m_panel.FFirmwareV113);
    if (!m_settings.isWritable() || m_settings.block().size() != length)
        return fail(Failure::NoBlock, kNoDataToWriteText);

    // The marked values as they are now: what the user types while the panel is asked goes
    // out at the next press, never unchecked with this one.
    QList<std::pair<Setting, QString>> changes;
    for (int i = 0; i < kSettingCount; ++i) {
        const Setting s = SettingAt(i);
        if (m_settings.isMarked(s) && m_settings.isAvailable(s))
            changes.append({s, m_settings.entry(s)});
    }
    for (const auto &[setting, entry] : changes) {
        const QString why = CheckSetting(setting, entry);
        if (!why.isEmpty()) {
            m_badSetting = setting;
            return fail(Failure::BadField, why);
        }
    }

    Q_EMIT statusText(kWritingText);
    Q_EMIT progressText(kWritingText);
    PanelLink &link = *this->link();
    const quint8 oldSlave = link.settings().addrModbus;

    // The panel's block as it is now, from the panel the held block came from.
    setProgress(0, 3);
    const std::optional<QByteArray> current = readBlock(oldSlave, length);
    if (stopRequested())
        return OperationResult::cancelled();
    if (!current)
        return fail(Failure::NoAnswer, kWriteErrorText);
    if (BlockSerial(*current) != BlockSerial(m_settings.block())) {
        const quint32 serial = BlockSerial(*current);
        m_settings.dropBlock();
        return fail(Failure::OtherPanel,
                    kWriteErrorText
                        + QStringLiteral(": отвечает другой прибор (серийный номер %1), считайте данные заново")
                              .arg(serial));
    }

    QByteArray block = *current;
    for (const auto &[setting, entry] : changes) {
        if (!EncodeSetting(setting, entry, block)) {
            m_badSetting = setting;
            return fail(Failure::BadField, CheckSetting(setting, entry));
        }
    }
    const quint8 newSlave = U8At(block, kModbusAddressOffset);
    if (stopRequested())
        return OperationResult::cancelled();

    // From here on the write may have been applied: a cancel no longer stops the check.
    setProgress(1, 3);
    m_sent = block;
    const bool answered = link.Transact(PanelWriteRequest(oldSlave, 0, block), MovingWriteAnswer(oldSlave, newSlave, quint16(block.size())));

    // The block read back counts only when it is this panel's.
    setProgress(2, 3);
    const quint32 serial = BlockSerial(block);
    auto readOurs = [&](quint8 at) -> std::optional<QByteArray> {
        auto b = readBlock(at, length);
        return b && BlockSerial(*b) == serial ? b : std::nullopt;
    };
    std::optional<QByteArray> readBack;
    quint8 slave = oldSlave;
    if (newSlave != oldSlave) {
        // A panel that took its new address answers only there. An answer that went missing
        // does not tell whether it did, so look there either way.
        readBack = readOurs(newSlave);
        if (readBack)
            slave = newSlave;
        else
            readBack = readOurs(oldSlave);
    } else {
        // Read back even when the write's answer went missing: the panel may have taken it.
        readBack = readOurs(oldSlave);
    }
    if (slave != oldSlave) {
        link.mutableSettings().addrModbus = slave;
        m_addressMoved = slave;
    }
    setProgress(3, 3);

    if (!readBack && !answered)
        return fail(Failure::NoAnswer,
                    kWriteErrorText
                        + QStringLiteral(": панель не подтвердила запись, параметры могли быть записаны. "
                                         "Считайте данные, чтобы проверить"));
    if (!readBack)
        return fail(Failure::NotConfirmed,
                    kWriteErrorText + QStringLiteral(": записанные параметры не удалось считать для проверки"));

    for (int i = 0; i < kSettingCount; ++i) {
        const Setting s = SettingAt(i);
        if (SettingInBlock(s, length) && DecodeSetting(s, *readBack) != DecodeSetting(s, block))
            m_differing << s;
    }
    m_settings.takeWrittenBlock(*readBack, m_differing.isEmpty());
    if (!m_differing.isEmpty() && !answered)
        return fail(Failure::NoAnswer, kWriteErrorText + QStringLiteral(": панель не ответила на запись и не сохранила ")
                                           + FieldList(m_differing));
    if (!m_differing.isEmpty())
        return fail(Failure::Differs, kWriteErrorText + QStringLiteral(": прибор не сохранил ") + FieldList(m_differing));
    // Written: confirmed by the block read back, whether or not the write's own answer came.
    Q_EMIT statusText(kWrittenText);
    return OperationResult::done(kWrittenText);
}

} // namespace zef
