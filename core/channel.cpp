// The command channel: mailbox protocol, five-second waits, frame gate and the
// life of the semaphores. Entered by engine threads, the camera service's
// delivery threads and the worker.
//
// Hand-offs: the caller holding the mailbox lock (cameraEventIntSem), or the
// thread that handed the lock to it, writes camera_cmd, cam_arg1..3 and the
// owned arguments below, then posts cameraEventLoopSem; the worker reads them
// after its wait on that semaphore.
// The worker writes camera_ret and posts cameraEventSem. A caller whose wait
// runs out withdraws: the lock then stays closed until the worker has finished
// the command, and the worker hands it on itself, so a late answer never ends
// a later caller's wait and no command is overwritten while it still runs.
#include "core/channel.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "core/state.h"

namespace {

// Users of the channel: the open bit and a count of the threads inside it.
constexpr uint32_t kOpenBit = 0x80000000u;
std::atomic<uint32_t> gUsers{0};

enum Life : int32_t { kDown, kUp, kClosing };
std::atomic<int32_t> gLife{kDown};  // atomic: open, release and the last user move it

// True while the worker takes commands. Written by the open path and by the
// worker's last answer, read by the holder of the mailbox lock.
std::atomic<bool> gAccepting{false};

enum Mail : int32_t { kMailIdle, kMailPosted, kMailWithdrawn, kMailAnswered };
std::atomic<int32_t> gMail{kMailIdle};  // atomic: the caller and the worker settle it with one CAS

// Arguments the mailbox keeps for the command in flight, so they outlive a
// caller that gave up. Written by the holder of the mailbox lock, read and
// dropped by the worker before it answers.
CameraParameterRecord gMailRecord;
// Never destroyed, so that a delivery still posting while the process exits
// finds it in place.
android::sp<android::IMemory>& gMailFrame = *new android::sp<android::IMemory>();
// The camera client a frame hand-back came to, kept beside its frame.
const void* gMailFrameClient = nullptr;

// How the worker settled the current command. Worker thread only.
enum Claim { kUnclaimed, kClaimed, kGivenUp };
Claim gClaim = kUnclaimed;

// The thread running cameraHandleLoop, or none (a value no thread has). Written
// by the worker as it starts and ends, read by every thread to tell whether it
// is the worker; a thread only ever finds its own identity there.
std::atomic<pthread_t> gWorkerThread{pthread_t()};

// The thread holding the frame gate's semaphore and its gate object; none while
// the semaphore is free. Written by the holder alone, after it took the
// semaphore and before it gives it back; read by any thread, which can find
// itself there only while it holds the gate.
std::atomic<pthread_t> gGateHolder{pthread_t()};
std::atomic<FrameGate*> gHolderGate{nullptr};  // atomic: as gGateHolder

// Gates a thread went into without the semaphore, its five-second wait having
// run out: the gate objects, each on its own thread's stack.
std::mutex gUngatedLock;
FrameGate* gUngated = nullptr;          // guarded by gUngatedLock
std::atomic<int32_t> gUngatedCount{0};  // atomic: lets a look for this thread's gate skip the lock

// Stops (recording stops and releases) waiting for the frame gate. A delivery
// looks at it before the gate and again once it holds the gate, so one that
// wins the gate while a stop waits gives it straight back.
std::atomic<int32_t> gStopsWaiting{0};

// The line of callers waiting for the mailbox lock (cameraEventIntSem), first
// come, first served: only the caller at the head of the line waits for the
// lock itself, and each one hands the head on to the next once it holds the lock.
class WaitingLine {
public:
    void enter() {
        // Alone: the turn is ours at once, with no lock taken.
        if (mCallers.fetch_add(1, std::memory_order_acq_rel) == 0) return;
        std::unique_lock<std::mutex> lock(mLock);
        if (mHandedOn > 0) {  // the one ahead left before this caller got in line
            --mHandedOn;
            return;
        }
        Waiter self;  // lives until its turn came: nobody touches it after the post
        (mTail != nullptr ? mTail->next : mHead) = &self;
        mTail = &self;
        lock.unlock();
        waitForTurn(&self);
    }

    // True at the head when nobody is behind it.
    bool aloneInLine() const { return mCallers.load(std::memory_order_acquire) == 1; }

