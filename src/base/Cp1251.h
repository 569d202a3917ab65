#pragma once
// The single-byte Windows-1251 (Cyrillic) code page: the panel's texts on the wire and the
// texts in table files.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zef {

QString Cp1251ToString(const char *data, qsizetype size);
inline QString Cp1251ToString(const QByteArray &bytes) { return Cp1251ToString(bytes.constData(), bytes.size()); }
// Characters that Windows-1251 cannot hold become "?".
QByteArray StringToCp1251(QStringView text);

} // namespace zef
