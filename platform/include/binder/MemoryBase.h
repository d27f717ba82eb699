// Stand-in for the platform's memory object: a piece of a heap, at an offset and
// of a length. Any thread.
#pragma once
#include <binder/IMemory.h>

namespace android {

class MemoryBase : public BnMemory {
public:
    MemoryBase(const sp<IMemoryHeap>& heap, ssize_t offset, size_t size);
    ~MemoryBase() override;
    sp<IMemoryHeap> getMemory(ssize_t* offset, size_t* size) const override;

private:
    const size_t mSize;
    const ssize_t mOffset;
    const sp<IMemoryHeap> mHeap;
};

}  // namespace android
