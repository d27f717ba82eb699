// Runs a test's function on every line the library logs, on the thread that
// logs it, after the fixture's capture has taken the line: a test holds a
// thread at a chosen line to make two calls cross at that very point. One hook
// at a time, installed and removed by the test thread while the fixture's
// capture is active.
#pragma once

#include <android/log.h>

#include <functional>
#include <mutex>
#include <string>

#include "sim/log_capture.h"

namespace pellex_test {

class LogHook {
public:
    using OnLine = std::function<void(const std::string& text)>;

    explicit LogHook(OnLine onLine) {
        {
            std::lock_guard<std::mutex> lock(state().lock);
            state().onLine = std::move(onLine);
        }
        __android_log_set_logger(&LogHook::dispatch);
    }
    // Removes the hook; a thread held in it must have been let go by then.
    ~LogHook() {
        __android_log_set_logger(&sim::LogCapture::dispatch);
        std::lock_guard<std::mutex> lock(state().lock);
        state().onLine = nullptr;
    }
    LogHook(const LogHook&) = delete;
    LogHook& operator=(const LogHook&) = delete;

private:
    struct State {
        std::mutex lock;  // guards onLine, which is set and cleared by the test thread
        OnLine onLine;
    };
    static State& state() {
        static State* const instance = new State();
        return *instance;
    }

    // The function is copied out, so a held thread does not keep others from logging.
    static void dispatch(const __android_logger_data* data, const char* message) {
        sim::LogCapture::dispatch(data, message);
        OnLine onLine;
        {
            std::lock_guard<std::mutex> lock(state().lock);
            onLine = state().onLine;
        }
        if (onLine) onLine(message != nullptr ? message : "");
    }
};

}  // namespace pellex_test
