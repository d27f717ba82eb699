// Frame memory: the shared-memory interface and the plain heap block behind it.
// Any thread may read the block's address and size.
#include <binder/IMemory.h>
#include <binder/SimpleMemory.h>

namespace android {

IMPLEMENT_META_INTERFACE(Memory, "android.utils.IMemory")

SimpleMemory::SimpleMemory(size_t size) : mData(new unsigned char[size]()), mSize(size) {}

SimpleMemory::~SimpleMemory() = default;

void* SimpleMemory::pointer() const { return mData.get(); }

size_t SimpleMemory::size() const { return mSize; }

}  // namespace android
