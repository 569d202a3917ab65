#pragma once
// libpq, loaded by the first connection rather than with every program. Only the push and the
// fleet speak to PostgreSQL; linked into the programs, libpq and what it pulls in (Kerberos,
// LDAP, TLS: some twenty libraries) were loaded by every start of zefctl and the window, and
// cost each view from the command line about 5 MB and a few milliseconds.
//
// The library is the system's, found by its versioned name through the loader's own search
// path, as a linked library would be. Only the connection (PgConnection.cpp) includes this.

#include <libpq-fe.h>

#include <QString>

namespace zef {

struct PgLibrary
{
    decltype(&PQconnectdb) connectdb;
    decltype(&PQstatus) status;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&PQgetCancel) getCancel;
    decltype(&PQfreeCancel) freeCancel;
    decltype(&PQcancel) cancel;
    decltype(&PQfinish) finish;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQexec) exec;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQclear) clear;
    decltype(&PQcmdTuples) cmdTuples;
    decltype(&PQntuples) ntuples;
    decltype(&PQnfields) nfields;
    decltype(&PQgetisnull) getisnull;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQgetlength) getlength;
    decltype(&PQputCopyData) putCopyData;
    decltype(&PQputCopyEnd) putCopyEnd;
    decltype(&PQgetResult) getResult;

    // The library, loaded on the first call; null when it cannot be, with the reason in
    // `*error` (every later call gives the same answer).
    static const PgLibrary *Get(QString *error);
};

} // namespace zef
