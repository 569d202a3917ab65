/*
 * Turns SIGINT and SIGTERM into a call on the event loop. The handler writes one byte into a
 * socket pair, and a socket notifier on the other end reads it and runs the stored callback.
 */
#include "app/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zef {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_onSignal;

void Handler(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

void QuitOnSignal(std::function<void()> onSignal)
{
    g_onSignal = std::move(onSignal);
    // When the handlers are already installed, only the callback changes. A failed socketpair
    // leaves g_pipe at -1, so a later call tries again.
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &byte, 1);
        if (g_onSignal)
            g_onSignal();
    });
    struct sigaction action = {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace zef
