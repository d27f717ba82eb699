// Recording frames as the simulated camera makes them: memory frames and native
// handles that carry a process-wide unique id, and the descriptors a handle
// frame carries. Any thread.
#pragma once
#include <sys/types.h>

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
// A new handle, as the platform makes one for each delivery: one descriptor, a
// duplicate of `descriptor`, and two integers, the low and high 32 bits of
// `id`. Null when the descriptor cannot be duplicated. Whoever holds the handle
// closes and deletes it (native_handle_close, native_handle_delete).
native_handle_t* makeHandleFrame(uint64_t id, int descriptor);
// The same with a duplicate of a descriptor the process keeps for frames that
// come from no camera (late frames of a test).
native_handle_t* makeHandleFrame(uint64_t id);

// The id a frame carries; 0 for null or for something the simulator did not make.
uint64_t frameIdOf(const android::sp<android::IMemory>& memory);
uint64_t frameIdOf(const native_handle_t* handle);

// What a descriptor refers to, so that a duplicate can be told from another
// descriptor that later got the same number.
struct DescriptorIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DescriptorIdentity& o) const {
        return device == o.device && inode == o.inode;
    }
};
// False, with `identity` untouched, when `descriptor` is not open.
bool identityOf(int descriptor, DescriptorIdentity* identity);
// True when `descriptor` is open and refers to `identity`.
bool descriptorRefersTo(int descriptor, const DescriptorIdentity& identity);
// A descriptor of a file of its own (a memory file, or the read end of a pipe
// whose write end is closed), for a camera's recording buffer; -1 when the
// process has none left.
int newBufferDescriptor();

}  // namespace sim
