// The command channel: posting a command to the worker and waiting for its
// answer, the worker's side of the mailbox, and the life of the four
// semaphores; with the frame gate and the five-second waits. Engine threads and
// the camera service's delivery threads post commands; the worker takes and
// answers them.
#pragma once

#include <cstdint>

#include "core/frame_gate.h"
#include "core/waits.h"

// Posts one command and waits at most five seconds for its answer; returns
// camera_ret. Any thread but the worker.
int executeCommand(int cmd, void* first, void* second, void* third);

// Hands a recording frame back through the worker: CMD_RELEASE_FRAME with the
// address of its memory reference, or CMD_RELEASE_FRAME_HANDLE with its handle,
// and the camera client the frame came to, which the worker compares with the
// current connection's (workerFrameClient). `logged` is false for a frame the
// engine never saw: its hand-back leaves no line. False when nothing was
// posted (the channel is down, its worker takes no more commands, or this is
// the worker): the frame is then still the caller's.
bool executeFrameHandBack(int cmd, void* frame, const void* frameClient, bool logged);

// As executeCommand; *withdrawn tells whether the wait ran out and the caller
// gave the command up (the worker still carries it out, and then knows it).
int executeCommandOrWithdraw(int cmd, void* first, bool* withdrawn);

// As executeCommand, for the exported calls whose gate found the client open:
// the command is posted only while the client is still open. False, with
// nothing posted, when a release or an open on another thread came first; the
// call then answers as it would after it. *result is the command's result.
bool executeOpenCommand(int cmd, void* first, int32_t* result);

// --- Life of the channel (open and release paths, one engine thread) -------

// Creates the four semaphores for a new worker, with nobody let in yet; false
// while an earlier channel is still up or being taken down.
bool channelCreate();
// Lets commands in: the worker is running. Admits users and opens the mailbox
// (one post).
void channelStartAccepting();
// Takes the channel down after its worker was joined, or after an open that
// failed before it let commands in. The semaphores are destroyed once the last
// thread inside the channel has left.
void channelTakeDown();
// True when no channel exists: no semaphores, no user left inside.
bool channelIsDown();

// Keeps the semaphores alive while a thread uses them outside executeCommand
// (a frame delivery, a recording stop). Empty when the channel is down.
class ChannelUse {
public:
    ChannelUse();
    ~ChannelUse();
    explicit operator bool() const { return mEntered; }

private:
    ChannelUse(const ChannelUse&) = delete;
    ChannelUse& operator=(const ChannelUse&) = delete;
    bool mEntered;
};

// --- Worker side --------------------------------------------------------------

// Waits without limit for the next command; returns its code.
int32_t workerTakeCommand();
// Drops the arguments the mailbox kept for the command just run.
void workerDropArguments();
// The camera client that the frame of the current hand-back came to.
const void* workerFrameClient();
// Settles the current command's answer; false when its caller has given it up.
// Called once before the answer is posted; the open command calls it early.
bool workerClaimAnswer();
// Answers the current command: wakes its caller, or, when the caller has given
// it up, hands the mailbox lock on by itself.
void workerAnswer();
// The worker's last answer: no command is let in any more.
void workerEndAnswer();
