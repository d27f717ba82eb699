// Frame making and id reading for the simulated camera's recording frames, and
// the descriptors handle frames carry.
#include "sim/frames.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <binder/SimpleMemory.h>

namespace sim {
namespace {

std::atomic<uint64_t> gNextFrameId{1};  // atomic: every frame thread takes ids

}  // namespace

uint64_t nextFrameId() { return gNextFrameId.fetch_add(1); }

android::sp<android::IMemory> makeMemoryFrame(uint64_t id, size_t size) {
    android::sp<android::IMemory> memory = new android::SimpleMemory(std::max(size, sizeof(id)));
    std::memcpy(memory->pointer(), &id, sizeof(id));
    return memory;
}

native_handle_t* makeHandleFrame(uint64_t id, int descriptor) {
    const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return nullptr;
    native_handle_t* handle = native_handle_create(1, 2);
    if (handle == nullptr) {
        close(duplicate);
        return nullptr;
    }
    handle->data[0] = duplicate;
    handle->data[1] = static_cast<int>(static_cast<uint32_t>(id));
    handle->data[2] = static_cast<int>(static_cast<uint32_t>(id >> 32));
    return handle;
}

native_handle_t* makeHandleFrame(uint64_t id) {
    // Made once and kept open for the life of the process.
    static const int processDescriptor = newBufferDescriptor();
    return makeHandleFrame(id, processDescriptor);
}

uint64_t frameIdOf(const android::sp<android::IMemory>& memory) {
    if (memory == nullptr || memory->size() < sizeof(uint64_t) || memory->pointer() == nullptr) {
        return 0;
    }
    uint64_t id = 0;
    std::memcpy(&id, memory->pointer(), sizeof(id));
    return id;
}

uint64_t frameIdOf(const native_handle_t* handle) {
    if (handle == nullptr || handle->numFds != 1 || handle->numInts != 2) return 0;
    return static_cast<uint64_t>(static_cast<uint32_t>(handle->data[1])) |
           static_cast<uint64_t>(static_cast<uint32_t>(handle->data[2])) << 32;
}

bool identityOf(int descriptor, DescriptorIdentity* identity) {
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) return false;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return true;
}

bool descriptorRefersTo(int descriptor, const DescriptorIdentity& identity) {
    DescriptorIdentity now;
    return identityOf(descriptor, &now) && now == identity;
}

// A memory file stands for the buffer; a pipe where the system has none.
int newBufferDescriptor() {
    const int memory = memfd_create("sim-recording-buffer", MFD_CLOEXEC);
    if (memory >= 0) return memory;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    close(ends[1]);
    return ends[0];
}

}  // namespace sim
