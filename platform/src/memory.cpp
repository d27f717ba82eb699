// Frame memory: the shared-memory interfaces and the plain heap block behind them.
// Any thread may read a block's address and size.
#include <binder/IMemory.h>
#include <binder/SimpleMemory.h>

namespace android {

// The address, size and offset queries of IMemory all go through getMemory(), which returns the
// heap and fills in where the block lies in it. SimpleMemory answers with a heap of its own, used
// whole from offset 0.
IMPLEMENT_META_INTERFACE(MemoryHeap, "android.utils.IMemoryHeap")
IMPLEMENT_META_INTERFACE(Memory, "android.utils.IMemory")

void* IMemory::pointer() const {
    ssize_t offset = 0;
    // This reference ends with the call, so the caller must keep the memory object alive while
    // using the returned address.
    sp<IMemoryHeap> heap = getMemory(&offset);
    void* base = heap != nullptr ? heap->getBase() : nullptr;
    return base != nullptr ? static_cast<unsigned char*>(base) + offset : nullptr;
}

size_t IMemory::size() const {
    size_t size = 0;
    getMemory(nullptr, &size);
    return size;
}

ssize_t IMemory::offset() const {
    ssize_t offset = 0;
    getMemory(&offset);
    return offset;
}

// The trailing parentheses zero the bytes, so a new block never shows old heap contents.
SimpleMemoryHeap::SimpleMemoryHeap(size_t size) : mData(new unsigned char[size]()), mSize(size) {}

SimpleMemoryHeap::~SimpleMemoryHeap() = default;

void* SimpleMemoryHeap::getBase() const { return mData.get(); }

size_t SimpleMemoryHeap::getSize() const { return mSize; }

SimpleMemory::SimpleMemory(size_t size) : mHeap(new SimpleMemoryHeap(size)) {}

SimpleMemory::~SimpleMemory() = default;

sp<IMemoryHeap> SimpleMemory::getMemory(ssize_t* offset, size_t* size) const {
    // Either output may be null: size() asks without an offset.
    if (offset != nullptr) *offset = 0;
    if (size != nullptr) *size = mHeap->getSize();
    return mHeap;
}

}  // namespace android
