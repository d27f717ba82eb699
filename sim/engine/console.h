// What the demo prints: lines on standard output (the library's log, the
// summary) and, when standard error is a terminal, one live progress line there
// that log lines push down. Any thread prints; one lock keeps lines whole.
#pragma once
#include <string>

#include "sim/mutex.h"

namespace demo {

class Console {
public:
    Console();

    // One line on standard output; the progress line, if shown, is redrawn under it.
    void line(const std::string& text) SIM_EXCLUDES(mLock);
    // Replaces the progress line; nothing when standard error is no terminal.
    void progress(const std::string& text) SIM_EXCLUDES(mLock);
    // Leaves the progress line in place and goes on below it.
    void endProgress() SIM_EXCLUDES(mLock);
    bool showsProgress() const { return mProgressAllowed; }

private:
    void eraseProgressLocked() SIM_REQUIRES(mLock);
    void drawProgressLocked() SIM_REQUIRES(mLock);

    const bool mProgressAllowed;
    // Whether standard output and standard error are the same terminal, so a
    // line on one must first take the progress line off the other.
    const bool mSharedTerminal;
    sim::Mutex mLock;  // guards the progress state and the order of writes
    std::string mProgress SIM_GUARDED_BY(mLock);
    bool mProgressShown SIM_GUARDED_BY(mLock) = false;
};

// The process-wide console. Never destroyed: late log lines may still come.
Console& console();

}  // namespace demo
