// A one-shot signal between a test and the threads it starts; waits give up
// after `pellex_test::kWait`, so a fault shows as a failed check, not as a hung
// test. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "fixture.h"

namespace pellex_test {

class Latch {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mOpen = true;
        }
        mChanged.notify_all();
    }
    bool wait() { return waitFor(kWait); }
    bool waitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, timeout, [this] { return mOpen; });
    }

private:
    std::mutex mLock;  // guards mOpen
    std::condition_variable mChanged;
    bool mOpen = false;
};

}  // namespace pellex_test
