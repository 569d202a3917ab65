#pragma once
// Pushing a home's archive store into PostgreSQL: every row of "data.d" (the store opened for
// reading only, beside a window or a reading that may hold it) goes into archive_records (see
// PushSchema.h) in batches. A batch is one transaction: its rows are copied into a temporary
// table and inserted from there with ON CONFLICT DO NOTHING (or, without COPY, inserted by
// multi-row INSERTs), so a record already in the database is counted, not added twice, and a
// push stopped midway (a cancel, a lost connection) leaves whole batches only; the next push
// completes it.
//
// The database work runs on a thread of its own, so a cancel is honoured at once: the
// statement under way is cancelled and its batch rolled back.

#include "link/Operation.h"

#include <QString>

#include <atomic>
#include <optional>

namespace zef {

struct ArchivePushOptions
{
    QString dataFolder;   // the home's data/
    QString address;      // libpq's connection URL, passed as it is
    int batchRows = 20000;
    bool useCopy = true;  // false: multi-row INSERT ... ON CONFLICT
    std::optional<quint32> panelSerial;  // the panel the records were read through, when known
};

// How far a push got.
struct ArchivePushFigures
{
    qint64 total = 0;  // rows of the store
    qint64 sent = 0;   // rows of committed batches
    qint64 added = 0;  // of those, new to the database
    qint64 alreadyThere() const { return sent - added; }
};

class ArchivePush : public Operation
{
    Q_OBJECT
public:
    explicit ArchivePush(QObject *parent = nullptr);

    void setOptions(const ArchivePushOptions &options) { m_options = options; }
    // The figures so far (after the end: the final ones).
    ArchivePushFigures figures() const;

protected:
    OperationResult run() override;
    bool failedOnLine() const override { return false; }

private:
    // The thread's work; an empty result is success.
    QString push();
    bool sendBatch(class PgConnection &db, const QByteArray &rows, const QList<quint32> &meters, qint64 count,
                   QString *error);

    ArchivePushOptions m_options;
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_added{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_over{false};
    std::atomic<class PgConnection *> m_db{nullptr};
};

// The figures in words: "Отправлено записей: N, добавлено: A, уже были в базе: B".
QString PushFiguresText(const ArchivePushFigures &figures);

} // namespace zef
