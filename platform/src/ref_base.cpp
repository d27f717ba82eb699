// The strong count behind every platform object. References are taken and
// dropped on any thread; the last one dropped deletes the object.
#include <utils/RefBase.h>

namespace android {

RefBase::RefBase() : mStrong(0) {}

RefBase::~RefBase() = default;

void RefBase::onFirstRef() {}

void RefBase::incStrong(const void* /*id*/) const {
    if (mStrong.fetch_add(1, std::memory_order_acq_rel) == 0) {
        const_cast<RefBase*>(this)->onFirstRef();
    }
}

void RefBase::decStrong(const void* /*id*/) const {
    // acq_rel: every write made through other references happens before the delete.
    if (mStrong.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t RefBase::getStrongCount() const { return mStrong.load(std::memory_order_relaxed); }

}  // namespace android
