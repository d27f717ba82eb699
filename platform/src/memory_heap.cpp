// Shared-memory heaps and the memory objects that lie in them. Any thread may
// read a heap's address and size.
#include <binder/MemoryBase.h>
#include <binder/MemoryHeapBase.h>

namespace android {

MemoryHeapBase::MemoryHeapBase(size_t size, uint32_t /*flags*/, char const* /*name*/)
    : mBase(new unsigned char[size]()), mSize(size) {}

MemoryHeapBase::~MemoryHeapBase() = default;

void* MemoryHeapBase::getBase() const { return mBase.get(); }

size_t MemoryHeapBase::getSize() const { return mSize; }

MemoryBase::MemoryBase(const sp<IMemoryHeap>& heap, ssize_t offset, size_t size)
    : mSize(size), mOffset(offset), mHeap(heap) {}

MemoryBase::~MemoryBase() = default;

sp<IMemoryHeap> MemoryBase::getMemory(ssize_t* offset, size_t* size) const {
    if (offset != nullptr) *offset = mOffset;
    if (size != nullptr) *size = mSize;
    return mHeap;
}

}  // namespace android
