// Ctrl-C and SIGTERM: the demo ends its call cleanly rather than dying in it.
// The handlers run on whichever thread the signal lands on and only note the
// signal and wake the engine's (main) thread through a pipe; the engine's
// thread checks for it between steps of the call and while it records.
#pragma once
#include <cstdint>

namespace demo {

// Installs the handlers for SIGINT and SIGTERM; false when that failed. Main
// thread, once, before the call. A second signal ends the program at once.
bool installInterruptHandlers();

// The signal that asked the call to end, or 0. Any thread.
int interruptSignal();

// Sleeps up to `ns`, returning at once when a signal asks the call to end; true
// then. Main thread.
bool sleepUnlessInterrupted(int64_t ns);

// "SIGINT", "SIGTERM" or "a signal".
const char* signalName(int signal);

}  // namespace demo
