#pragma once
// The database object: the folder of the table files, the date format of query parameters and
// the writer lock of the folder.
//
// One process at a time may write a store folder. The first table opened for writing takes a
// lock file beside the tables ("store.lock"); the lock is held until the last such table is
// closed (FolderLock). A second process (or a second database object on the same folder)
// fails at once with a message naming the folder and the process that holds it. Queries read the files and take no lock.

#include <QString>

#include <memory>

namespace zef {

class FolderLock;

class TStoreDatabase
{
public:
    explicit TStoreDatabase(const QString &objectName = QStringLiteral("DB"));
    ~TStoreDatabase();
    TStoreDatabase(const TStoreDatabase &) = delete;
    TStoreDatabase &operator=(const TStoreDatabase &) = delete;

    static QString EngineVersion() { return QStringLiteral("Table Store Engine v5.10"); }
    static QString LockFileName() { return QStringLiteral("store.lock"); }

    const QString &objectName() const { return m_objectName; }

    // The folder of the tables. Changing it while a writer holds the lock is not allowed.
    QString DatabasePath() const { return m_path; }
    void SetDatabasePath(const QString &path);
    // Date format of query parameters, "dd.mm.yyyy" by default (kept for the owner; the
    // statements the system issues carry their dates as text).
    QString DateFormat = QStringLiteral("dd.mm.yyyy");

    // The file of a table: the folder followed by the name, or the name as it is when it
    // already contains a folder.
    QString TablePath(const QString &tableName) const;

    // Writer lock, counted: each AcquireWriter needs its ReleaseWriter. Throws StoreError
    // (prefixed with `requester`) when another process holds the folder.
    void AcquireWriter(const QString &requester);
    void ReleaseWriter();
    // Who holds the writer lock of a folder, as "<program>, процесс <number>"; empty when
    // nobody does (a lock file left by a process that ended locks nothing).
    static QString WriterHolder(const QString &folder);
    bool HoldsWriterLock() const { return m_writers > 0; }

private:
    static QString LockHolderText(qint64 pid, const QString &app);

    QString m_objectName;
    QString m_path;
    std::unique_ptr<FolderLock> m_lock;
    int m_writers = 0;
};

} // namespace zef
