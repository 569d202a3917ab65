/*
 * EnsurePushSchema runs in one transaction under a transaction-scoped advisory lock, so concurrent
 * pushes wait for each other. It checks for zef_schema and its version. A newer version is
 * refused, the current version commits at once, and a missing or older version runs the CREATE
 * script and replaces the version row. Every failure rolls the transaction back, and the error is
 * taken before that.
 */
#include "fleet/PushSchema.h"

#include "fleet/PgConnection.h"

namespace zef {

namespace {

// The advisory lock's key: "ZEF" and the tables' purpose.
constexpr const char *kLockSql = "SELECT pg_advisory_xact_lock(5916742, 1)";

// Builds the CREATE IF NOT EXISTS script, with fourteen NOT NULL double columns d1..d14 inserted
// before the primary key.
QByteArray CreateSql()
{
    QByteArray values;
    for (int i = 1; i <= 14; ++i)
        values += "  d" + QByteArray::number(i) + " double precision NOT NULL,\n";
    return "CREATE TABLE IF NOT EXISTS zef_schema (version integer NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS archive_records (\n"
           "  panel_serial bigint,\n"
           "  meter_serial bigint NOT NULL,\n"
           "  kind smallint NOT NULL,\n"
           "  at timestamp without time zone NOT NULL,\n"
           "  flags integer NOT NULL,\n"
           "  value_key bytea NOT NULL,\n"
        + values
        + "  PRIMARY KEY (meter_serial, kind, at, flags, value_key)\n"
          ");\n"
          "CREATE TABLE IF NOT EXISTS archive_meters (\n"
          "  meter_serial bigint PRIMARY KEY,\n"
          "  panel_serial bigint,\n"
          "  last_pushed timestamp with time zone NOT NULL\n"
          ");\n";
}

} // namespace

bool EnsurePushSchema(PgConnection &db, QString *error)
{
    // The error is copied before ROLLBACK, so a failing rollback cannot replace the reason.
    auto failed = [&] {
        *error = db.error();
        db.exec("ROLLBACK");
        return false;
    };
    if (!db.exec("BEGIN") || !db.exec(kLockSql))
        return failed();
    bool ok = false;
    // to_regclass is NULL for a missing table, so this comes back as PostgreSQL's "t" or "f".
    const QByteArray present = db.queryValue("SELECT to_regclass('zef_schema') IS NOT NULL", &ok);
    if (!ok)
        return failed();
    if (present == "t") {
        // On an empty zef_schema, max() is NULL and gives an empty array, which toInt() reads as
        // 0, so the create path runs again.
        const QByteArray version = db.queryValue("SELECT max(version) FROM zef_schema", &ok);
        if (!ok)
            return failed();
        if (version.toInt() > kPushSchemaVersion) {
            *error = QStringLiteral("таблицы базы данных версии %1 новее программы (%2)")
                         .arg(QString::fromLatin1(version))
                         .arg(kPushSchemaVersion);
            db.exec("ROLLBACK");
            return false;
        }
        if (version.toInt() == kPushSchemaVersion)
            return db.exec("COMMIT") || failed();
    }
    // For an older or missing version, IF NOT EXISTS leaves existing tables untouched, and the
    // version table is left with exactly one row.
    if (!db.exec(CreateSql()) || !db.exec("DELETE FROM zef_schema")
        || !db.exec("INSERT INTO zef_schema (version) VALUES (" + QByteArray::number(kPushSchemaVersion) + ")")
        || !db.exec("COMMIT"))
        return failed();
    return true;
}

} // namespace zef
