// What the engine's status callback was given: each report with the thread it
// came on, for tests that register StatusRecorder::onStatus. The callback runs
// on the library's reporting thread; tests read and wait on their own thread.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/pellex.h"

namespace pellex_test {

struct StatusReport {
    int32_t status;
    int32_t detail;
    std::string threadName;
    std::chrono::steady_clock::time_point at;
};

class StatusRecorder {
public:
    // The callback the tests register. The process has one recorder.
    static void onStatus(int32_t status, int32_t detail) { instance().arrived(status, detail); }
    static StatusRecorder& instance() {
        static StatusRecorder* const recorder = new StatusRecorder();
        return *recorder;
    }

    // Runs inside the callback, after the report is recorded.
    void setHook(std::function<void(const StatusReport&)> hook) {
        std::lock_guard<std::mutex> lock(mLock);
        mHook = std::move(hook);
    }

    std::vector<StatusReport> reports() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mReports;
    }
    // The reports as (status, detail) pairs, in arrival order.
    std::vector<std::pair<int32_t, int32_t>> pairs() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const StatusReport& report : reports()) out.emplace_back(report.status, report.detail);
        return out;
    }
    size_t count(int32_t status) const {
        size_t n = 0;
        for (const StatusReport& report : reports()) n += report.status == status ? 1 : 0;
        return n;
    }
    // False when `timeout` ran out before `n` reports of `status` had come.
    bool waitFor(int32_t status, size_t n, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            for (const StatusReport& report : mReports) seen += report.status == status ? 1 : 0;
            return seen >= n;
        });
    }

private:
    void arrived(int32_t status, int32_t detail) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        StatusReport report{status, detail, name, std::chrono::steady_clock::now()};
        std::function<void(const StatusReport&)> hook;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mReports.push_back(report);
            hook = mHook;
        }
        mChanged.notify_all();
        if (hook) hook(report);
    }

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::vector<StatusReport> mReports;              // guarded by mLock
    std::function<void(const StatusReport&)> mHook;  // guarded by mLock
};

}  // namespace pellex_test
