/*
 * Finds and strips the password of a libpq address in either of its forms. For a URL, that is a
 * ":password" in the user information and a password= query item. For key=value words, it is a
 * password= word whose value may be single-quoted with backslash escapes. Both public functions
 * pick the form with IsUrl and share the same regular expressions.
 */
#include "base/DbAddress.h"

#include <QRegularExpression>

namespace zef {

namespace {

bool IsUrl(const QString &address)
{
    return address.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || address.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

// "scheme://[user[:password]@]rest": the position of ':' before '@' in the authority, -1 without.
qsizetype UserInfoPasswordAt(const QString &url, qsizetype *at)
{
    const qsizetype start = url.indexOf(QStringLiteral("://")) + 3;
    qsizetype end = url.size();
    for (const QChar c : {u'/', u'?'}) {
        const qsizetype i = url.indexOf(c, start);
        if (i >= 0 && i < end)
            end = i;
    }
    *at = url.lastIndexOf(u'@', end - 1);
    // With no '@' inside the authority there is no user information, so there is no password.
    if (*at < start)
        return -1;
    const qsizetype colon = url.indexOf(u':', start);
    return colon >= 0 && colon < *at ? colon : -1;
}

// "password=..." in a URL's query or among key=value words (a quoted value included).
const QRegularExpression &PasswordWord(bool url)
{
    static const QRegularExpression inUrl(QStringLiteral("([?&])password=[^&]*&?"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inWords(QStringLiteral("(^|\\s)password\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return url ? inUrl : inWords;
}

} // namespace

bool DbAddressHasPassword(const QString &address)
{
    const bool url = IsUrl(address);
    if (url) {
        qsizetype at = 0;
        if (UserInfoPasswordAt(address, &at) >= 0)
            return true;
    }
    return PasswordWord(url).match(address).hasMatch();
}

QString DbAddressWithoutPassword(const QString &address)
{
    QString safe = address;
    const bool url = IsUrl(safe);
    if (url) {
        qsizetype at = 0;
        const qsizetype colon = UserInfoPasswordAt(safe, &at);
        if (colon >= 0)
            safe.remove(colon, at - colon);
        // The leading '?' or '&' is kept through \1 and a following '&' is swallowed, so
        // "?password=x&sslmode=require" becomes "?sslmode=require". A password that came last
        // leaves a trailing '?' or '&', which the next step chops.
        safe.replace(PasswordWord(true), QStringLiteral("\\1"));
        if (safe.endsWith(u'?') || safe.endsWith(u'&'))
            safe.chop(1);
    } else {
        safe.replace(PasswordWord(false), QStringLiteral("\\1"));
        // simplified() closes the gap left by the removed word, so "host=h password=x user=u"
        // becomes "host=h user=u".
        safe = safe.simplified();
    }
    return safe;
}

} // namespace zef
