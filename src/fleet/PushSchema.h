#pragma once
// The tables the archive records are pushed into, created on the first push and versioned:
//   zef_schema       one row: the version of the tables below;
//   archive_records  one row per archive record: panel_serial (NULL when unknown),
//                    meter_serial, kind (1 hourly .. 5 events), at (the panel's local time,
//                    without zone), flags, value_key (the values' bytes, see PushRow.h) and
//                    d1..d14; its primary key leads with meter_serial and is the store's
//                    "same record" (meter, kind, time, flags, values), so the table can be
//                    distributed by meter;
//   archive_meters   the meters the records came from: meter_serial, the panel it was last
//                    read through (NULL when unknown) and when it was last pushed.
// Creation runs in one transaction under an advisory lock, so two pushes starting at once
// create the tables once.

#include <QString>

namespace zef {

class PgConnection;

// The version these tables have; a database with a newer one is refused.
constexpr int kPushSchemaVersion = 1;

// Creates what is missing; false with the reason.
bool EnsurePushSchema(PgConnection &db, QString *error);

} // namespace zef
