/*
 * Wraps one libpq connection, reached through the function table of the lazily loaded PgLibrary.
 * connect() must succeed in loading the library before any other call is useful, because Pq()
 * dereferences the table unchecked. Each statement method reports failure through fail(), which
 * puts the reason in m_error. Results are freed by the scoped Result owner, including on early
 * returns. The cancel handle is shared with requestCancel() under m_cancelMutex, so another thread
 * can interrupt a statement while it runs.
 */
#include "fleet/PgConnection.h"

#include "fleet/PgLibrary.h"

namespace zef {

namespace {

// A notice processor that discards every server notice.
void IgnoreNotice(void *, const char *) {}

const QString kNotConnected = QStringLiteral("нет соединения с базой данных");

// The library, once a connection has been made.
const PgLibrary &Pq()
{
    // Valid only after PgLibrary::Get has once succeeded; otherwise this dereferences null.
    return *PgLibrary::Get(nullptr);
}

// Owns one result.
struct Result
{
    PGresult *r;
    ~Result() { Pq().clear(r); }
};

} // namespace

PgConnection::~PgConnection()
{
    {
        // The lock keeps a concurrent requestCancel() from using the handle while it is being
        // freed.
        std::lock_guard lock(m_cancelMutex);
        if (m_cancel)
            Pq().freeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        Pq().finish(m_conn);
}

bool PgConnection::connect(const QString &address)
{
    QString unavailable;
    // The library is loaded first, so a missing libpq is reported with the loader's reason.
    if (!PgLibrary::Get(&unavailable))
        return fail(unavailable);
    m_conn = Pq().connectdb(address.toUtf8().constData());
    if (!m_conn)
        return fail(QStringLiteral("нет памяти для соединения"));
    // A connection in a bad state is kept so that fail() can read libpq's message; isConnected()
    // stays false and the destructor finishes it.
    if (Pq().status(m_conn) != CONNECTION_OK)
        return fail(QString());
    Pq().setNoticeProcessor(m_conn, IgnoreNotice, nullptr);
    // The handle is published under the lock, so requestCancel() sees either null or a complete
    // handle.
    std::lock_guard lock(m_cancelMutex);
    m_cancel = Pq().getCancel(m_conn);
    return true;
}

bool PgConnection::isConnected() const
{
    return m_conn && Pq().status(m_conn) == CONNECTION_OK;
}

bool PgConnection::fail(const QString &what)
{
    // An empty `what` means the message is taken from libpq. When that is empty too, a generic
    // "connection lost" text is used.
    m_error = what.isEmpty() && m_conn ? QString::fromUtf8(Pq().errorMessage(m_conn)).trimmed() : what;
    if (m_error.isEmpty())
        m_error = QStringLiteral("соединение с базой данных потеряно");
    return false;
}

bool PgConnection::exec(const QByteArray &sql)
{
    if (!m_conn)
        return fail(kNotConnected);
    Result r{Pq().exec(m_conn, sql.constData())};
    const ExecStatusType s = Pq().resultStatus(r.r);
    // Statements that return rows count as success here as well as plain commands.
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        return fail(QString());
    return true;
}

qint64 PgConnection::execCount(const QByteArray &sql)
{
    if (!m_conn) {
        fail(kNotConnected);
        return -1;
    }
    Result r{Pq().exec(m_conn, sql.constData())};
    if (Pq().resultStatus(r.r) != PGRES_COMMAND_OK) {
        fail(QString());
        return -1;
    }
    // cmdTuples gives text, which is empty for commands without a count, and an empty text
    // converts to 0.
    return QByteArray(Pq().cmdTuples(r.r)).toLongLong();
}

QByteArray PgConnection::queryValue(const QByteArray &sql, bool *ok)
{
    *ok = m_conn != nullptr;
    if (!m_conn) {
        fail(kNotConnected);
        return {};
    }
    Result r{Pq().exec(m_conn, sql.constData())};
    *ok = Pq().resultStatus(r.r) == PGRES_TUPLES_OK;
    if (!*ok) {
        fail(QString());
        return {};
    }
    // No row, no column and a NULL value all give an empty array with `*ok` true, so NULL cannot
    // be told apart from an empty string.
    if (Pq().ntuples(r.r) < 1 || Pq().nfields(r.r) < 1 || Pq().getisnull(r.r, 0, 0))
        return {};
    return QByteArray(Pq().getvalue(r.r, 0, 0), Pq().getlength(r.r, 0, 0));
}

bool PgConnection::copyIn(const QByteArray &copySql, const QByteArray &data)
{
    if (!m_conn)
        return fail(kNotConnected);
    {
        Result r{Pq().exec(m_conn, copySql.constData())};
        // This inner scope clears the COPY-start result before the data is streamed.
        if (Pq().resultStatus(r.r) != PGRES_COPY_IN)
            return fail(QString());
    }
    // Sent in pieces of 1 MiB so that a cancel is not held up by one huge write.
    constexpr qsizetype kPiece = 1 << 20;
    bool sent = true;
    // For 2.5 MiB of data, the pieces are 1 MiB, 1 MiB and 0.5 MiB. The loop stops at the first
    // piece that is not accepted.
    for (qsizetype at = 0; at < data.size() && sent; at += kPiece)
        sent = Pq().putCopyData(m_conn, data.constData() + at, int(qMin(kPiece, data.size() - at))) == 1;
    // The end is sent even after a failed piece. A non-null message makes the server abort the
    // COPY instead of committing part of it.
    if (Pq().putCopyEnd(m_conn, sent ? nullptr : "zefctl: sending stopped") != 1)
        sent = false;
    bool ok = sent;
    // Every pending result is drained until null so the connection is ready for the next command;
    // any result that is not COMMAND_OK marks the copy as failed.
    while (PGresult *res = Pq().getResult(m_conn)) {
        Result r{res};
        if (Pq().resultStatus(res) != PGRES_COMMAND_OK)
            ok = false;
    }
    return ok ? true : fail(QString());
}

void PgConnection::requestCancel()
{
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel) {
        // This buffer takes libpq's error text about the cancel request, which is then discarded.
        char message[256];
        Pq().cancel(m_cancel, message, sizeof message);
    }
}

} // namespace zef
