/*
 * Turns SIGINT and SIGTERM into a Qt signal through a pipe. The handler writes the signal number
 * as one byte, and a QSocketNotifier on the read end wakes the event loop, reads the byte and
 * emits sigStop once. The pipe ends sit at file scope so the handler can reach them, and the
 * destructor restores default handling before closing them.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    // Only async-signal-safe work here: the byte wakes the event loop.
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
}
} // namespace

VaruStopSignals::VaruStopSignals(QObject *parent) : QObject(parent)
{
    // Without a pipe, neither the notifier nor the handlers are installed, and both signals keep
    // their default effect.
    if (pipe(gPipe) != 0)
        return;
    fcntl(gPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(gPipe[1], F_SETFD, FD_CLOEXEC);
    // A non-blocking write end means the handler cannot stall on a full pipe.
    fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    mNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // mReceived keeps the first signal; later bytes are read and ignored.
        if (read(gPipe[0], &byte, 1) == 1 && mReceived == 0) {
            mReceived = byte;
            emit sigStop(byte);
        }
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

VaruStopSignals::~VaruStopSignals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete mNotifier;
    for (int &end : gPipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}
