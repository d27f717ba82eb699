// Development only, no platform has it: the death of a binder's process, as the
// simulated camera service plays it. Any thread.
#pragma once
#include <binder/IBinder.h>

#include <cstddef>

namespace android {
namespace standin {

// Marks `binder` dead (isBinderAlive false, pingBinder and later links DEAD_OBJECT)
// and calls binderDied on every recipient linked to it that still lives, on the
// calling thread, in link order; the number told. A second call tells no one.
size_t sendObituary(const sp<IBinder>& binder);

}  // namespace standin
}  // namespace android
