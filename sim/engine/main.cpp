// pellex-demo: the engine simulator. It loads lib-pellex.so as an IMS
// video-telephony engine does, makes one video call against the simulated
// camera service, prints the library's log and a summary, and can write the
// call as a trace file. The main thread is the engine's thread. Ctrl-C or
// SIGTERM ends the call cleanly and exits with 130.
#include <cstdio>
#include <string>

#include "call.h"
#include "clock.h"
#include "console.h"
#include "engine.h"
#include "frame_account.h"
#include "interrupt.h"
#include "library.h"
#include "log_sink.h"
#include "options.h"
#include "sim/thread_names.h"
#include "summary.h"
#include "threads.h"
#include "trace_writer.h"

namespace {

using namespace demo;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoLibrary = 3;
constexpr int kExitCameraTakenAway = 4;  // --fault evict or service-dies, nothing else failing
constexpr int kExitInterrupted = 130;    // as a shell reports a program ended by Ctrl-C

// A worker the library gave up on may still be finishing (an open that timed
// out); it must be gone before the library's code is unloaded.
void waitForWorkers() {
    for (const ThreadInfo& thread : threadBook().threads()) {
        if (thread.role != Role::Worker) continue;
        if (!waitForThreadExit(thread.tid, 10000)) {
            std::fprintf(stderr, "pellex-demo: the library's worker %d is still running\n",
                         thread.tid);
        }
    }
}

std::string describeCall(const Options& options) {
    char text[256];
    std::snprintf(
        text, sizeof(text),
        "== pellex-demo: camera %d, %dx%d at %d fps, rotation %d, %.1f s of recording%s%s%s%s",
        options.camera, options.width, options.height, options.fps, options.rotation,
        options.seconds, options.device != sim::Profile::Hal1 ? ", device " : "",
        options.device != sim::Profile::Hal1 ? sim::profileName(options.device) : "",
        options.fault != Fault::None ? ", fault " : "",
        options.fault != Fault::None ? faultName(options.fault) : "");
    return text;
}

// A frame the engine got but the camera never got back is a failure of the call.
std::string frameFailure(const FrameAccount& frames) {
    if (frames.deliveredNotHandedBack > 0) {
        return std::to_string(frames.deliveredNotHandedBack) +
               " delivered frames were not handed back to the camera";
    }
    if (frames.handedBackTwice + frames.unknownReleases + frames.releasedAfterDisconnect > 0) {
        return "the camera got frames back wrongly (twice, unknown or after disconnect)";
    }
    if (frames.lost > 0 || frames.openDescriptors > 0) {
        return std::to_string(frames.lost) + " frames were neither handed back nor freed";
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    switch (parseOptions(argc, argv, &options, &error)) {
        case ParseResult::Help:
            std::fputs(usage(argv[0]).c_str(), stdout);
            return 0;
        case ParseResult::Error:
            std::fprintf(stderr, "pellex-demo: %s (--help lists the options)\n", error.c_str());
            return kExitUsage;
        case ParseResult::Run:
            break;
    }

    // Refused before the call, so a long call is not made for a trace it cannot keep.
    if (!options.tracePath.empty() && !canWriteTrace(options.tracePath, &error)) {
        std::fprintf(stderr, "pellex-demo: %s\n", error.c_str());
        return kExitUsage;
    }
    if (!installInterruptHandlers()) {
        std::fprintf(stderr, "pellex-demo: cannot handle SIGINT and SIGTERM\n");
        return kExitFailed;
    }

    const int64_t start = nowNs();
    sim::setThreadName("engine");
    threadBook().noteSelf(Role::Engine);
    installLogSink(LogSinkSettings{!options.quiet, options.frameLog, start});

    PellexLibrary library;
    if (!loadLibrary(options.library, &library, &error)) {
        std::fprintf(stderr, "pellex-demo: %s\n", error.c_str());
        return kExitNoLibrary;
    }
    const PellexLibrary loaded = library;  // the summary names what was loaded

    console().line(describeCall(options));
    CallReport report = makeCall(options, library);
    waitForWorkers();
    unloadLibrary(&library);

    const FrameAccount frames = accountFrames(
        engine().frames(), {report.frames, report.offeredHandles, report.recordingBuffers,
                            report.openDescriptors, report.video});
    if (report.failure.empty()) report.failure = frameFailure(frames);

    std::string traceLine;
    std::string traceFailure;  // a trace that could be opened but not written (a full disk)
    if (!options.tracePath.empty()) {
        size_t events = 0;
        if (writeTrace(options.tracePath, frames, start, &events, &traceFailure)) {
            traceLine = "trace       " + options.tracePath + " (" + std::to_string(events) +
                        " events; open it in Perfetto or chrome://tracing)";
        } else {
            traceLine = "trace       NOT WRITTEN: " + traceFailure;
        }
    }
    printSummary(options, loaded, report, frames, traceLine);
    removeLogSink();

    if (!report.failure.empty()) {
        std::fprintf(stderr, "pellex-demo: %s\n", report.failure.c_str());
    }
    if (!traceFailure.empty()) std::fprintf(stderr, "pellex-demo: %s\n", traceFailure.c_str());
    if (report.interruptSignal != 0) return kExitInterrupted;
    if (!report.failure.empty()) return kExitFailed;
    if (!traceFailure.empty()) return kExitUsage;
    return report.cameraTakenAway ? kExitCameraTakenAway : 0;
}
