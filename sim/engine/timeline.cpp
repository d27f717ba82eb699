// The call's timeline. Any thread appends under the lock.
#include "timeline.h"

#include <utility>

namespace demo {

// Collects trace events from several threads in one process-wide list. textArg and numberArg build
// their arguments; the flag marks a value that is a number.
TraceArg textArg(std::string key, std::string value) {
    return TraceArg{std::move(key), std::move(value), false};
}

TraceArg numberArg(std::string key, int64_t value) {
    return TraceArg{std::move(key), std::to_string(value), true};
}

void Timeline::add(TimelineEvent event) {
    sim::MutexLock lock(mLock);
    mEvents.push_back(std::move(event));
}

// Copies the list, so later appends cannot disturb the reader.
std::vector<TimelineEvent> Timeline::events() const {
    sim::MutexLock lock(mLock);
    return mEvents;
}

Timeline& timeline() {
    static Timeline* const instance = new Timeline();
    return *instance;
}

}  // namespace demo
