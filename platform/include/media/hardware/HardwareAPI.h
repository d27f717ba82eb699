// Stand-in for the platform's media hardware interface: only the metadata
// layouts that a recording client hands an encoder in place of pixels.
#pragma once
#include <media/hardware/MetadataBufferType.h>
#include <system/window.h>

namespace android {

// A buffer of a buffer queue, as the platform's recorder hands it on.
struct VideoNativeMetadata {
    MetadataBufferType eType;  // kMetadataBufferTypeANWBuffer
    struct ANativeWindowBuffer* pBuffer;
    int nFenceFd;  // -1 if unused
};

// A native handle, as an old-style camera's metadata mode hands it on.
struct VideoNativeHandleMetadata {
    MetadataBufferType eType;  // kMetadataBufferTypeNativeHandleSource
    native_handle_t* pHandle;
};

}  // namespace android
