// A plain heap block behind IMemory: the stand-in's frame memory. The memory object
// owns a heap of exactly its size and lies at its start; reading and writing the
// block is the user's own business.
#pragma once
#include <memory>

#include <binder/IMemory.h>

namespace android {

class SimpleMemoryHeap : public BnMemoryHeap {
public:
    explicit SimpleMemoryHeap(size_t size);
    void* getBase() const override;
    size_t getSize() const override;

protected:
    ~SimpleMemoryHeap() override;

private:
    std::unique_ptr<unsigned char[]> mData;
    size_t mSize;
};

class SimpleMemory : public BnMemory {
public:
    explicit SimpleMemory(size_t size);
    sp<IMemoryHeap> getMemory(ssize_t* offset = nullptr, size_t* size = nullptr) const override;

protected:
    ~SimpleMemory() override;

private:
    sp<SimpleMemoryHeap> mHeap;
};

}  // namespace android
