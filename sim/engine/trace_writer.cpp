// Writing the trace file. Main thread.
#include "trace_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "engine.h"
#include "sim/journal.h"
#include "threads.h"
#include "timeline.h"

namespace demo {
namespace {

std::string cannotWrite(const std::string& path) {
    return "cannot write the trace to " + path + ": " + std::strerror(errno);
}

// Replaces what `path` holds with `text`. A full disk shows in a write or in the
// close, so both are checked.
bool writeFile(const std::string& path, const std::string& text, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = cannotWrite(path);
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            *error = cannotWrite(path);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    if (close(fd) != 0) {
        *error = cannotWrite(path);
        return false;
    }
    return true;
}

// Turns what was recorded during a call into one trace-event JSON file. writeTrace fills a
// TraceBuilder with track names, timeline events, frames and camera journal entries, then has it
// sort and write them. Each event becomes JSON text as it is added and is kept with its start and
// duration, so only the order is left to settle at the end. canWriteTrace stands apart and just
// tests that the path opens.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, bytes from 0x80 up do not count as control characters, so UTF-8 text
    // passes through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Trace times are microseconds; nanoseconds keep three decimals.
std::string micros(int64_t ns) {
    // 1234567 ns gives 1234.567 and 5 ns gives 0.005. Both parts take the sign of `ns`, so it must
    // not be negative; add clamps its two values first.
    char text[32];
    std::snprintf(text, sizeof(text), "%lld.%03lld", static_cast<long long>(ns / 1000),
                  static_cast<long long>(ns % 1000));
    return text;
}

// The events are kept with their times and written in time order: Perfetto and
// chrome://tracing want each track's events sorted, and a slice before the
// slices inside it, which start with it or later and end no later.
class TraceBuilder {
public:
    explicit TraceBuilder(int64_t startNs) : mStart(startNs), mPid(static_cast<int>(getpid())) {}

    // Metadata has no time, so it is kept apart from the sorted events. `value` goes in as ready
    // JSON: the caller quotes a string and leaves a number bare.
    void metadata(const char* name, int tid, const std::string& key, const std::string& value) {
        std::ostringstream event;
        event << "{\"ph\":\"M\",\"name\":\"" << name << "\",\"pid\":" << mPid << ",\"tid\":" << tid
              << ",\"args\":{\"" << key << "\":" << value << "}}";
        mMetadata.push_back(event.str());
    }

    void add(const TimelineEvent& e) {
        std::ostringstream event;
        // An event from before time zero is moved to 0, so micros gets no negative time.
        const int64_t at = e.startNs > mStart ? e.startNs - mStart : 0;
        // An instant gets duration 0, so at the same nanosecond it sorts after a slice that has a
        // length.
        const int64_t duration = e.slice && e.durationNs > 0 ? e.durationNs : 0;
        event << "{\"ph\":\"" << (e.slice ? "X" : "i") << "\",\"name\":" << jsonString(e.name)
              << ",\"cat\":\"" << e.category << "\",\"pid\":" << mPid << ",\"tid\":" << e.tid
              << ",\"ts\":" << micros(at);
        if (e.slice) {
            event << ",\"dur\":" << micros(duration);
        } else {
            event << ",\"s\":\"t\"";
        }
        if (!e.args.empty()) {
            event << ",\"args\":{";
            for (size_t i = 0; i < e.args.size(); ++i) {
                // A number argument is written as its text stands, so it must already be valid
                // JSON.
                event << (i == 0 ? "" : ",") << jsonString(e.args[i].key) << ":"
                      << (e.args[i].number ? e.args[i].value : jsonString(e.args[i].value));
            }
            event << "}";
        }
        event << "}";
        mEvents.push_back(TimedEvent{at, duration, event.str()});
    }

    int pid() const { return mPid; }
    size_t count() const { return mMetadata.size() + mEvents.size(); }

