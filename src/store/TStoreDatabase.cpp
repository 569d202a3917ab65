/*
 * Keeps a database's table folder and a counted writer lock on it. The first AcquireWriter takes a
 * FolderLock on the lock file in the folder, later calls only raise the count, and ReleaseWriter
 * frees the lock when the count falls back to zero. While the count is positive the folder can
 * only be set to a path that cleans to the same one.
 */
#include "store/TStoreDatabase.h"

#include "store/FolderLock.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

namespace zef {

TStoreDatabase::TStoreDatabase(const QString &objectName) : m_objectName(objectName) {}

TStoreDatabase::~TStoreDatabase() = default;

void TStoreDatabase::SetDatabasePath(const QString &path)
{
    // Paths are compared after cleaning, so "data/" and "data" count as the same folder and are
    // allowed.
    if (m_writers > 0 && QDir::cleanPath(path) != QDir::cleanPath(m_path))
        throw StoreError(m_objectName + QStringLiteral(": Cannot change the folder while tables are open"));
    m_path = path;
}

QString TStoreDatabase::TablePath(const QString &tableName) const
{
    // A name holding either separator is taken as a path; with no folder set, the name stays
    // relative to the working directory.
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
    qint64 pid = 0;
    QString app;
    if (!FolderLock::Holder(QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(LockFileName()), &pid, &app))
        return QString();
    return LockHolderText(pid, app);
}

void TStoreDatabase::AcquireWriter(const QString &requester)
{
    // Later acquires only count, since the lock file is already held.
    if (m_writers > 0) {
        ++m_writers;
        return;
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_path.isEmpty() ? QStringLiteral(".") : m_path)
                                                        .absoluteFilePath());
    // The lock stays local until it succeeds, so a throw destroys it and leaves m_writers at 0.
    auto lock = std::make_unique<FolderLock>();
    switch (lock->tryLock(QDir(m_path.isEmpty() ? QStringLiteral(".") : m_path).filePath(LockFileName()))) {
    case FolderLock::Result::Locked:
        break;
    case FolderLock::Result::HeldByOther:
        throw StoreError(requester
                         + QStringLiteral(": Архивы в папке %1 уже открыты для записи другой программой (%2); "
                                          "закройте её и повторите")
                               .arg(folder, LockHolderText(lock->holderPid(), lock->holderApp())));
    case FolderLock::Result::Failed:
        throw StoreError(requester
                         + QStringLiteral(": Не удалось заблокировать архивы в папке %1 для записи (нет доступа к %2)")
                               .arg(folder, LockFileName()));
    }
    m_lock = std::move(lock);
    m_writers = 1;
}

void TStoreDatabase::ReleaseWriter()
{
    // An extra release with nothing held is ignored.
    if (m_writers == 0)
        return;
    if (--m_writers == 0)
        m_lock.reset();  // unlocks
}

} // namespace zef
