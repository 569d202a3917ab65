/*
 * Loads libpq at run time with dlopen and fills PgLibrary's function pointers with dlsym. Get()
 * runs Load() once through a function-local static, so concurrent first calls share one load, and
 * success or failure is cached for every later call. When the library cannot be opened or any
 * symbol is absent, the stored error names the loader's reason or the first missing function.
 */
#include "fleet/PgLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace zef {

namespace {

// The versioned name is used, so the runtime library is found without the development package's
// unversioned link.
constexpr const char *kSoname = "libpq.so.5";

struct Loaded
{
    PgLibrary library{};
    bool ok = false;
    QString error;
};

template <typename F>
bool Resolve(void *handle, const char *name, F *into, QString *missing)
{
    *into = reinterpret_cast<F>(::dlsym(handle, name));
    // Only the first missing name is kept, while the remaining symbols are still looked up.
    if (!*into && missing->isEmpty())
        *missing = QString::fromLatin1(name);
    return *into != nullptr;
}

Loaded Load()
{
    Loaded l;
    // RTLD_NOW binds every symbol now, so an incomplete library fails here rather than at a later
    // call. RTLD_LOCAL keeps libpq's symbols out of the global namespace.
    void *h = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror may return null, in which case the reason is left empty.
        const char *why = ::dlerror();
        l.error = QStringLiteral("не загружена библиотека PostgreSQL %1: %2 (пакет libpq5)")
                      .arg(QLatin1String(kSoname), QString::fromLocal8Bit(why ? why : ""));
        return l;
    }
    PgLibrary &p = l.library;
    QString missing;
    Resolve(h, "PQconnectdb", &p.connectdb, &missing);
    Resolve(h, "PQstatus", &p.status, &missing);
    Resolve(h, "PQsetNoticeProcessor", &p.setNoticeProcessor, &missing);
    Resolve(h, "PQgetCancel", &p.getCancel, &missing);
    Resolve(h, "PQfreeCancel", &p.freeCancel, &missing);
    Resolve(h, "PQcancel", &p.cancel, &missing);
    Resolve(h, "PQfinish", &p.finish, &missing);
    Resolve(h, "PQerrorMessage", &p.errorMessage, &missing);
    Resolve(h, "PQexec", &p.exec, &missing);
    Resolve(h, "PQresultStatus", &p.resultStatus, &missing);
    Resolve(h, "PQclear", &p.clear, &missing);
    Resolve(h, "PQcmdTuples", &p.cmdTuples, &missing);
    Resolve(h, "PQntuples", &p.ntuples, &missing);
    Resolve(h, "PQnfields", &p.nfields, &missing);
    Resolve(h, "PQgetisnull", &p.getisnull, &missing);
    Resolve(h, "PQgetvalue", &p.getvalue, &missing);
    Resolve(h, "PQgetlength", &p.getlength, &missing);
    Resolve(h, "PQputCopyData", &p.putCopyData, &missing);
    Resolve(h, "PQputCopyEnd", &p.putCopyEnd, &missing);
    Resolve(h, "PQgetResult", &p.getResult, &missing);
    if (!missing.isEmpty()) {
        l.error = QStringLiteral("в библиотеке PostgreSQL %1 нет функции %2").arg(QLatin1String(kSoname), missing);
        return l;  // the handle stays: nothing of it is called
    }
    l.ok = true;
    return l;
}

} // namespace

const PgLibrary *PgLibrary::Get(QString *error)
{
    // This is initialized exactly once, even when several threads reach it at the same time.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

} // namespace zef
