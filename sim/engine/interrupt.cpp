// The SIGINT and SIGTERM handlers and the self-pipe that wakes the engine's
// thread. The handlers do only what is async-signal-safe: an atomic store, a
// write() to the pipe, and for a second signal the default action.
#include "interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "clock.h"

namespace demo {
namespace {

// Atomic: a handler on any thread stores it, the engine's thread reads it. A
// lock-free atomic is safe to touch from a signal handler.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

// The self-pipe: written by the handler, read by the engine's thread. Set once
// before the handlers are installed.
int gPipe[2] = {-1, -1};

void onSignal(int signal) {
    int expected = 0;
    if (!gSignal.compare_exchange_strong(expected, signal)) {
        // The clean end was already asked for and is taking too long for the user.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking; a full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool installInterruptHandlers() {
    if (pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the library's waits are not cut short either way
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

int interruptSignal() { return gSignal.load(); }

bool sleepUnlessInterrupted(int64_t ns) {
    const int64_t deadline = nowNs() + ns;
    for (;;) {
        if (interruptSignal() != 0) return true;
        const int64_t left = deadline - nowNs();
        if (left <= 0) return false;
        pollfd wake = {gPipe[0], POLLIN, 0};
        // Rounded up, so a sleep never ends just before its deadline.
        const int ms = static_cast<int>((left + 999999) / 1000000);
        poll(&wake, 1, ms);  // EINTR and wake-ups both go round the loop
    }
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace demo
