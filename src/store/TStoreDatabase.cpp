#include "store/TStoreDatabase.h"

#include "store/StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace zef {

namespace {

// A lock file left empty or garbled (a power cut while it was written): it names no process
// that could hold it. Its owner writes the contents right after creating it, so only one that
// stayed so for a moment is taken for such a leftover. The removal itself still fails while a
// live process holds the file's native lock.
bool NamesNoProcess(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host, app;
    if (lock.getLockInfo(&pid, &host, &app) && pid > 0)
        return false;
    const QFileInfo file(lock.fileName());
    const qint64 ageMs = file.lastModified().msecsTo(QDateTime::currentDateTime());
    return file.exists() && qAbs(ageMs) >= 2000;
}

} // namespace

TStoreDatabase::TStoreDatabase(const QString &objectName) : m_objectName(objectName) {}

TStoreDatabase::~TStoreDatabase() = default;

void TStoreDatabase::SetDatabasePath(const QString &path)
{
    if (m_writers > 0 && QDir::cleanPath(path) != QDir::cleanPath(m_path))
        throw StoreError(m_objectName + QStringLiteral(": Cannot change the folder while tables are open"));
    m_path = path;
}

QString TStoreDatabase::TablePath(const QString &tableName) const
{
    if (tableName.contains(u'/') || tableName.contains(u'\\') || m_path.isEmpty())
        return tableName;
    return QDir(m_path).filePath(tableName);
}

QString TStoreDatabase::LockHolderText(qint64 pid, const QString &app)
{
    return QStringLiteral("%1, процесс %2").arg(app.isEmpty() ? QStringLiteral("неизвестная программа") : app)
        .arg(pid);
}

QString TStoreDatabase::WriterHolder(const QString &folder)
{
    QLockFile lock(QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(LockFileName()));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return QString();
    }
    if (lock.error() != QLockFile::LockFailedError || NamesNoProcess(lock))
        return QString();
    qint64 pid = 0;
    QString host, app;
    lock.getLockInfo(&pid, &host, &app);
    return LockHolderText(pid, app);
}

void TStoreDatabase::AcquireWriter(const QString &requester)
{
    if (m_writers > 0) {
        ++m_writers;
        return;
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_path.isEmpty() ? QStringLiteral(".") : m_path)
                                                        .absoluteFilePath());
    auto lock = std::make_unique<QLockFile>(QDir(m_path.isEmpty() ? QStringLiteral(".") : m_path)
                                                .filePath(LockFileName()));
    // A lock is never taken over for its age alone: a lock whose process is gone (or whose
    // number another program has now) is stale, and so is one that names no process at all.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError && NamesNoProcess(*lock)
        && lock->removeStaleLockFile())
        lock->tryLock(0);
    if (!lock->isLocked()) {
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            throw StoreError(requester
                             + QStringLiteral(": Архивы в папке %1 уже открыты для записи другой программой (%2); "
                                              "закройте её и повторите")
                                   .arg(folder, LockHolderText(pid, app)));
        }
        throw StoreError(requester
                         + QStringLiteral(": Не удалось заблокировать архивы в папке %1 для записи (нет доступа к %2)")
                               .arg(folder, LockFileName()));
    }
    m_lock = std::move(lock);
    m_writers = 1;
}

void TStoreDatabase::ReleaseWriter()
{
    if (m_writers == 0)
        return;
    if (--m_writers == 0)
        m_lock.reset();  // unlocks
}

} // namespace zef
