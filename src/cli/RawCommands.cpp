// read and raw: a look at the panel's memory and a frame sent as it is, for fault finding.
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "link/AnswerRule.h"
#include "link/Frames.h"
#include "panel/SecretFilter.h"

namespace zef::cli {

namespace {

bool ParseNumber(const QString &text, qint64 max, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? text.mid(2).toLongLong(&ok, 16)
                                                                                  : text.toLongLong(&ok, 10);
    if (!ok || v < 0 || v > max)
        return false;
    *value = v;
    return true;
}

// The bytes as hex pairs; the keys of the settings block as "**".
QString HexLine(const QByteArray &bytes, const QList<ByteRange> &secrets)
{
    return HideHexBytes(QString::fromLatin1(bytes.toHex(' ').toUpper()), 0, secrets);
}

} // namespace

int RunRead(CliSession &session, const QStringList &args)
{
    qint64 function = 0, address = 0, length = 0;
    if (args.size() != 3 || !ParseNumber(args.at(0), 255, &function) || (function != FnRead && function != FnReadInfo)
        || !ParseNumber(args.at(1), 0xFFFFFFFF, &address) || !ParseNumber(args.at(2), 0xFFFF - 6, &length))
        return UsageError(session, QStringLiteral("read"));
    PanelLink &link = session.link();
    const QByteArray request = PanelReadRequest(link.settings().addrModbus, quint8(function), quint32(address),
                                                quint16(length));
    if (!link.Transact(request, PanelReadAnswer(link.settings().addrModbus, quint8(function), int(length)))) {
        session.err(QStringLiteral("Ошибка чтения"));
        return kExitFailed;
    }
    const QByteArray data = ReadAnswerData(link.rxBuffer());
    session.out(HexLine(data, function == FnRead ? SecretsInData(quint32(address), int(data.size())) : QList<ByteRange>()));
    return kExitOk;
}

int RunRaw(CliSession &session, const QStringList &args)
{
    const QByteArray frame = QByteArray::fromHex(args.join(QString()).toLatin1());
    if (args.isEmpty() || frame.isEmpty())
        return UsageError(session, QStringLiteral("raw"));
    PanelLink &link = session.link();
    // A panel or meter frame gets the checks of its kind (a damaged answer is asked again);
    // other bytes take whatever comes back.
    SecretFilter secrets;
    secrets.request(frame);
    if (!link.Transact(frame, AnswerRuleFor(frame))) {
        // Bytes that came are shown all the same: they tell what is wrong with the line.
        const QByteArray &arrived = link.lastExchange().noiseBytes;
        if (arrived.isEmpty()) {
            session.err(QStringLiteral("Нет ответа"));
        } else {
            session.out(HexLine(arrived, secrets.noise(arrived)));
            session.err(QStringLiteral("Пришедшие байты не являются ответом на кадр (повреждены, неполны или "
                                       "относятся к другому запросу)"));
        }
        return kExitFailed;
    }
    session.out(HexLine(link.rxBuffer(), secrets.answer(link.rxBuffer())));
    return kExitOk;
}

} // namespace zef::cli
