// The monotonic clock used for frame timestamps and waits. Any thread.
#include <utils/Timers.h>

#include <ctime>

nsecs_t systemTime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<nsecs_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
