#pragma once
// Where secrets travel in panel frames, so that printed logs and hex dumps can hide them: the
// Wi-Fi key and the three LoRaWAN keys of the settings block, inside a write to the block and
// inside the answer to a read of it. The exchange log window shows frames as they are; zefctl
// prints "**" for each secret byte.

#include "link/ExchangeLog.h"
#include "panel/SettingsFields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace zef {

// The secret bytes among `length` data bytes of the settings area from `address` on, as
// positions inside those data bytes.
QList<ByteRange> SecretsInData(quint32 address, int length);

// Follows the frames of one link: a request tells where its own secrets are and where the
// secrets of its answer will be.
class SecretFilter {
public:
    // The secret bytes of a request frame (the data of a write); the request is remembered.
    QList<ByteRange> request(QByteArrayView frame);
    // The secret bytes of the answer to the last request (the data of a read answer).
    QList<ByteRange> answer(QByteArrayView answer) const;
    // The secret bytes of bytes received that were not the answer (noise, a damaged or late
    // answer): all of them while the answer to one of the last requests would hold secrets
    // (a late answer comes during a later request), as they may lie anywhere in such bytes.
    QList<ByteRange> noise(QByteArrayView bytes) const;

private:
    quint8 m_function = 0;
    quint32 m_address = 0;
    int m_length = 0;
    int m_requestsSinceSecretRead = 1000;  // requests since one whose answer holds secrets
};

// A text of hex pairs, byte i at first + 3 × i, with the pairs of the hidden bytes as "**".
QString HideHexBytes(QString text, qsizetype first, const QList<ByteRange> &hidden);
// An exchange log line with the hidden bytes as "**".
QString SafeLogLine(const QTime &time, const QByteArray &bytes, LogDirection direction,
                    const QList<ByteRange> &hidden);

} // namespace zef
