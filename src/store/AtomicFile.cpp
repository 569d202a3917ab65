#include "store/AtomicFile.h"

#include "store/DiskSync.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

namespace {

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

int RenameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// The file system has no such operation (as opposed to: the target exists, or no access).
bool Unsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EXDEV;
}

// Gives the finished temporary file `from` the name `to` unless a file has it already.
bool TakeFreeName(const char *from, const char *to)
{
    const NewNameCalls &calls = AtomicFileCalls();
    if (calls.link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    if (!Unsupported(errno))
        return false;
    if (calls.renameNoReplace(from, to) == 0)
        return true;
    if (!Unsupported(errno))
        return false;
    // Neither: a rename after a check. Two programs creating the same new table at the same
    // moment write the same empty table, so the one that loses the race loses nothing.
    struct stat st;
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

} // namespace

NewNameCalls &AtomicFileCalls()
{
    static NewNameCalls calls{::link, RenameNoReplace};
    return calls;
}

bool SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = SyncFile(fd) || errno == EINVAL;
    ::close(fd);
    return ok;
}

AtomicFileWriter::AtomicFileWriter(const QString &path) : m_path(path) {}

AtomicFileWriter::~AtomicFileWriter() = default;

bool AtomicFileWriter::Open(QString *error)
{
    m_temp = std::make_unique<QTemporaryFile>(m_path + QLatin1String(kCopySuffix) + QStringLiteral("XXXXXX"));
    if (!m_temp->open()) {
        if (error)
            *error = QStringLiteral("Не удалось создать файл %1: %2").arg(m_temp->fileTemplate(), m_temp->errorString());
        m_temp.reset();
        return false;
    }
    // Keep the target's permissions; a new table gets the usual ones for a data file.
    const QFileInfo target(m_path);
    m_temp->setPermissions(target.exists() ? target.permissions()
                                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                 | QFile::ReadOther);
    m_written = 0;
    return true;
}

bool AtomicFileWriter::Write(const char *data, qint64 size, QString *error)
{
    if (!m_temp)
        return false;
    while (size > 0) {
        const qint64 n = m_temp->write(data, size);
        if (n <= 0) {
            if (error)
                *error = QStringLiteral("Не удалось записать файл %1: %2").arg(m_temp->fileName(), m_temp->errorString());
            return false;
        }
        data += n;
        size -= n;
        m_written += n;
    }
    return true;
}

bool AtomicFileWriter::Commit(QString *error, bool replaceExisting, bool syncFolder)
{
    if (!m_temp)
        return false;
    const QString tempName = m_temp->fileName();
    if (!m_temp->flush() || !SyncFile(m_temp->handle())) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(tempName, m_temp->errorString());
        m_temp.reset();
        return false;
    }
    m_temp->close();
    const QByteArray from = QFile::encodeName(tempName);
    const QByteArray to = QFile::encodeName(m_path);
    bool ok;
    if (replaceExisting) {
        ok = std::rename(from.constData(), to.constData()) == 0;
    } else {
        // An existing file is never replaced.
        ok = TakeFreeName(from.constData(), to.constData());
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Не удалось заменить файл %1: %2").arg(m_path, SystemError());
        m_temp.reset();  // removes the temporary file
        return false;
    }
    CountRename();
    m_temp->setAutoRemove(false);
    m_temp.reset();
    if (syncFolder)
        SyncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error, bool replaceExisting)
{
    AtomicFileWriter writer(path);
    return writer.Open(error) && writer.Write(content.constData(), content.size(), error)
        && writer.Commit(error, replaceExisting);
}

} // namespace zef
