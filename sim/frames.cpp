// Frame making and id reading for the simulated camera's recording frames.
#include "sim/frames.h"

#include <algorithm>
#include <atomic>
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

native_handle_t* makeHandleFrame(uint64_t id) {
    native_handle_t* handle = native_handle_create(0, 2);
    if (handle == nullptr) return nullptr;
    handle->data[0] = static_cast<int>(static_cast<uint32_t>(id));
    handle->data[1] = static_cast<int>(static_cast<uint32_t>(id >> 32));
    return handle;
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
    if (handle == nullptr || handle->numFds != 0 || handle->numInts != 2) return 0;
    return static_cast<uint64_t>(static_cast<uint32_t>(handle->data[0])) |
           static_cast<uint64_t>(static_cast<uint32_t>(handle->data[1])) << 32;
}

}  // namespace sim
