/* Stand-in for the platform's kinds of metadata that a video buffer may carry in
 * place of its pixels. Constants only. */
#pragma once

#ifdef __cplusplus
extern "C" {
namespace android {
#endif

typedef enum {
    kMetadataBufferTypeCameraSource = 0,
    kMetadataBufferTypeGrallocSource = 1,
    /* A VideoNativeMetadata: an ANativeWindowBuffer and a fence descriptor. */
    kMetadataBufferTypeANWBuffer = 2,
    kMetadataBufferTypeNativeHandleSource = 3,
    kMetadataBufferTypeInvalid = -1,
} MetadataBufferType;

#ifdef __cplusplus
}  // namespace android
}
#endif
