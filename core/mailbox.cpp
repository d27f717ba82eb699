// The one-slot mailbox: a caller posts one command and waits at most five
// seconds for its answer, and withdraws it when the wait runs out; the worker
// takes the command, runs it and answers. Engine threads and the camera
// service's delivery threads post; the worker takes and answers.
//
// Hand-offs: the caller holding the mailbox lock (cameraEventIntSem), or the
// thread that handed the lock to it, writes camera_cmd, cam_arg1..3 and the
// owned arguments below, then posts cameraEventLoopSem; the worker reads them
// after its wait on that semaphore.
// The worker writes camera_ret and posts cameraEventSem. A caller whose wait
// runs out withdraws: the lock then stays closed until the worker has finished
// the command, and the worker hands it on itself, so a late answer never ends
// a later caller's wait and no command is overwritten while it still runs.
#include "core/mailbox.h"

#include "core/admission.h"
#include "core/channel.h"
#include "core/state.h"
#include "core/waits.h"
#include "core/worker.h"

namespace {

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

// One command on its way to the worker, on its caller's stack.
struct Command {
    int cmd;
    void* first;
    void* second;
    void* third;
    const void* frameClient;  // frame hand-backs: the client the frame came to
    bool onlyWhileOpen;       // posted only while the client is open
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

void fillMailbox(const Command& command) {
    camera_cmd.store(command.cmd, std::memory_order_relaxed);
    gMailFrameClient = command.frameClient;
    void* argument = command.first;
    if (command.cmd == CMD_SET_PARAMETER && command.first != nullptr) {
        gMailRecord = *static_cast<const CameraParameterRecord*>(command.first);
        argument = &gMailRecord;
    } else if (command.cmd == CMD_RELEASE_FRAME && command.first != nullptr) {
        gMailFrame = *static_cast<const android::sp<android::IMemory>*>(command.first);
        argument = &gMailFrame;
    }
    cam_arg1.store(argument, std::memory_order_relaxed);
    cam_arg2.store(command.second, std::memory_order_relaxed);
    cam_arg3.store(command.third, std::memory_order_relaxed);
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

// Puts the lock holder's command in the mailbox, when the mailbox takes it, and
// lets the worker take it; false when refused. Run by the holder, or by the
// thread that hands the lock to it.
bool postToWorker(void* pending) {
    const Command& command = *static_cast<const Command*>(pending);
    if (!mailboxTakes(command.onlyWhileOpen)) return false;
    fillMailbox(command);
    gMail.store(kMailPosted, std::memory_order_release);
    sem_post(&cameraEventLoopSem);
    return true;
}

// Once the first in line has waited a millisecond, the lock goes in line order.
constexpr int64_t kStrictAfterNs = 1000000;
MailboxAdmission gAdmission(&cameraEventIntSem, &postToWorker, kStrictAfterNs);

// The protocol proper; the caller keeps the semaphores alive (a ChannelUse).
// *refused tells that nothing was posted.
int postAndWaitInside(Command command, bool* withdrawn, bool* refused) {
    HandOff handOff{&command, false, nullptr};
    const bool posted = gAdmission.take(&handOff) ? handOff.posted : postToWorker(&command);
    if (!posted) {
        gAdmission.giveUp();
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
    gAdmission.giveUp();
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
    const Command command{cmd, first, second, third, posting.frameClient, posting.onlyWhileOpen};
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

void mailboxReset() {
    gMail.store(kMailIdle, std::memory_order_relaxed);
    gAccepting.store(false, std::memory_order_relaxed);
}

void mailboxOpen() {
    gAccepting.store(true, std::memory_order_release);
    gAdmission.giveUp();
}

void mailboxClose() { gAccepting.store(false, std::memory_order_release); }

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
    gAdmission.giveUp();
}

void workerEndAnswer() {
    mailboxClose();
    workerAnswer();
}
