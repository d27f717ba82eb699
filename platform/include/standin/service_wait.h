// Development only, no platform has it: how long the stand-in's getService waits
// for a service that is not registered. Tests that take the camera service away
// shorten the wait with it; everything else sees the platform's own (five asks,
// a second apart). Any thread; the values are atomic.
#pragma once
#include <chrono>

namespace android {
namespace standin {

// `asks` asks in all (at least one), `retryDelay` before each retry.
void setServiceWait(int asks, std::chrono::milliseconds retryDelay);
// Back to the platform's wait.
void resetServiceWait();

}  // namespace standin
}  // namespace android
