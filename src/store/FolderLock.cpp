#include "store/FolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

namespace {

void ReadHolder(int fd, qint64 *pid, QString *app)
{
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    *pid = 0;
    app->clear();
    if (n <= 0)
        return;
    const QList<QByteArray> lines = QByteArray(buffer, qsizetype(n)).split('\n');
    bool ok = false;
    const qint64 p = lines.value(0).toLongLong(&ok);
    if (ok && p > 0) {
        *pid = p;
        *app = QString::fromUtf8(lines.value(1));
    }
}

bool SameFile(int fd, const QByteArray &path)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

int LockFd(int fd, int how)
{
    int r;
    do {
        r = ::flock(fd, how | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r;
}

// The program's file name, as the holder is known in a process list.
QString ProgramName()
{
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return file.isEmpty() ? QCoreApplication::applicationName() : file;
}

} // namespace

FolderLock::Result FolderLock::tryLock(const QString &path)
{
    unlock();
    m_holderPid = 0;
    m_holderApp.clear();
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    // A few tries: each lost only to a holder that removed the file just as it was opened.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Failed;
        }
        if (LockFd(fd, LOCK_EX) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                ReadHolder(fd, &m_holderPid, &m_holderApp);
            else
                m_error = QString::fromLocal8Bit(std::strerror(error));
            ::close(fd);
            return error == EWOULDBLOCK ? Result::HeldByOther : Result::Failed;
        }
        if (!SameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        const QByteArray contents = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
            + ProgramName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        // Who holds it, for the others' messages; a failure here does not weaken the lock.
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, contents.constData(), size_t(contents.size()), 0);
        m_fd = fd;
        m_path = path;
        return Result::Locked;
    }
    m_error = QStringLiteral("the lock file keeps being replaced");
    return Result::Failed;
}

void FolderLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: nobody can take a lock on a file that is about to vanish and
    // keep it unnoticed (see SameFile above).
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool FolderLock::Holder(const QString &path, qint64 *pid, QString *app)
{
    *pid = 0;
    app->clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock is refused only while somebody holds the exclusive one.
    const bool held = LockFd(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    if (held)
        ReadHolder(fd, pid, app);
    ::close(fd);
    return held;
}

} // namespace zef
