// The near-end surface: setNearEndSurface finds the platform surface behind the
// engine's Java surface on the caller's thread and makes the new references; the
// surface command, on the worker, puts them in place under gSurfaceLock, makes
// the producer the camera's preview target and replays the starts that waited for it.
#include <cinttypes>
#include <memory>
#include <utility>

#include "core/channel.h"
#include "core/worker.h"
#include "preview/preview.h"
#include "recording/recording.h"

namespace {

constexpr char kSurfaceClass[] = "android/view/Surface";
constexpr char kNativeObjectField[] = "mNativeObject";

// Reads the address that the Java surface's mNativeObject field holds. A null
// class or field comes with a pending exception (NoClassDefFoundError,
// NoSuchFieldError), which is cleared: false, and nothing else is done.
bool readNativeObject(JNIEnv* env, jobject surface, jlong* address) {
    jclass surfaceClass = env->FindClass(kSurfaceClass);
    jfieldID field =
        surfaceClass != nullptr ? env->GetFieldID(surfaceClass, kNativeObjectField, "J") : nullptr;
    if (field != nullptr) *address = env->GetLongField(surface, field);
    if (field == nullptr) env->ExceptionClear();
    // The caller may be a native thread that never returns to Java, where local
    // references would pile up until it detaches.
    if (surfaceClass != nullptr) env->DeleteLocalRef(surfaceClass);
    if (field == nullptr) {
        PELLEX_LOG("pellex::ImsSetNearEndSurface lookup of %s.%s failed", kSurfaceClass,
                   kNativeObjectField);
        return false;
    }
    return true;
}

// The platform surface at `address`, its producer (empty when the surface is),
// and a new native window over that producer.
std::unique_ptr<SurfaceReferences> referencesFor(jlong address) {
    std::unique_ptr<SurfaceReferences> references(new SurfaceReferences());
    references->surface = reinterpret_cast<android::Surface*>(static_cast<uintptr_t>(address));
    if (references->surface != nullptr) {
        references->producer = references->surface->getIGraphicBufferProducer();
    }
    references->window = new android::Surface(references->producer, true);
    return references;
}

// Puts new references in place; the previous ones are dropped here, outside the lock.
void putInPlace(std::unique_ptr<SurfaceReferences> references) {
    if (references == nullptr) return;
    replaceSurfaceReferences(&references->surface, &references->producer, &references->window);
}

}  // namespace

int16_t setNearEndSurface(JNIEnv* env, jobject surface) {
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::ImsSetNearEndSurface> %p", static_cast<void*>(surface));
    if (surface == nullptr) {
        PELLEX_LOG("pellex::ImsSetNearEndSurface Near surface is null so not setting it");
        return 0;
    }
    jlong address = 0;
    if (!readNativeObject(env, surface, &address)) return -1;

    std::unique_ptr<SurfaceReferences> references = referencesFor(address);
    PELLEX_LOG("pellex::ImsSetNearEndSurface<");
    int32_t result = 0;
    // Inside the event callback the command is not carried out; what the call
    // does on its own side still happens, so the references go in place here.
    if (onWorkerThread()) putInPlace(std::move(references));
    SurfaceReferences* handed = references.release();
    if (!executeOpenCommand(CMD_SET_SURFACE, handed, &result)) {
        delete handed;  // nothing was posted
        return -1;
    }
    return cutTo16(result);
}

bool surfaceCommand(PellexClient* self, SurfaceReferences* handed) {
    putInPlace(std::unique_ptr<SurfaceReferences>(handed));
    const android::sp<ANativeWindow> window = currentNativeWindow();
    // PRIxPTR is "x" on the 32-bit target, so the line reads as it always did there.
    PELLEX_LOG("cameraHandleLoop::ImsSetNearEndSurface mPreviewNativeWindow : %" PRIxPTR,
               reinterpret_cast<uintptr_t>(window.get()));
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) {
        camera_ret.store(-1, std::memory_order_release);
        return true;
    }
    android::status_t result = camera->setPreviewTarget(currentProducer());
    PELLEX_LOG("cameraHandleLoop::ImsSetNearEndSurface Camera Set preview window : %d", result);
    gotPreviewSurface.store(1, std::memory_order_release);
    if (startPreviewCalled.load(std::memory_order_acquire) != 0) startPreviewInternal(self);
    if (startRecordingCalled.load(std::memory_order_acquire) != 0) startRecordingInternal(self);
    camera_ret.store(0, std::memory_order_release);
    return true;
}
