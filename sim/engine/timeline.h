// The call's timeline: slices (something that took time on one thread) and
// instants (a moment on one thread), in monotonic nanoseconds. The engine's
// thread adds its exported calls, the worker its events, every thread its log
// lines; the trace writer reads them after the call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/mutex.h"

namespace demo {

struct TraceArg {
    std::string key;
    std::string value;
    bool number;  // written without quotes
};

struct TimelineEvent {
    bool slice;  // else an instant
    std::string name;
    std::string category;  // "command", "event", "frame", "log", "camera", "call"
    int64_t startNs;
    int64_t durationNs;  // slices only
    int tid;
    std::vector<TraceArg> args;
};

TraceArg textArg(std::string key, std::string value);
TraceArg numberArg(std::string key, int64_t value);

class Timeline {
public:
    void add(TimelineEvent event) SIM_EXCLUDES(mLock);
    std::vector<TimelineEvent> events() const SIM_EXCLUDES(mLock);

private:
    mutable sim::Mutex mLock;  // guards mEvents
    std::vector<TimelineEvent> mEvents SIM_GUARDED_BY(mLock);
};

// The process-wide timeline. Never destroyed, like the thread book.
Timeline& timeline();

}  // namespace demo
