// Steps of a call that many tests share: open with the fake engine registered,
// bind a near-end surface through the fake JNI environment, count the
// process's threads. Test thread only.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>

#include "api/pellex.h"
#include "core/channel.h"
#include "core/state.h"
#include "fake_jni.h"
#include "fixture.h"
#include "refused_threads.h"

namespace pellex_test {

// Threads of this process, from /proc/self/task.
inline int threadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

// The thread count to compare against later: a first thread is created and
// joined before counting, since a sanitizer runtime starts a helper thread of
// its own on the process's first thread creation.
// An emulator may list a joined thread for a moment longer, so the count is
// taken once it holds still.
inline int baselineThreadCount() {
    std::thread([] {}).join();
    int last = threadCount();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = threadCount();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// Waits until the thread count falls to `expected`: an ended thread may take a
// moment to leave /proc after its join returned.
inline bool threadCountSettlesAt(int expected) {
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (threadCount() != expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What "%p" prints for a pointer on this platform.
inline std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// A Java surface over a platform surface over a producer of its own.
struct NearSurface {
    android::sp<android::IGraphicBufferProducer> producer = new android::BnGraphicBufferProducer();
    android::sp<android::Surface> surface = new android::Surface(producer, true);
    FakeJni jni;

    NearSurface() { jni.setNativeObject(surface.get()); }
    int16_t bind() { return setNearEndSurface(jni.env(), jni.surface()); }
};

// Every frame the camera offered went back to it once while it was connected
// or, once it was gone, was freed by the library; nothing else came back.
inline ::testing::AssertionResult everyFrameBackOrFreed(const sim::FrameCounts& c) {
    if (c.offered == c.handedBack + c.freed && c.outstanding == 0 && c.freedWhileConnected == 0 &&
        c.handedBackTwice == 0 && c.unknownReleases == 0 && c.releasedAfterDisconnect == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << c.offered << " offered, " << c.handedBack << " handed back, " << c.freed << " freed, "
           << c.outstanding << " still held, " << c.freedWhileConnected
           << " freed while connected, " << c.handedBackTwice << " twice, " << c.unknownReleases
           << " unknown, " << c.releasedAfterDisconnect << " after disconnect";
}

class CallTest : public PellexTest {
protected:
    // Registers the fake engine and opens camera 1 (front).
    void openCamera(int32_t index = 1) {
        ASSERT_EQ(0, registerEngine());
        ASSERT_EQ(0, cameraOpen(index));
        ASSERT_NE(nullptr, camera());
    }

    // Opens, binds a surface, starts the preview and then recording, so frames
    // reach the engine.
    void openAndRecord() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(0, surface_.bind());
        ASSERT_EQ(0, startCameraPreview());
        ASSERT_TRUE(camera()->isPreviewing());
        ASSERT_EQ(0, startCameraRecording());
        ASSERT_TRUE(camera()->isRecording());
    }

    NearSurface surface_;
};

}  // namespace pellex_test
