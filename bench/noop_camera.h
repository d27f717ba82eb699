// A camera service whose camera does nothing, registered as "media.camera" so
// that the library can open and release a camera at no cost of its own. The
// library's worker thread calls it; the benchmark reads the hand-back count.
#pragma once

#include <cstdint>

namespace bench {

// Registers the no-op camera service under "media.camera", once per process.
void registerNoopCameraService();

// Frames handed back to the no-op camera so far, memory and handle frames alike.
uint64_t framesHandedBack();

}  // namespace bench
