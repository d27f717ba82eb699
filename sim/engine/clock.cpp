// Monotonic time and thread ids. Any thread.
#include "clock.h"

#include <unistd.h>

#include <chrono>

namespace demo {

// steady_clock is CLOCK_MONOTONIC, the clock of the frame timestamps.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int currentTid() { return static_cast<int>(gettid()); }

}  // namespace demo
