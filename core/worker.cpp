// The worker loop cameraHandleLoop: takes one command at a time from the
// mailbox and dispatches it to the body its subsystem owns; and the worker's
// identity. The loop runs on the worker thread; any thread asks who the worker is.
#include "core/worker.h"

#include <pthread.h>

#include "connection/connection.h"
#include "core/channel.h"
#include "preview/preview.h"
#include "recording/recording.h"

std::atomic<bool> gWorkerRunning{false};

namespace {

// The thread running cameraHandleLoop, or none (a value no thread has). Written
// by the worker as it starts and ends, read by every thread to tell whether it
// is the worker; a thread only ever finds its own identity there.
std::atomic<pthread_t> gWorkerThread{pthread_t()};

}  // namespace

bool cameraError() {
    PELLEX_LOG("cameraHandleLoop::camera error");
    camera_ret.store(-1, std::memory_order_release);
    return false;
}

namespace {

intptr_t integerArgument() {
    return reinterpret_cast<intptr_t>(cam_arg1.load(std::memory_order_relaxed));
}

void* pointerArgument() { return cam_arg1.load(std::memory_order_relaxed); }

// The name ps -T, debuggers, crash dumps and traces show for the worker: the
// loop's name cut to the 15 characters a thread name holds. A name that does not
// take changes nothing else, so its result is not looked at.
constexpr char kWorkerThreadName[] = "cameraHandleLoo";
static_assert(sizeof(kWorkerThreadName) <= 16, "a thread name holds 15 characters");

void nameWorkerThread() { (void)pthread_setname_np(pthread_self(), kWorkerThreadName); }

// Runs one command; false when the command ends the worker.
bool dispatchCommand(PellexClient* self, int32_t cmd) {
    switch (cmd) {
        case CMD_OPEN:
            return openCommand(self, static_cast<int32_t>(integerArgument()));
        case CMD_RELEASE:
            return releaseCommand(self);
        case CMD_SET_SURFACE:
            return surfaceCommand(self, static_cast<SurfaceReferences*>(pointerArgument()));
        case CMD_SET_ORIENTATION:
            return orientationCommand(static_cast<int32_t>(integerArgument()));
        case CMD_START_PREVIEW:
            startPreviewInternal(self);
            return true;
        case CMD_STOP_PREVIEW:
            return stopPreviewCommand(self);
        case CMD_START_RECORDING:
            startRecordingInternal(self);
            return true;
        case CMD_STOP_RECORDING:
            return stopRecordingCommand(self);
        case CMD_SET_PARAMETER:
            return setParameterCommand(
                static_cast<const CameraParameterRecord*>(pointerArgument()));
        case CMD_SET_ZOOM:
            return setZoomCommand(self, static_cast<int32_t>(integerArgument()));
        case CMD_GET_MAX_ZOOM:
            return getMaxZoomCommand(self);
        case CMD_RELEASE_FRAME:
            return releaseFrameCommand(
                self, static_cast<const android::sp<android::IMemory>*>(pointerArgument()));
        case CMD_IS_ZOOM_SUPPORTED:
            return isZoomSupportedCommand(self);
        case CMD_RELEASE_FRAME_HANDLE:
            return releaseFrameHandleCommand(self,
                                             static_cast<native_handle_t*>(pointerArgument()));
        default:
            return true;  // unknown codes complete at once and leave camera_ret as it was
    }
}

}  // namespace

void* cameraHandleLoop(void* /*arg*/) {
    markWorkerThread();
    nameWorkerThread();
    PellexClient* self = PellexClient::getInstance();
    PELLEX_LOG("cameraHandleLoop thread created");
    for (;;) {
        int32_t cmd = workerTakeCommand();
        bool goOn = dispatchCommand(self, cmd);
        workerDropArguments();
        if (!goOn) {
            workerEndAnswer();
            forgetWorkerThread();
            gWorkerRunning.store(false, std::memory_order_release);
            return nullptr;
        }
        workerAnswer();
    }
}

bool onWorkerThread() {
    return pthread_equal(gWorkerThread.load(std::memory_order_acquire), pthread_self()) != 0;
}

void markWorkerThread() { gWorkerThread.store(pthread_self(), std::memory_order_release); }

void forgetWorkerThread() {
    // Compared first: a worker that ends late must not forget its successor.
    pthread_t self = pthread_self();
    gWorkerThread.compare_exchange_strong(self, pthread_t(), std::memory_order_acq_rel);
}
