#pragma once
// A connection to the PostgreSQL server, through libpq, used from one thread. The address is
// libpq's own (a URL or key=value words) and is passed to it as it is: the password comes from
// PGPASSWORD or ~/.pgpass, which libpq reads itself. Messages are the server's and libpq's,
// which never contain the password. The server's notices are not printed.
//
// requestCancel() may come from another thread: the statement under way ends with an error.

#include <QByteArray>
#include <QString>

#include <mutex>

struct pg_conn;
struct pg_cancel;

namespace zef {

class PgConnection
{
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // False with the reason in error().
    bool connect(const QString &address);
    bool isConnected() const;

    // Runs statements whose results are not needed; false with the reason in error().
    bool exec(const QByteArray &sql);
    // Runs one statement and returns the number of rows it touched (PQcmdTuples); -1 on failure.
    qint64 execCount(const QByteArray &sql);
    // Runs a query and returns its first column of its first row as text (empty when there
    // is no row); `*ok` false on failure.
    QByteArray queryValue(const QByteArray &sql, bool *ok);
    // COPY ... FROM STDIN with `data` in the form the statement names.
    bool copyIn(const QByteArray &copySql, const QByteArray &data);

    const QString &error() const { return m_error; }
    // Ends the statement under way (any thread).
    void requestCancel();

private:
    bool fail(const QString &what);

    pg_conn *m_conn = nullptr;
    pg_cancel *m_cancel = nullptr;
    std::mutex m_cancelMutex;
    QString m_error;
};

} // namespace zef
