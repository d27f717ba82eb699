// Names of the benchmark cases, shared by their registration, the reporter that
// collects their figures and the final table. Constants only.
#pragma once

namespace bench {
namespace names {

// One operation per iteration, on the benchmark's main thread.
constexpr const char* kPingPong = "baseline1_semaphore_ping_pong";
constexpr const char* kMailbox = "baseline2_mailbox";
constexpr const char* kMailboxGate = "baseline2b_mailbox_gate";
constexpr const char* kMailboxFifo = "baseline2f_mailbox_fifo_admission";
constexpr const char* kCvQueue = "baseline3_cv_frame_queue";
constexpr const char* kBufferQueueFloor = "baseline4_buffer_queue_consumer";
constexpr const char* kCommand = "library_command_round_trip";
constexpr const char* kMemoryFrame = "library_memory_frame";
constexpr const char* kHandleFrame = "library_handle_frame";
constexpr const char* kBufferQueueFrame = "library_buffer_queue_frame";

// Per-call latencies under contention: eight engine threads, with or without a frame stream.
constexpr const char* kLibraryContended = "library_contended_8";
constexpr const char* kLibraryContendedFrames = "library_contended_8_frame_stream";
constexpr const char* kMailboxContendedFrames = "baseline2b_contended_8_frame_stream";
constexpr const char* kFifoContendedFrames = "baseline2f_contended_8_frame_stream";
// The machine's own wake-up delays: nine threads each sleeping 50 us at a time.
constexpr const char* kMachineWakeUps = "machine_wake_ups_9";

}  // namespace names
}  // namespace bench
