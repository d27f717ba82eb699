// Stand-in for the platform's shared-memory heap: one block of memory, which the
// platform maps from ashmem and the stand-in takes from the process's heap. Any
// thread may read its address and size.
#pragma once
#include <cstdint>
#include <memory>

#include <binder/IMemory.h>

namespace android {

class MemoryHeapBase : public virtual BnMemoryHeap {
public:
    // A heap of `size` bytes, zero-filled; `flags` and `name` only label it here.
    explicit MemoryHeapBase(size_t size, uint32_t flags = 0, char const* name = nullptr);
    ~MemoryHeapBase() override;

    void* getBase() const override;
    size_t getSize() const override;

private:
    std::unique_ptr<unsigned char[]> mBase;
    size_t mSize;
};

}  // namespace android
