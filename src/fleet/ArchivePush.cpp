/*
 * Copies every row of an archive store into PostgreSQL on a worker thread while the caller's event
 * loop keeps running. run() resets the shared atomic counters and starts push() on a thread. It
 * then polls every 50 ms, turning the sent and total counts into progress. A cancel sets m_stop
 * and cancels whatever statement is under way through the connection published in m_db. push()
 * opens the store read-only, connects and ensures the schema, then walks the rows and gathers them
 * into batches. sendBatch commits each batch as one transaction and adds to the counters only
 * after a successful COMMIT.
 */
#include "fleet/ArchivePush.h"

#include "archives/ArchiveStore.h"
#include "fleet/PgConnection.h"
#include "fleet/PushRow.h"
#include "fleet/PushSchema.h"
#include "store/StoreError.h"

#include <QScopeGuard>
#include <QSet>

#include <mutex>
#include <thread>

namespace zef {

namespace {

// Thrown out of the store's row walk to end it early.
struct WalkStopped
{
    // Thrown out of the row walk's callback so the walk ends early. push() returns its reason.
    QString reason;  // empty: a cancel
};

// Rows of one INSERT statement without COPY.
constexpr int kRowsPerInsert = 500;

QByteArray MetersUpsert(const QList<quint32> &meters, std::optional<quint32> panelSerial)
{
    QByteArray sql = "INSERT INTO archive_meters (meter_serial, panel_serial, last_pushed) VALUES ";
    const QByteArray panel = panelSerial ? QByteArray::number(*panelSerial) : QByteArrayLiteral("NULL");
    for (qsizetype i = 0; i < meters.size(); ++i)
        sql += (i ? "," : "") + ("(" + QByteArray::number(meters[i]) + "," + panel + "::bigint,now())");
    sql += " ON CONFLICT (meter_serial) DO UPDATE SET last_pushed = EXCLUDED.last_pushed,"
           " panel_serial = COALESCE(EXCLUDED.panel_serial, archive_meters.panel_serial)";
    return sql;
}

} // namespace

ArchivePush::ArchivePush(QObject *parent) : Operation(nullptr, parent) {}

ArchivePushFigures ArchivePush::figures() const
{
    return {m_total.load(), m_sent.load(), m_added.load()};
}

QString PushFiguresText(const ArchivePushFigures &f)
{
    return QStringLiteral("Отправлено записей: %1, добавлено: %2, уже были в базе: %3")
        .arg(f.sent)
        .arg(f.added)
        .arg(f.alreadyThere());
}

OperationResult ArchivePush::run()
{
    // Resets everything, because the same object may run again.
    m_total = m_sent = m_added = 0;
    m_stop = false;
    m_over = false;
    Q_EMIT progressText(QStringLiteral("Отправка архивов в базу данных"));
    QString failure;
    std::thread worker([this, &failure] {
        failure = push();
        // Set last, after failure is written, so the loop below does not leave while the thread is
        // still filling it in.
        m_over = true;
    });
    // The event loop runs while the thread works; a cancel ends the wait at once.
    qint64 shown = -1;
    while (!m_over) {
        if (!pause(50)) {
            // Set before the cancel request, so a batch that fails because of the cancel is
            // reported as a cancel and not as an error.
            m_stop = true;
            if (PgConnection *db = m_db.load())
                db->requestCancel();
            break;
        }
        if (m_sent != shown) {
            shown = m_sent;
            // Both values are clipped to INT_MAX because setProgress takes an int.
            setProgress(int(qMin<qint64>(shown, INT_MAX)), int(qMin<qint64>(m_total, INT_MAX)));
        }
    }
    worker.join();
    setProgress(int(qMin<qint64>(m_sent, INT_MAX)), int(qMin<qint64>(m_total, INT_MAX)));
    // A cancel wins over any failure text the thread left behind.
    if (m_stop)
        return OperationResult::cancelled();
    if (!failure.isEmpty())
        return OperationResult::failed(failure);
    return OperationResult::done(PushFiguresText(figures()));
}

bool ArchivePush::sendBatch(PgConnection &db, const QByteArray &rows, const QList<quint32> &meters, qint64 count,
                            QString *error)
{
    static const QByteArray columns = PushColumnList();
    qint64 added = 0;
    bool ok = db.exec("BEGIN");
    if (ok && m_options.useCopy) {
        ok = db.copyIn("COPY pg_temp.zef_incoming (" + columns + ") FROM STDIN", rows);
        if (ok) {
            added = db.execCount("INSERT INTO archive_records (" + columns + ") SELECT " + columns
                                 + " FROM pg_temp.zef_incoming ON CONFLICT DO NOTHING");
            // execCount signals a failed statement with a negative count.
            ok = added >= 0;
        }
    } else if (ok) {
        // `rows` holds tuples separated by '\n', kRowsPerInsert to a statement.
        const QList<QByteArray> tuples = rows.split('\n');
        // With a trailing newline, for example 1200 rows split into 1201 pieces: statements start
        // at 0, 500 and 1000, and the last piece is empty and skipped.
        for (qsizetype at = 0; ok && at < tuples.size(); at += kRowsPerInsert) {
            QByteArray sql = "INSERT INTO archive_records (" + columns + ") VALUES ";
            bool first = true;
            for (qsizetype i = at; i < qMin(at + kRowsPerInsert, tuples.size()); ++i) {
                if (tuples[i].isEmpty())
                    continue;
                sql += first ? "" : ",";
                sql += tuples[i];
                first = false;
            }
            // A chunk made only of empty pieces sends no statement.
            if (first)
                continue;
            const qint64 n = db.execCount(sql + " ON CONFLICT DO NOTHING");
            ok = n >= 0;
            added += qMax<qint64>(n, 0);
        }
    }
    // The meters upsert runs inside the same transaction, so a batch and its meters are committed
    // together or not at all.
    ok = ok && db.exec(MetersUpsert(meters, m_options.panelSerial)) && db.exec("COMMIT");
    if (!ok) {
        *error = db.error();
        // ROLLBACK is tried only on a live connection, and the error text is taken before it can
        // be overwritten.
        if (db.isConnected())
            db.exec("ROLLBACK");
        return false;
    }
    // The counters move only after COMMIT, so figures() never counts rows that were rolled back.
    m_added += added;
    m_sent += count;
    return true;
}

QString ArchivePush::push()
{
    // Read-only: no writer lock, so a window or a reading may hold the folder meanwhile.
    ArchiveStore store;
    store.OpenForQueries(m_options.dataFolder);
    store.T_data.ReadOnly = true;
    try {
        store.T_data.Open();
    } catch (const StoreError &e) {
        return e.message();
    }
    // The guard closes the table on every return below, including error returns.
    const auto close = qScopeGuard([&store] { store.T_data.Close(); });
    m_total = store.T_data.RecordCount();

    PgConnection db;
    if (!db.connect(m_options.address))
        return QStringLiteral("Нет соединения с базой данных: ") + db.error();
    // From here a cancel reaches the statement under way.
    m_db = &db;
    const auto forget = qScopeGuard([this] { m_db = nullptr; });
    QString error;
    if (!EnsurePushSchema(db, &error))
        return QStringLiteral("Таблицы базы данных не созданы: ") + error;
    if (m_options.useCopy
        && !db.exec("CREATE TEMP TABLE IF NOT EXISTS zef_incoming "
                    "(LIKE archive_records) ON COMMIT DELETE ROWS"))
        return db.error();
    if (m_stop)
        return {};

    QByteArray rows;
    QList<quint32> meters;
    QSet<quint32> meterSet;
    qint64 count = 0;
    // A zero or negative setting becomes one row per batch.
    const qint64 batchRows = qMax(1, m_options.batchRows);
    auto flush = [&] {
        // Empty when the rows ran out exactly on a batch boundary. For example, 40000 rows with a
        // batch size of 20000 are sent at rows 20000 and 40000, and the final flush sends nothing.
        if (count == 0)
            return;
        if (m_stop)
            throw WalkStopped{};
        QString reason;
        if (!sendBatch(db, rows, meters, count, &reason))
            throw WalkStopped{m_stop ? QString() : reason};
        rows.clear();
        meters.clear();
        meterSet.clear();
        count = 0;
    };
    try {
        store.T_data.ScanRows(DataD1 + kValueCount - 1, [&](const FieldSpan *fields) {
            const PushRow row = PushRowFromFields(fields);
            if (m_options.useCopy) {
                AppendCopyLine(rows, row, m_options.panelSerial);
            } else {
                AppendValuesTuple(rows, row, m_options.panelSerial);
                rows.append('\n');
            }
            // Each batch lists every meter it contains once, in order of first appearance. The set
            // is cleared with the batch.
            if (!meterSet.contains(row.meterSerial)) {
                meterSet.insert(row.meterSerial);
                meters.append(row.meterSerial);
            }
            if (++count >= batchRows)
                flush();
        });
        flush();
    } catch (const WalkStopped &stopped) {
        return stopped.reason;
    } catch (const StoreError &e) {
        return e.message();
    }
    return {};
}

} // namespace zef
