// Native handles: one heap block holding the header, the descriptors and the
// integers. Created and deleted by whoever owns the handle, on any thread.
#include <cutils/native_handle.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Bounds that keep the block size far from overflowing.
constexpr int kMaxFds = 1024;
constexpr int kMaxInts = 1024;

}  // namespace

native_handle_t* native_handle_create(int numFds, int numInts) {
    if (numFds < 0 || numInts < 0 || numFds > kMaxFds || numInts > kMaxInts) return nullptr;
    const size_t bytes =
        sizeof(native_handle_t) + sizeof(int) * (static_cast<size_t>(numFds) + numInts);
    auto* handle = static_cast<native_handle_t*>(calloc(1, bytes));
    if (handle == nullptr) return nullptr;
    handle->version = sizeof(native_handle_t);
    handle->numFds = numFds;
    handle->numInts = numInts;
    return handle;
}

int native_handle_delete(native_handle_t* h) {
    if (h == nullptr) return 0;
    if (h->version != static_cast<int>(sizeof(native_handle_t))) return -EINVAL;
    free(h);
    return 0;
}
