// Stand-in for the platform's time type and clock. Any thread.
#pragma once
#include <cstdint>

typedef int64_t nsecs_t;

// Monotonic time in nanoseconds.
nsecs_t systemTime();
