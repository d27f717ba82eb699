// The channel's waits on its semaphores: the five-second wait with its failure
// line, the wait without limit, and the wait until a deadline. Any thread.
#pragma once

#include <semaphore.h>

#include <cstdint>

// Waits on `sem` for at most five seconds; returns 0 in every case.
int sem_timedwait(sem_t* sem);
// Waits on `sem` for at most five seconds, going on after signals; true when
// the semaphore was taken. Logs the failure line when it was not.
bool waitFiveSeconds(sem_t* sem);
// Waits on `sem` without limit, going on after signals.
void waitWithoutLimit(sem_t* sem);
// Waits on `sem` until `deadlineNs` of the monotonic clock, going on after
// signals; true when the semaphore was taken.
bool waitUntil(sem_t* sem, int64_t deadlineNs);
// The monotonic clock in nanoseconds.
int64_t monotonicNanoseconds();
