#pragma once
// The writer lock of a store folder: a lock file ("store.lock") held under an exclusive flock
// for as long as the lock is owned. The kernel's lock is the truth: it ends with its process,
// however that ends, so a file left behind by a crash (empty, garbled, naming a dead process)
// locks nothing and is taken over, and the file's contents only tell others who holds it
// ("<pid>\n<program>\n<host>\n", readable by QLockFile::getLockInfo).
//
// Nothing is forced to disk: after a power cut no process holds any lock, so the contents
// need not survive one. The holder removes the file while still holding it; whoever locked
// the old file meanwhile sees that it is no longer the one the name points to and tries
// again with the new one.

#include <QString>

namespace zef {

class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock() { unlock(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    enum class Result
    {
        Locked,
        HeldByOther,  // holderPid()/holderApp() tell who, when the file says it
        Failed,       // the file cannot be created or opened (errorText())
    };
    Result tryLock(const QString &path);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    qint64 holderPid() const { return m_holderPid; }
    const QString &holderApp() const { return m_holderApp; }
    const QString &errorText() const { return m_error; }

    // Who holds the lock file `path` now, without taking it: false when nobody does.
    static bool Holder(const QString &path, qint64 *pid, QString *app);

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_holderPid = 0;
    QString m_holderApp;
    QString m_error;
};

} // namespace zef
