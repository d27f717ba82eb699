// Recording frames as the simulated camera makes them: memory frames and native
// handles that carry a process-wide unique id. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include <binder/IMemory.h>
#include <cutils/native_handle.h>
#include <utils/StrongPointer.h>

namespace sim {

enum class FrameKind { Memory, Handle, Both };

// 1, 2, 3, ... across every camera of the process.
uint64_t nextFrameId();

// A block of `size` bytes (64 by default, and never less than 8) with `id` in
// its first 8 bytes.
android::sp<android::IMemory> makeMemoryFrame(uint64_t id, size_t size = 64);
// A handle with no descriptors and two integers: the low and high 32 bits of `id`.
native_handle_t* makeHandleFrame(uint64_t id);

// The id a frame carries; 0 for null or for something the simulator did not make.
uint64_t frameIdOf(const android::sp<android::IMemory>& memory);
uint64_t frameIdOf(const native_handle_t* handle);

}  // namespace sim
