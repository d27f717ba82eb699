// Standard output lines and the progress line on standard error. Any thread.
#include "console.h"

#include <unistd.h>

#include <cstdio>

namespace demo {
namespace {

// The carriage return goes back to the first column, and the escape sequence clears from there to
// the end of the line.
constexpr char kEraseLine[] = "\r\033[K";

}  // namespace

Console::Console()
    : mProgressAllowed(isatty(STDERR_FILENO) == 1), mSharedTerminal(isatty(STDOUT_FILENO) == 1) {}

void Console::eraseProgressLocked() {
    if (!mProgressShown) return;
    std::fputs(kEraseLine, stderr);
    std::fflush(stderr);
    mProgressShown = false;
}

void Console::drawProgressLocked() {
    // Empty before the first progress() and after endProgress(), when there is nothing to put
    // back.
    if (mProgress.empty()) return;
    std::fputs(kEraseLine, stderr);
    std::fputs(mProgress.c_str(), stderr);
    std::fflush(stderr);
    mProgressShown = true;
}

void Console::line(const std::string& text) {
    sim::MutexLock lock(mLock);
    const bool redraw = mProgressShown && mSharedTerminal;
    if (redraw) eraseProgressLocked();
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed before the redraw: the two streams are buffered separately, so the text could
    // otherwise land after the progress line.
    std::fflush(stdout);
    if (redraw) drawProgressLocked();
}

void Console::progress(const std::string& text) {
    if (!mProgressAllowed) return;
    sim::MutexLock lock(mLock);
    // Kept so that line() can draw it again.
    mProgress = text;
    drawProgressLocked();
}

void Console::endProgress() {
    if (!mProgressAllowed) return;
    sim::MutexLock lock(mLock);
    if (mProgressShown) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    mProgressShown = false;
    // Forgotten as well as hidden, so a later line() does not bring it back.
    mProgress.clear();
}

Console& console() {
    static Console* const instance = new Console();
    return *instance;
}

}  // namespace demo