    void leave() {
        if (mCallers.fetch_sub(1, std::memory_order_acq_rel) == 1) return;  // nobody behind
        std::lock_guard<std::mutex> lock(mLock);
        Waiter* next = mHead;
        if (next == nullptr) {
            ++mHandedOn;  // the one behind has not got in line yet: it takes the turn then
            return;
        }
        mHead = next->next;
        if (mHead == nullptr) mTail = nullptr;
        sem_post(&next->turn);
    }

private:
    struct Waiter {
        Waiter() { sem_init(&turn, 0, 0); }
        ~Waiter() { sem_destroy(&turn); }
        sem_t turn;
        Waiter* next = nullptr;  // guarded by mLock
    };

    static void waitForTurn(Waiter* self) {
        while (sem_wait(&self->turn) != 0 && errno == EINTR) {
        }
    }

    std::atomic<int32_t> mCallers{0};  // atomic: the one at the head and those behind it
    std::mutex mLock;
    int32_t mHandedOn = 0;    // guarded by mLock: turns passed on before their taker got in line
    Waiter* mHead = nullptr;  // guarded by mLock
    Waiter* mTail = nullptr;  // guarded by mLock
};

WaitingLine gLine;

// Admission to the mailbox lock, in two modes. Normally a caller that finds the
// lock free takes it at once, even past the line: a running caller takes it
// without a wake-up, which keeps the worker busy. The head of the line waits on
// the lock with the others coming past; once it has waited over a millisecond
// (kStrictAfterNs) the admission turns strict: nobody takes the lock past the
// line, and whoever gives the lock up hands it straight to the head, with the
// head's command already posted. Strict mode ends when a head gets the lock
// within a millisecond of arriving or with nobody behind it. So no caller waits
// much more than a millisecond beyond those ahead of it in line.
constexpr int64_t kStrictAfterNs = 1000000;
std::atomic<bool> gStrict{false};  // atomic: heads turn it on and off, every caller reads it

// A command the head of the line has ready while it waits for the lock in
// strict mode. The thread that gives the lock up posts it to the worker on the
// head's behalf, so the lock passes on without ever being free and the worker
// need not wait for the head to wake up. Filled and read by the head; the giver
// reads it and sets `posted` before it posts `handed`, after which it touches
// it no more.
struct ReadyCommand {
    int cmd;
    void* first;
    void* second;
    void* third;
    const void* frameClient;  // frame hand-backs: the client the frame came to
    bool onlyWhileOpen;
    bool posted;  // the command went to the worker; otherwise the mailbox refused it
    sem_t* handed;
};

std::mutex gHandOffLock;         // orders the head's look at the lock and the giver's hand-off
ReadyCommand* gReady = nullptr;  // guarded by gHandOffLock: the head's command, while it waits

// The semaphore on which the head of the line waits for the lock, on the head's
// own stack for as long as it waits.
struct HandOffSemaphore {
    HandOffSemaphore() { sem_init(&sem, 0, 0); }
    ~HandOffSemaphore() { sem_destroy(&sem); }
    sem_t sem;
};

// Ready-made lines for the codes in use, so the hot path does not format one.
const char* const kCommandLines[] = {
    "executeCommand 0",  "executeCommand 1",  "executeCommand 2",  "executeCommand 3",
    "executeCommand 4",  "executeCommand 5",  "executeCommand 6",  "executeCommand 7",
    "executeCommand 8",  "executeCommand 9",  "executeCommand 10", "executeCommand 11",
    "executeCommand 12", "executeCommand 13", "executeCommand 14", "executeCommand 15",
};

void logCommand(int cmd) {
    if (cmd >= 0 && cmd < static_cast<int>(sizeof(kCommandLines) / sizeof(kCommandLines[0]))) {
        __android_log_write(ANDROID_LOG_ERROR, nullptr, kCommandLines[cmd]);
    } else {
        PELLEX_LOG("executeCommand %d", cmd);
    }
}

void waitWithoutLimit(sem_t* sem) {
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

void destroySemaphores() {
    sem_destroy(&cameraEventSem);
    sem_destroy(&cameraEventIntSem);
    sem_destroy(&cameraEventLoopSem);
    sem_destroy(&cameraEventReleaseSem);
    gLife.store(kDown, std::memory_order_release);
}

void fillMailbox(int cmd, void* first, void* second, void* third, const void* frameClient) {
    camera_cmd.store(cmd, std::memory_order_relaxed);
    gMailFrameClient = frameClient;
    void* argument = first;
    if (cmd == CMD_SET_PARAMETER && first != nullptr) {
        gMailRecord = *static_cast<const CameraParameterRecord*>(first);
        argument = &gMailRecord;
    } else if (cmd == CMD_RELEASE_FRAME && first != nullptr) {
        gMailFrame = *static_cast<const android::sp<android::IMemory>*>(first);
        argument = &gMailFrame;
    }
    cam_arg1.store(argument, std::memory_order_relaxed);
    cam_arg2.store(second, std::memory_order_relaxed);
    cam_arg3.store(third, std::memory_order_relaxed);
}

int32_t currentResult() { return camera_ret.load(std::memory_order_acquire); }

// Whether the mailbox takes the command of the lock's holder: the worker still
// takes commands and, for a command only an open client may post, the client is
// still open. A call that passed its gate before a release or an open on another
// thread thus never runs its command in the middle of either.
bool mailboxTakes(bool onlyWhileOpen) {
    if (!gAccepting.load(std::memory_order_acquire)) return false;
    return !onlyWhileOpen || gClientState.load(std::memory_order_seq_cst) == STATE_OPEN;
}

// Puts the lock holder's command in the mailbox and lets the worker take it.
void postToWorker(const ReadyCommand& command) {
    fillMailbox(command.cmd, command.first, command.second, command.third, command.frameClient);
    gMail.store(kMailPosted, std::memory_order_release);
    sem_post(&cameraEventLoopSem);
}

// Gives the mailbox lock up: in strict mode to the head of the line, with its
// command posted; else back to the semaphore. A refused head holds the lock and
// gives it up in turn. Called by the lock's holder, by the worker for a command
// whose caller gave up, and by the open path to open the mailbox.
void giveMailboxLockUp() {
    ReadyCommand* next = nullptr;
    {
        std::lock_guard<std::mutex> lock(gHandOffLock);
        next = gReady;
        gReady = nullptr;
        if (next == nullptr) {
            sem_post(&cameraEventIntSem);
            return;
        }
    }
    sem_t* handed = next->handed;
    next->posted = mailboxTakes(next->onlyWhileOpen);
    if (next->posted) postToWorker(*next);
    sem_post(handed);
}

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits on `sem` until `deadlineNs` of the monotonic clock (through the
// wall-clock deadline of the timed wait), going on after signals; true when the
// semaphore was taken.
bool waitUntil(sem_t* sem, int64_t deadlineNs) {
    const int64_t remaining = deadlineNs - monotonicNanoseconds();
    if (remaining <= 0) return sem_trywait(sem) == 0;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const int64_t end = static_cast<int64_t>(deadline.tv_nsec) + remaining;
    deadline.tv_sec += static_cast<time_t>(end / 1000000000);
    deadline.tv_nsec = static_cast<long>(end % 1000000000);
    int result = 0;
    while ((result = ::sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// In strict mode: the head takes a free lock, or leaves its command ready and
// waits until the lock is handed to it. True when it was handed.
bool waitForHandOff(ReadyCommand* command) {
    HandOffSemaphore handed;  // the giver's post is the last it touches of it
    {
        std::lock_guard<std::mutex> lock(gHandOffLock);
        if (sem_trywait(&cameraEventIntSem) == 0) return false;
        command->handed = &handed.sem;
        gReady = command;
    }
    waitWithoutLimit(&handed.sem);
    return true;
}

// The head of the line waits for the lock; true when it was handed with
// `command` already posted.
bool waitAtHead(ReadyCommand* command, int64_t arrivedNs) {
    if (!gStrict.load(std::memory_order_acquire)) {
        if (waitUntil(&cameraEventIntSem, arrivedNs + kStrictAfterNs)) return false;
        gStrict.store(true, std::memory_order_release);
    }
    const bool handed = waitForHandOff(command);
    if (gLine.aloneInLine() || monotonicNanoseconds() - arrivedNs < kStrictAfterNs) {
        gStrict.store(false, std::memory_order_release);
    }
    return handed;
}

// Takes the mailbox lock; true when it came with `command` already posted. The
// lock is given up within five seconds by a caller, or by the worker once it has
// finished a command whose caller gave up; so this wait ends unless the camera
// or the engine never returns.
bool takeMailboxLock(ReadyCommand* command) {
    if (!gStrict.load(std::memory_order_acquire) && sem_trywait(&cameraEventIntSem) == 0) {
        return false;
    }
    const int64_t arrivedNs = monotonicNanoseconds();
    gLine.enter();
    const bool handed = waitAtHead(command, arrivedNs);
    gLine.leave();  // the next in line gets ready while the worker runs this command
    return handed;
}

// The protocol proper; the caller keeps the semaphores alive (a ChannelUse).
// *refused tells that nothing was posted.
int postAndWaitInside(ReadyCommand command, bool* withdrawn, bool* refused) {
    if (!takeMailboxLock(&command)) {
        command.posted = mailboxTakes(command.onlyWhileOpen);
        if (command.posted) postToWorker(command);
    }
    if (!command.posted) {
        giveMailboxLockUp();
        *refused = true;
        return currentResult();
    }
    if (!waitFiveSeconds(&cameraEventSem)) {
        int32_t expected = kMailPosted;
        if (gMail.compare_exchange_strong(expected, kMailWithdrawn, std::memory_order_acq_rel)) {
            *withdrawn = true;
            return currentResult();
        }
        waitWithoutLimit(&cameraEventSem);  // the worker answered just now; its post is on its way
    }
    int32_t result = currentResult();
    gMail.store(kMailIdle, std::memory_order_release);
    giveMailboxLockUp();
    return result;
}

// How a caller posts: whether its command may only run while the client is
// open, and whether it leaves the "executeCommand" line (all but the hand-back
// of a frame the engine never saw). A frame hand-back names the client its
// frame came to.
struct Posting {
    bool onlyWhileOpen;
    bool logged = true;
    const void* frameClient = nullptr;
};

int postAndWait(int cmd, void* first, void* second, void* third, Posting posting, bool* withdrawn,
                bool* refused) {
    *withdrawn = false;
    *refused = false;
    if (posting.logged) logCommand(cmd);
    // A command posted from inside the event callback would wait for the very
    // thread that runs the callback: it is answered at once with the current result.
    if (onWorkerThread()) return currentResult();
    const ReadyCommand command{
        cmd, first, second, third, posting.frameClient, posting.onlyWhileOpen, false, nullptr};
    ChannelUse use;
    if (!use) {
        *refused = true;
        return currentResult();
    }
    return postAndWaitInside(command, withdrawn, refused);
}

}  // namespace

int executeCommand(int cmd, void* first, void* second, void* third) {
    bool withdrawn = false;
    bool refused = false;
    return postAndWait(cmd, first, second, third, {false}, &withdrawn, &refused);
}

bool executeFrameHandBack(int cmd, void* frame, const void* frameClient, bool logged) {
    if (onWorkerThread()) return false;  // the worker cannot wait for itself
    bool withdrawn = false;
    bool refused = false;
    postAndWait(cmd, frame, nullptr, nullptr, {false, logged, frameClient}, &withdrawn, &refused);
    return !refused;
}

int executeCommandOrWithdraw(int cmd, void* first, bool* withdrawn) {
    bool refused = false;
    return postAndWait(cmd, first, nullptr, nullptr, {false}, withdrawn, &refused);
}

bool executeOpenCommand(int cmd, void* first, int32_t* result) {
    bool withdrawn = false;
    bool refused = false;
    *result = postAndWait(cmd, first, nullptr, nullptr, {true}, &withdrawn, &refused);
    return !refused;
}

bool waitFiveSeconds(sem_t* sem) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 5;
    int result = 0;
    // A signal does not end the wait: it goes on until the same deadline.
    while ((result = ::sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        PELLEX_LOG("Failure in [%s:%d] result = %d", "int sem_timedwait(sem_t *)", 154, result);
        return false;
    }
    return true;
}

int sem_timedwait(sem_t* sem) {
    waitFiveSeconds(sem);
    return 0;
}

bool channelCreate() {
    int32_t expected = kDown;
    if (!gLife.compare_exchange_strong(expected, kUp, std::memory_order_acq_rel)) return false;
    sem_init(&cameraEventSem, 0, 0);
    sem_init(&cameraEventLoopSem, 0, 0);
    sem_init(&cameraEventIntSem, 0, 0);
    sem_init(&cameraEventReleaseSem, 0, 1);
    gMail.store(kMailIdle, std::memory_order_relaxed);
    gAccepting.store(false, std::memory_order_relaxed);
    // Nobody is let in before the mailbox opens: a call that passed its gate
    // before a release, and comes now, would wait for a lock that an open
    // failing before its worker runs never gives.
    gUsers.store(0, std::memory_order_release);
    return true;
}

void channelStartAccepting() {
    gAccepting.store(true, std::memory_order_release);
    gUsers.fetch_or(kOpenBit, std::memory_order_acq_rel);
    giveMailboxLockUp();
}

void channelTakeDown() {
    gLife.store(kClosing, std::memory_order_release);
    gAccepting.store(false, std::memory_order_release);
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

FrameGate::FrameGate(Taker taker)
    : mTaken(false),
      mNested(false),
      mOuter(ofThisThread()),
      mThread(pthread_self()),
      mNext(nullptr),
      mNote(nullptr) {
    mNested = mOuter != nullptr || onWorkerThread();
    if (mNested) return;
    if (taker == kStop) gStopsWaiting.fetch_add(1, std::memory_order_seq_cst);
    mTaken = waitFiveSeconds(&cameraEventReleaseSem);
    if (taker == kStop) gStopsWaiting.fetch_sub(1, std::memory_order_seq_cst);
    if (mTaken) {
        gHolderGate.store(this, std::memory_order_relaxed);
        gGateHolder.store(mThread, std::memory_order_relaxed);
    } else {
        enterUngated();
    }
}

FrameGate::~FrameGate() {
    if (mNested) return;
    if (!mTaken) {
        leaveUngated();
        return;
    }
    gGateHolder.store(pthread_t(), std::memory_order_relaxed);
    gHolderGate.store(nullptr, std::memory_order_relaxed);
    sem_post(&cameraEventReleaseSem);
}

void FrameGate::enterUngated() {
    std::lock_guard<std::mutex> lock(gUngatedLock);
    mNext = gUngated;
    gUngated = this;
    gUngatedCount.fetch_add(1, std::memory_order_relaxed);
}

void FrameGate::leaveUngated() {
    std::lock_guard<std::mutex> lock(gUngatedLock);
    FrameGate** link = &gUngated;
    while (*link != this) link = &(*link)->mNext;
    *link = mNext;
    gUngatedCount.fetch_sub(1, std::memory_order_relaxed);
}

FrameGate* FrameGate::ofThisThread() {
    const pthread_t self = pthread_self();
    if (pthread_equal(gGateHolder.load(std::memory_order_relaxed), self) != 0) {
        return gHolderGate.load(std::memory_order_relaxed);
    }
    // Only this thread adds itself to the list, so a count of 0 that this thread
    // reads means that it is not on it.
    if (gUngatedCount.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(gUngatedLock);
    for (FrameGate* gate = gUngated; gate != nullptr; gate = gate->mNext) {
        if (pthread_equal(gate->mThread, self) != 0) return gate;
    }
    return nullptr;
}

bool FrameGate::heldByThisThread() { return ofThisThread() != nullptr; }

bool FrameGate::stopWaiting() { return gStopsWaiting.load(std::memory_order_seq_cst) > 0; }

int32_t workerTakeCommand() {
    waitWithoutLimit(&cameraEventLoopSem);
    gClaim = kUnclaimed;
    return camera_cmd.load(std::memory_order_relaxed);
}

void workerDropArguments() {
    gMailFrame.clear();
    gMailFrameClient = nullptr;
    cam_arg1.store(nullptr, std::memory_order_relaxed);
}

const void* workerFrameClient() { return gMailFrameClient; }

bool workerClaimAnswer() {
    if (gClaim == kUnclaimed) {
        int32_t expected = kMailPosted;
        bool waiting =
            gMail.compare_exchange_strong(expected, kMailAnswered, std::memory_order_acq_rel);
        gClaim = waiting ? kClaimed : kGivenUp;
    }
    return gClaim == kClaimed;
}

void workerAnswer() {
    if (workerClaimAnswer()) {
        sem_post(&cameraEventSem);
        return;
    }
    gMail.store(kMailIdle, std::memory_order_release);
    giveMailboxLockUp();
}

void workerEndAnswer() {
    gAccepting.store(false, std::memory_order_release);
    workerAnswer();
}

bool onWorkerThread() {
    return pthread_equal(gWorkerThread.load(std::memory_order_acquire), pthread_self()) != 0;
}

void markWorkerThread() { gWorkerThread.store(pthread_self(), std::memory_order_release); }

void forgetWorkerThread() {
    // Compared first: a worker that ends late must not forget its successor.
    pthread_t self = pthread_self();
    gWorkerThread.compare_exchange_strong(self, pthread_t(), std::memory_order_acq_rel);
}