    bool write(const std::string& path, std::string* error) {
        std::stable_sort(
            mEvents.begin(), mEvents.end(), [](const TimedEvent& a, const TimedEvent& b) {
                return a.atNs != b.atNs ? a.atNs < b.atNs : a.durationNs > b.durationNs;
            });
        std::string text = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
        size_t left = count();
        for (const std::string& event : mMetadata) text += event + (--left > 0 ? ",\n" : "\n");
        for (const TimedEvent& event : mEvents) text += event.json + (--left > 0 ? ",\n" : "\n");
        text += "]}\n";
        return writeFile(path, text, error);
    }

private:
    struct TimedEvent {
        int64_t atNs;  // from the trace's time zero
        int64_t durationNs;
        std::string json;
    };

    const int64_t mStart;
    const int mPid;
    std::vector<std::string> mMetadata;
    std::vector<TimedEvent> mEvents;
};

void addTracks(TraceBuilder* trace) {
    trace->metadata("process_name", 0, "name", "\"pellex-demo\"");
    for (const ThreadInfo& thread : threadBook().threads()) {
        trace->metadata("thread_name", thread.tid, "name", jsonString(thread.track));
        trace->metadata("thread_sort_index", thread.tid, "sort_index",
                        std::to_string(thread.order));
    }
}

// Each delivered frame is a slice on its delivery thread from the camera's
// offer to the hand-back, which the thread waits for; inside it, the engine's
// callback. The hand-back itself is the worker's, and shows there as a camera call.
void addFrames(TraceBuilder* trace, const FrameAccount& account) {
    for (const FrameRecord& frame : engine().frames()) {
        const std::string name = "frame #" + std::to_string(frame.id);
        auto handBack = account.handBacks.find(frame.id);
        const bool handedBack = handBack != account.handBacks.end();
        // A frame can be handed back while its callback still runs, and the outer slice must not
        // end before the inner one. Offered at 100, entered at 120, handed back at 140 and left at
        // 150, it ends at 150, giving slices of 50 and 30, while latency_ns says 40. Without a
        // hand-back it ends when the callback returns and has no latency.
        const int64_t end =
            handedBack ? std::max(handBack->second.atNs, frame.leftNs) : frame.leftNs;
        std::vector<TraceArg> args = {textArg("kind", frame.handle ? "handle" : "memory"),
                                      numberArg("handed_back", handedBack ? 1 : 0)};
        if (handedBack)
            args.push_back(numberArg("latency_ns", handBack->second.atNs - frame.offeredNs));
        trace->add(TimelineEvent{true, name, "frame", frame.offeredNs, end - frame.offeredNs,
                                 frame.tid, args});
        trace->add(TimelineEvent{true,
                                 frame.handle ? "frameHandleCallback" : "frameCallback",
                                 "frame",
                                 frame.enteredNs,
                                 frame.leftNs - frame.enteredNs,
                                 frame.tid,
                                 {}});
    }
}

// The camera service's and the camera's calls, on the thread that made them.
void addCameraCalls(TraceBuilder* trace) {
    for (const sim::JournalEntry& entry : sim::journal().entries()) {
        const int tid = threadBook().tidOfSimThread(entry.thread);
        if (tid == 0) continue;
        trace->add(TimelineEvent{false, entry.text, "camera", entry.timeNs, 0, tid, {}});
    }
}

}  // namespace

bool canWriteTrace(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = cannotWrite(path);
        return false;
    }
    close(fd);
    return true;
}

// `count` is taken before the file is written, so it is set on failure too, and it includes the
// metadata entries.
bool writeTrace(const std::string& path, const FrameAccount& frames, int64_t startNs, size_t* count,
                std::string* error) {
    TraceBuilder trace(startNs);
    addTracks(&trace);
    for (const TimelineEvent& event : timeline().events()) trace.add(event);
    addFrames(&trace, frames);
    addCameraCalls(&trace);
    *count = trace.count();
    return trace.write(path, error);
}

}  // namespace demo
