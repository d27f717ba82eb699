// The demo's clock and thread identity: monotonic nanoseconds (the clock the
// simulated camera stamps frames with and the journal records in) and the
// kernel's id of the calling thread. Any thread.
#pragma once
#include <cstdint>

namespace demo {

// Monotonic time in nanoseconds.
int64_t nowNs();

// The kernel's id of the calling thread, as the log's default line shows it.
int currentTid();

}  // namespace demo
