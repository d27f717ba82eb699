// Making the process's thread creations fail, for the paths that must survive
// a refused pthread_create. Made and dropped by one thread; while it is in
// force, every thread creation in the process fails, whoever asks.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace pellex_test {

// While it exists, every thread creation of the process fails: the default
// stack is made far larger than the address space. refused() is false where
// that cannot be done (the caller then skips); error() is what pthread_create
// returns meanwhile.
class RefusedThreadCreation {
public:
    RefusedThreadCreation() {
        pthread_getattr_default_np(&mSaved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, sizeof(void*) == 4 ? 0xF0000000u : (size_t{1} << 46));
        mInstalled = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
        pthread_t probe;
        mError = pthread_create(
            &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        if (mError == 0) pthread_join(probe, nullptr);
    }
    ~RefusedThreadCreation() { pthread_setattr_default_np(&mSaved); }
    RefusedThreadCreation(const RefusedThreadCreation&) = delete;
    RefusedThreadCreation& operator=(const RefusedThreadCreation&) = delete;

    bool refused() const { return mInstalled && mError != 0; }
    int error() const { return mError; }

private:
    pthread_attr_t mSaved;
    bool mInstalled = false;
    int mError = 0;
};

}  // namespace pellex_test
