/*
 * Relays SIGTERM and SIGINT to the event loop through a socket pair. The handler writes one byte
 * to one end. A QSocketNotifier on the other end reads it and emits EndRequested, so the work
 * happens outside the signal handler. The pair is held in one process-wide array that the
 * destructor closes and resets.
 */
#include "app/SessionEnd.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, read on the event loop.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

SessionEnd::SessionEnd(QObject* pParent) : QObject(pParent)
{
    // If the pair cannot be made, no handler is installed, the signals keep their default action
    // and EndRequested is never emitted.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Each activation drains one byte, so each signal sent gives its own EndRequested.
        [[maybe_unused]] const ssize_t got = ::read(g_pipe[1], &byte, 1);
        emit EndRequested();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupted carry on.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

SessionEnd::~SessionEnd()
{
    // The default action is restored before the sockets close, so a late signal cannot write to a
    // closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
