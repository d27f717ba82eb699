// Stand-in for the platform's shared-memory interfaces, used for recording frames:
// a heap (one block) and a memory object (a piece of a heap). Any thread.
#pragma once
#include <sys/types.h>

#include <cstddef>

#include <binder/IInterface.h>

namespace android {

class IMemoryHeap : public IInterface {
public:
    DECLARE_META_INTERFACE(MemoryHeap)
    // The heap's first byte and its length.
    virtual void* getBase() const = 0;
    virtual size_t getSize() const = 0;
};

class BnMemoryHeap : public BnInterface<IMemoryHeap> {
protected:
    ~BnMemoryHeap() override = default;
};

class IMemory : public IInterface {
public:
    DECLARE_META_INTERFACE(Memory)
    // The heap this memory lies in, with the memory's offset in it and its length.
    virtual sp<IMemoryHeap> getMemory(ssize_t* offset = nullptr, size_t* size = nullptr) const = 0;

    // Built on getMemory: the memory's first byte (null without a heap), its length
    // and its offset in the heap.
    void* pointer() const;
    size_t size() const;
    ssize_t offset() const;
};

class BnMemory : public BnInterface<IMemory> {
protected:
    ~BnMemory() override = default;
};

}  // namespace android
