/*
 * Serves a PanelSimulator over a pseudo-terminal. open() creates the terminal, makes it raw and
 * non-blocking, and can point a symbolic link at its device. It then connects a StreamSession in
 * raw framing between the master side and the simulator. Client bytes arrive through the read
 * notifier and readMaster(), which feeds them to the session. The session's answers come back
 * through writeMaster(), which writes at once when it can and otherwise queues them in m_output
 * for flushOutput(). close() tears everything down and is also the first step of open(), so a
 * listener can be reopened.
 */
#include "sim/PtyListener.h"

#include "sim/PanelSimulator.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zef::sim {

namespace {

// Bytes no client takes are not kept without bound: a real line would lose them too.
constexpr qsizetype kMaxPendingOutput = 1 << 20;

// Builds "what: reason" from the current errno, so it has to be called before anything else that
// could change errno.
QString ErrnoText(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

PtyListener::PtyListener(PanelSimulator *simulator, QObject *parent) : QObject(parent), m_sim(simulator) {}

PtyListener::~PtyListener() { close(); }

bool PtyListener::open(const QString &linkPath)
{
    // Starting with close() lets open() be called on a live listener: the old session, link and
    // descriptors are dropped first.
    close();
    m_error.clear();
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        m_error = ErrnoText("openpty");
        m_master = m_slave = -1;
        return false;
    }
    // Raw mode on the slave side lets client bytes pass unchanged, with no echo or line handling.
    // If the attributes cannot be read, the terminal is kept as it is and open() does not fail.
    struct termios tio;
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    char name[256] = {};
    if (::ttyname_r(m_slave, name, sizeof name) != 0) {
        m_error = ErrnoText("ttyname");
        close();
        return false;
    }
    m_devicePath = QString::fromLocal8Bit(name);

    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        struct stat st;
        // Only a missing path or an existing symbolic link is accepted. lstat examines the link
        // itself, not what it points to.
        if (::lstat(link.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                m_error = linkPath + QStringLiteral(": exists and is not a symbolic link");
                close();
                return false;
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            m_error = ErrnoText(link.constData());
            close();
            return false;
        }
        m_linkPath = linkPath;
    }

    m_session = new StreamSession(
        m_sim, Framing::Raw, [this](const char *data, qsizetype size) { writeMaster(data, size); }, this);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyListener::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The master is almost always writable, so an enabled write notifier would keep firing.
    // writeMaster turns it on only while m_output holds bytes.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyListener::flushOutput);
    return true;
}

void PtyListener::close()
{
    // The notifiers and the session go before the descriptors they watch or write to are closed.
    delete m_readNotifier;
    delete m_writeNotifier;
    delete m_session;
    m_readNotifier = m_writeNotifier = nullptr;
    m_session = nullptr;
    m_output.clear();
    if (!m_linkPath.isEmpty()) {
        // Only our own link goes: the path may have been taken over meanwhile.
        const QByteArray link = QFile::encodeName(m_linkPath);
        char target[256] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        // readlink does not terminate its text, so only the first n bytes are compared with the
        // device path.
        if (n > 0 && QString::fromLocal8Bit(target, int(n)) == m_devicePath)
            ::unlink(link.constData());
        m_linkPath.clear();
    }
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
}

void PtyListener::readMaster()
{
    char chunk[4096];
    // The master is non-blocking, so this loop drains everything available and ends on EAGAIN
    // instead of stalling the event loop. A zero result or any other error also ends it until the
    // notifier fires again.
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            m_session->feed(QByteArrayView(chunk, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;  // EAGAIN: all read
    }
}

void PtyListener::writeMaster(const char *data, qsizetype size)
{
    if (m_master < 0)
        return;
    // A direct write is tried only when nothing is queued. Otherwise new bytes would overtake
    // older queued ones and the answers would arrive out of order.
    if (m_output.isEmpty()) {
        ssize_t n;
        do
            n = ::write(m_master, data, size_t(size));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            n = 0;
        data += n;
        size -= n;
        if (size == 0)
            return;
    }
    // Once the queue would grow past kMaxPendingOutput, the rest of this chunk is dropped rather
    // than queued.
    if (m_output.size() + size > kMaxPendingOutput)
        return;
    m_output.append(data, size);
    m_writeNotifier->setEnabled(true);
}

void PtyListener::flushOutput()
{
    while (!m_output.isEmpty()) {
        // Each pass sends what the terminal accepts and removes that many bytes from the front of
        // the queue.
        const ssize_t n = ::write(m_master, m_output.constData(), size_t(m_output.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the terminal is full; the notifier calls again
        m_output.remove(0, n);
    }
    m_writeNotifier->setEnabled(false);
}

} // namespace zef::sim
