#include "fleet/PgConnection.h"

#include <libpq-fe.h>

namespace zef {

namespace {

void IgnoreNotice(void *, const char *) {}

// Owns one result.
struct Result
{
    PGresult *r;
    ~Result() { PQclear(r); }
};

} // namespace

PgConnection::~PgConnection()
{
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConnection::connect(const QString &address)
{
    m_conn = PQconnectdb(address.toUtf8().constData());
    if (!m_conn)
        return fail(QStringLiteral("нет памяти для соединения"));
    if (PQstatus(m_conn) != CONNECTION_OK)
        return fail(QString());
    PQsetNoticeProcessor(m_conn, IgnoreNotice, nullptr);
    std::lock_guard lock(m_cancelMutex);
    m_cancel = PQgetCancel(m_conn);
    return true;
}

bool PgConnection::isConnected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::fail(const QString &what)
{
    m_error = what.isEmpty() && m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : what;
    if (m_error.isEmpty())
        m_error = QStringLiteral("соединение с базой данных потеряно");
    return false;
}

bool PgConnection::exec(const QByteArray &sql)
{
    Result r{PQexec(m_conn, sql.constData())};
    const ExecStatusType s = PQresultStatus(r.r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        return fail(QString());
    return true;
}

qint64 PgConnection::execCount(const QByteArray &sql)
{
    Result r{PQexec(m_conn, sql.constData())};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        fail(QString());
        return -1;
    }
    return QByteArray(PQcmdTuples(r.r)).toLongLong();
}

QByteArray PgConnection::queryValue(const QByteArray &sql, bool *ok)
{
    Result r{PQexec(m_conn, sql.constData())};
    *ok = PQresultStatus(r.r) == PGRES_TUPLES_OK;
    if (!*ok) {
        fail(QString());
        return {};
    }
    if (PQntuples(r.r) < 1 || PQnfields(r.r) < 1 || PQgetisnull(r.r, 0, 0))
        return {};
    return QByteArray(PQgetvalue(r.r, 0, 0), PQgetlength(r.r, 0, 0));
}

bool PgConnection::copyIn(const QByteArray &copySql, const QByteArray &data)
{
    {
        Result r{PQexec(m_conn, copySql.constData())};
        if (PQresultStatus(r.r) != PGRES_COPY_IN)
            return fail(QString());
    }
    // Sent in pieces of 1 MiB so that a cancel is not held up by one huge write.
    constexpr qsizetype kPiece = 1 << 20;
    bool sent = true;
    for (qsizetype at = 0; at < data.size() && sent; at += kPiece)
        sent = PQputCopyData(m_conn, data.constData() + at, int(qMin(kPiece, data.size() - at))) == 1;
    if (PQputCopyEnd(m_conn, sent ? nullptr : "zefctl: sending stopped") != 1)
        sent = false;
    bool ok = sent;
    while (PGresult *res = PQgetResult(m_conn)) {
        Result r{res};
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            ok = false;
    }
    return ok ? true : fail(QString());
}

void PgConnection::requestCancel()
{
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel) {
        char message[256];
        PQcancel(m_cancel, message, sizeof message);
    }
}

} // namespace zef
