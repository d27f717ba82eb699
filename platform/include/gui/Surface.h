// Stand-in for the platform surface: a native window over a buffer producer.
// Counted both as a RefBase (sp<Surface>) and through the native window's own
// operations (sp<ANativeWindow>); both reach the one count. Any thread.
#pragma once
#include <atomic>

#include <gui/IGraphicBufferProducer.h>
#include <system/window.h>
#include <utils/RefBase.h>

namespace android {

class Surface : public ANativeWindow, public RefBase {
public:
    explicit Surface(const sp<IGraphicBufferProducer>& bufferProducer,
                     bool controlledByApp = false);

    using RefBase::decStrong;
    using RefBase::incStrong;

    sp<IGraphicBufferProducer> getIGraphicBufferProducer() const;
    bool isControlledByApp() const { return mControlledByApp; }

    // Number of Surface objects alive in the process, for leak checks.
    static int32_t liveCount();

protected:
    ~Surface() override;

private:
    static void hookIncRef(android_native_base_t* base);
    static void hookDecRef(android_native_base_t* base);

    const sp<IGraphicBufferProducer> mProducer;
    const bool mControlledByApp;
};

}  // namespace android
