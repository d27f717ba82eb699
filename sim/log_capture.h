// Captures every line written to the platform log while it exists, in order, with
// the writing thread; optionally echoes them to standard error (PELLEX_TEST_LOG=1)
// and copies them into the journal as "log:<text>". Lines arrive on any thread;
// tests read them from theirs. One capture is active at a time: a newer one takes
// over and hands back to the older one when it goes.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <android/log.h>

#include "sim/subsequence.h"
#include "sim/text_records.h"

namespace sim {

struct LogLine {
    int priority;
    std::string tag;  // empty when the line had none
    std::string text;
    int thread;
    std::string threadName;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const { return mLines.records(); }
    std::vector<std::string> texts() const { return mLines.texts(); }
    bool contains(const std::string& text) const { return count(text) > 0; }
    size_t count(const std::string& text) const { return mLines.count(text); }
    long indexOf(const std::string& text, size_t from = 0) const {
        return mLines.indexOf(text, from);
    }
    OrderCheck expectSubsequence(const std::vector<std::string>& expected) const {
        return mLines.expectSubsequence(expected);
    }
    // False when `timeout` ran out before `text` had been logged `times` times.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout,
                 size_t times = 1) const {
        return mLines.waitFor(text, timeout, times);
    }
    void clear() { mLines.clear(); }

    // Also journal each line as "log:<text>", to order log lines against camera calls.
    void setJournalLogs(bool on) { mJournalLogs.store(on); }

    // The logger installed with __android_log_set_logger; forwards to the active capture.
    static void dispatch(const __android_logger_data* data, const char* message);

private:
    void append(const __android_logger_data* data, const char* message);

    LogCapture* mPrevious = nullptr;  // the capture to hand back to; under the active lock
    const bool mEcho;
    std::atomic<bool> mJournalLogs{false};  // atomic: set by tests, read by logging threads
    TextRecords<LogLine> mLines;
};

}  // namespace sim
