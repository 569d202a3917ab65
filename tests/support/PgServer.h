#pragma once
// A throwaway PostgreSQL cluster for a test: initdb into a temporary folder, the server on a
// free loopback port with its socket in that folder, stopped (immediately) when the object
// goes. Connections over TCP need the password, which the tests hand to libpq through
// PGPASSWORD as a user would; the test's own queries come in through the socket, trusted.
//
// The server refuses to run as root: under root every server program runs as "nobody", which
// owns the cluster's folder.
//
//   test::PgServer pg;
//   if (!pg.available()) GTEST_SKIP() << pg.why();
//   ASSERT_TRUE(pg.start()) << pg.why();
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef::test {

class PgServer {
public:
    static constexpr const char *kUser = "zef";
    static constexpr const char *kPassword = "s3cret-Parol";

    PgServer()
    {
        for (const QString &v : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                                       QDir::Name | QDir::Reversed)) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
                m_bin = bin;
                break;
            }
        }
        if (m_bin.isEmpty())
            m_why = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl) are not installed");
    }
    ~PgServer()
    {
        if (m_started)
            stop();
    }
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    bool available() const { return !m_bin.isEmpty(); }
    const QString &why() const { return m_why; }
    int port() const { return m_port; }
    // The address zefctl gets: libpq's URL without a password.
    QString url() const { return QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(QLatin1String(kUser)).arg(m_port); }
    // The test's own way in: the socket, trusted.
    QByteArray socketConninfo() const
    {
        return QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres").arg(m_cluster).arg(m_port).arg(QLatin1String(kUser)).toUtf8();
    }

    // initdb (once) and start; false with the reason in why().
    bool start()
    {
        if (!available())
            return false;
        if (m_cluster.isEmpty() && !init())
            return false;
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return fail(QStringLiteral("no free port"));
            m_port = probe.serverPort();
        }
        // Without fsync a test cluster is quick; a commit still reaches the system before it is
        // acknowledged, so an immediate stop (a crash of the server alone) loses none.
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c full_page_writes=off")
                                    .arg(m_port)
                                    .arg(m_cluster);
        if (!runServerProgram(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_cluster + QStringLiteral("/data"),
                                                         QStringLiteral("-l"), m_cluster + QStringLiteral("/log"),
                                                         QStringLiteral("-o"), options, QStringLiteral("-w"),
                                                         QStringLiteral("-t"), QStringLiteral("60"),
                                                         QStringLiteral("start")}))
            return false;
        m_started = true;
        return true;
    }
    // Stops the server at once, as a crash or a pulled cable would look to its clients.
    bool stop()
    {
        m_started = false;
        return runServerProgram(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_cluster + QStringLiteral("/data"),
                                                           QStringLiteral("-m"), QStringLiteral("immediate"),
                                                           QStringLiteral("-w"), QStringLiteral("stop")});
    }

private:
    bool fail(const QString &why)
    {
        m_why = why;
        return false;
    }

    bool init()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString cluster = m_dir.path() + QStringLiteral("/pg");
        if (!QDir().mkpath(cluster))
            return fail(QStringLiteral("cannot make ") + cluster);
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody)
                return fail(QStringLiteral("running as root and there is no user nobody"));
            m_runAs = QStringLiteral("nobody");
            ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711);
            if (::chown(QFile::encodeName(cluster).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                return fail(QStringLiteral("cannot give ") + cluster + QStringLiteral(" to nobody"));
        }
        m_cluster = cluster;
        const QString pwfile = cluster + QStringLiteral("/pw");
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("cannot write ") + pwfile);
            f.write(kPassword);
        }
        if (!m_runAs.isEmpty()) {
            const passwd *nobody = ::getpwnam("nobody");
            if (::chown(QFile::encodeName(pwfile).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                return fail(QStringLiteral("cannot give ") + pwfile + QStringLiteral(" to nobody"));
        }
        const bool ok = runServerProgram(QStringLiteral("initdb"),
                                         {QStringLiteral("-D"), cluster + QStringLiteral("/data"), QStringLiteral("-U"),
                                          QLatin1String(kUser), QStringLiteral("--pwfile=") + pwfile,
                                          QStringLiteral("--auth-local=trust"),
                                          QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
                                          QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
        QFile::remove(pwfile);
        return ok;
    }

    bool runServerProgram(const QString &name, const QStringList &args)
    {
        QProcess p;
        const QString program = m_bin + u'/' + name;
        if (m_runAs.isEmpty()) {
            p.setProgram(program);
            p.setArguments(args);
        } else {
            p.setProgram(QStringLiteral("runuser"));
            p.setArguments(QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + args);
        }
        p.setWorkingDirectory(m_cluster);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            QFile log(m_cluster + QStringLiteral("/log"));
            const QByteArray serverLog = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
            return fail(name + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll())
                        + QString::fromUtf8(serverLog));
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_runAs;
    QString m_cluster;
    QString m_why;
    int m_port = 0;
    bool m_started = false;
};

// The test's own queries, over the socket.
class PgQuery {
public:
    explicit PgQuery(const QByteArray &conninfo) : m_conn(PQconnectdb(conninfo.constData())) {}
    ~PgQuery()
    {
        if (m_conn)
            PQfinish(m_conn);
    }
    PgQuery(const PgQuery &) = delete;
    PgQuery &operator=(const PgQuery &) = delete;

    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(m_conn)); }
    // Every row of a query, its columns as text (NULL as a null QString); empty on failure.
    QList<QStringList> rows(const QByteArray &sql)
    {
        QList<QStringList> all;
        PGresult *r = PQexec(m_conn, sql.constData());
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                for (int c = 0; c < PQnfields(r); ++c)
                    row << (PQgetisnull(r, i, c) ? QString() : QString::fromUtf8(PQgetvalue(r, i, c)));
                all << row;
            }
        }
        PQclear(r);
        return all;
    }
    QString value(const QByteArray &sql) { return rows(sql).value(0).value(0); }
    bool exec(const QByteArray &sql)
    {
        PGresult *r = PQexec(m_conn, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok;
    }

private:
    PGconn *m_conn;
};

} // namespace zef::test
