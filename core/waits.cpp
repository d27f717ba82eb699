// The channel's waits on its semaphores. A wait that a signal interrupts goes
// on until its own deadline. Entered by every thread that uses the channel.
#include "core/waits.h"

#include <cerrno>
#include <ctime>

#include "core/state.h"

bool waitFiveSeconds(sem_t* sem) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 5;
    int result = 0;
    while ((result = ::sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        PELLEX_LOG("Failure in [%s:%d] result = %d", "int sem_timedwait(sem_t *)", 154, result);
        return false;
    }
    return true;
}

int sem_timedwait(sem_t* sem) {
    waitFiveSeconds(sem);
    return 0;
}

void waitWithoutLimit(sem_t* sem) {
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Through the wall-clock deadline of the timed wait, the only one there is.
bool waitUntil(sem_t* sem, int64_t deadlineNs) {
    const int64_t remaining = deadlineNs - monotonicNanoseconds();
    if (remaining <= 0) return sem_trywait(sem) == 0;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const int64_t end = static_cast<int64_t>(deadline.tv_nsec) + remaining;
    deadline.tv_sec += static_cast<time_t>(end / 1000000000);
    deadline.tv_nsec = static_cast<long>(end % 1000000000);
    int result = 0;
    while ((result = ::sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}
