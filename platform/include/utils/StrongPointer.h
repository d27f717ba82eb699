// Stand-in for the platform's strong pointer sp<T>. A new reference is always
// taken before the old one is dropped. An sp object itself is not thread-safe:
// share one between threads only under a lock.
#pragma once
#include <cstddef>
#include <utility>

namespace android {

// Owns one strong reference to an object that does its own counting through incStrong and
// decStrong. Copying from another sp or a raw pointer takes a further reference, moving from an sp
// of the same type hands the existing one over, and destruction or clear() gives it back. Copy
// assignments meet in assign(), which fixes the order of taking and dropping.
template <typename T>
class sp {
public:
    sp() : m_ptr(nullptr) {}
    sp(std::nullptr_t) : m_ptr(nullptr) {}  // NOLINT(google-explicit-constructor)
    // Adds a reference rather than adopting one: a new object with count 0 goes to 1 here and is
    // deleted when the last sp lets go.
    sp(T* other) : m_ptr(other) {           // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    // Needed beside the template below, since a constructor template never serves as the copy
    // constructor.
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    // The count stays as it is; the emptied source then has nothing to drop in its destructor.
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U>
    sp(const sp<U>& other) : m_ptr(other.get()) {  // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U>
    sp(U* other) : m_ptr(other) {  // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    sp& operator=(const sp<T>& other) { return assign(other.m_ptr); }
    sp& operator=(sp<T>&& other) noexcept {
        // Moving onto itself would otherwise null m_ptr and drop the reference it still needs.
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old) old->decStrong(this);
        }
        return *this;
    }
    sp& operator=(T* other) { return assign(other); }
    template <typename U>
    sp& operator=(const sp<U>& other) {
        return assign(other.get());
    }
    template <typename U>
    sp& operator=(U* other) {
        return assign(other);
    }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    void clear() {
        T* old = m_ptr;
        // Emptied before the drop, because decStrong may run a destructor that reaches this sp
        // again; it then finds null, not a dying object.
        m_ptr = nullptr;
        if (old) old->decStrong(this);
    }

    // Lends the pointer without a reference, so it is good only while some sp keeps the object
    // alive.
    T* get() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    template <typename U>
    bool operator==(const sp<U>& o) const { return m_ptr == o.get(); }
    template <typename U>
    bool operator!=(const sp<U>& o) const { return m_ptr != o.get(); }
    bool operator==(const T* o) const { return m_ptr == o; }
    bool operator!=(const T* o) const { return m_ptr != o; }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }

private:
    // With a count of 1, assigning the same object goes 1, 2, 1; the reverse order would reach 0
    // and delete it before it was stored.
    sp& assign(T* other) {
        if (other) other->incStrong(this);  // new reference first
        T* old = m_ptr;
        m_ptr = other;
        if (old) old->decStrong(this);  // then drop the old one
        return *this;
    }

    T* m_ptr;
};

template <typename T>
inline bool operator==(std::nullptr_t, const sp<T>& p) {
    return p.get() == nullptr;
}
template <typename T>
inline bool operator!=(std::nullptr_t, const sp<T>& p) {
    return p.get() != nullptr;
}

}  // namespace android
