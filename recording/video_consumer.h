// The buffer-queue video mode: a queue whose producer the camera fills, and the
// library's consumer of it, whose listener thread passes each buffer to the
// engine by the frame-gate rules and gives it back to the queue. The worker
// starts and retires consumers; engine threads join the retired ones.
#pragma once

#include <chrono>

#include "core/state.h"

// Creates a buffer queue of `width` x `height`, gives its producer to the camera
// as its video target and starts the listener thread; the consumer then takes
// this recording's frames. Logs each step with its result; 0, or the code of the
// step that failed, after which nothing of it is left. Worker thread.
android::status_t startVideoConsumer(const android::sp<android::hardware::ICamera>& camera,
                                     int32_t width, int32_t height);

// Asks the current consumer, if any, to stop: it finishes the delivery in
// progress, gives back every buffer it holds, abandons its queue and ends.
// Never waits. Worker thread (stops and releases), or any.
void retireVideoConsumer();

// Joins the consumers asked to stop whose threads end by `deadline`; the others
// stay to be joined later. Never waits on the worker or on the calling thread's
// own consumer. Engine threads, or the worker with a deadline already past.
void joinRetiredVideoConsumers(std::chrono::steady_clock::time_point deadline);
