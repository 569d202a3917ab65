#pragma once
// Helpers shared by the table store tests.

#include "store/TableFormat.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zef::test {

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The fields of the archive records table, built here independently of the archive code.
inline QList<TStoreFieldDef> RecordFields()
{
    QList<TStoreFieldDef> f{TStoreFieldDef::Make(QStringLiteral("Vd5"), 'i'),
                            TStoreFieldDef::Make(QStringLiteral("Narch"), 'i'),
                            TStoreFieldDef::Make(QStringLiteral("Date"), 't'),
                            TStoreFieldDef::Make(QStringLiteral("Flags"), 'i')};
    for (int i = 1; i <= 14; ++i)
        f.append(TStoreFieldDef::Make(QStringLiteral("D%1").arg(i), 'f'));
    return f;
}

} // namespace zef::test
