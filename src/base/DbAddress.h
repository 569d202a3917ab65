#pragma once
// The database address as libpq takes it — a URL "postgresql://user@host:port/db?..." or
// key=value words — and its password. A password never travels on the command line, in a
// message or in zef.ini: libpq takes it from PGPASSWORD or ~/.pgpass itself.

#include <QString>

namespace zef {

// Whether the address carries a password (in the URL's user information, as ?password=, or as a
// password= word).
bool DbAddressHasPassword(const QString &address);
// The address without its password, safe to show and to keep.
QString DbAddressWithoutPassword(const QString &address);

} // namespace zef
