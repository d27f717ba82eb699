// What every fuzz target shares: the invariant check that turns a broken promise
// into a crash libFuzzer keeps the input of, and the log that discards its lines.
// Any thread.
#pragma once
#include <android/log.h>

#include <cstdio>
#include <cstdlib>

// On failure prints the condition and a formatted explanation, then aborts, which
// libFuzzer reports as a crash and saves the input for.
#define FUZZ_CHECK(condition, ...)                                        \
    do {                                                                  \
        if (!(condition)) {                                               \
            std::fprintf(stderr, "invariant broken: %s\n  ", #condition); \
            std::fprintf(stderr, __VA_ARGS__);                            \
            std::fputc('\n', stderr);                                     \
            std::abort();                                                 \
        }                                                                 \
    } while (0)

namespace fuzz {

inline void discardLogLine(const __android_logger_data* /*data*/, const char* /*message*/) {}

// Millions of runs would otherwise spend most of their time writing log lines.
inline void silenceLog() { __android_log_set_logger(&discardLogLine); }

}  // namespace fuzz
