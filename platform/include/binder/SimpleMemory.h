// A plain heap block behind IMemory: the stand-in's frame memory. The block is
// owned by the object; reading and writing it is the user's own business.
#pragma once
#include <memory>

#include <binder/IMemory.h>

namespace android {

class SimpleMemory : public BnMemory {
public:
    explicit SimpleMemory(size_t size);
    void* pointer() const override;
    size_t size() const override;

protected:
    ~SimpleMemory() override;

private:
    std::unique_ptr<unsigned char[]> mData;
    size_t mSize;
};

}  // namespace android
