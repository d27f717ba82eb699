// The channel's life: its four semaphores created for a worker, the mailbox
// opened and closed, and the semaphores destroyed once the last thread inside
// has left. The open and release paths bring it up and down on one engine
// thread; every thread that uses the channel enters and leaves it.
#include "core/channel.h"
#include "core/mailbox.h"
#include "core/state.h"

namespace {

// Users of the channel: the open bit and a count of the threads inside it.
constexpr uint32_t kOpenBit = 0x80000000u;
std::atomic<uint32_t> gUsers{0};

enum Life : int32_t { kDown, kUp, kClosing };
std::atomic<int32_t> gLife{kDown};  // atomic: open, release and the last user move it

void destroySemaphores() {
    sem_destroy(&cameraEventSem);
    sem_destroy(&cameraEventIntSem);
    sem_destroy(&cameraEventLoopSem);
    sem_destroy(&cameraEventReleaseSem);
    gLife.store(kDown, std::memory_order_release);
}

}  // namespace

bool channelCreate() {
    int32_t expected = kDown;
    if (!gLife.compare_exchange_strong(expected, kUp, std::memory_order_acq_rel)) return false;
    sem_init(&cameraEventSem, 0, 0);
    sem_init(&cameraEventLoopSem, 0, 0);
    sem_init(&cameraEventIntSem, 0, 0);
    sem_init(&cameraEventReleaseSem, 0, 1);
    mailboxReset();
    // Nobody is let in before the mailbox opens: a call that passed its gate
    // before a release, and comes now, would wait for a lock that an open
    // failing before its worker runs never gives.
    gUsers.store(0, std::memory_order_release);
    return true;
}

void channelStartAccepting() {
    gUsers.fetch_or(kOpenBit, std::memory_order_acq_rel);
    mailboxOpen();
}

void channelTakeDown() {
    gLife.store(kClosing, std::memory_order_release);
    mailboxClose();
    // A channel whose mailbox never opened has had nobody inside.
    uint32_t before = gUsers.fetch_and(~kOpenBit, std::memory_order_acq_rel);
    if ((before & ~kOpenBit) == 0) destroySemaphores();
}

bool channelIsDown() { return gLife.load(std::memory_order_acquire) == kDown; }

ChannelUse::ChannelUse() : mEntered(false) {
    uint32_t users = gUsers.load(std::memory_order_acquire);
    do {
        if ((users & kOpenBit) == 0) return;
    } while (!gUsers.compare_exchange_weak(users, users + 1, std::memory_order_acq_rel));
    mEntered = true;
}

ChannelUse::~ChannelUse() {
    // The last one out of a channel that is being taken down destroys it.
    if (mEntered && gUsers.fetch_sub(1, std::memory_order_acq_rel) == 1) destroySemaphores();
}
