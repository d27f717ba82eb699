// Printing the summary. Main thread.
#include "summary.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console.h"
#include "device.h"
#include "engine.h"
#include "interrupt.h"
#include "log_sink.h"

namespace demo {
namespace {

// Prints what one finished call did as a block of console lines, working from values already
// collected: the options, the call report, the frame account, the engine's events and statuses,
// and the log counters. printSummary fixes the order of the sections, and most sections drop out
// or shorten themselves when the call did not get that far. Lines are mostly built by format and
// sent by out; a continuation line usually starts with twelve spaces to sit under its section's
// text. The report and the account are only read, and the result comes last.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf stores at most 511 characters and the terminator, so a longer line is cut short.
// Refusals, the list of calls and the failure text are joined with + and keep their full length.
// Arguments pass through C varargs, so a std::string has to be given as c_str().
std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}

// 1234567 ns, for example, prints as "1.235 ms".
std::string milliseconds(int64_t ns) { return format("%.3f ms", static_cast<double>(ns) / 1e6); }

void out(const std::string& text) { console().line(text); }

// Goes only as far as the call did: without an open camera it prints the library line alone, and
// with a negative transform it leaves out the preview and zoom lines.
void printSetup(const Options& options, const PellexLibrary& library, const CallReport& report) {
    out(format("library     %s (dlopen; %d functions and %d globals resolved)",
               library.path.c_str(), library.functionsResolved, library.globalsResolved));
    if (!report.opened) return;
    out(format("camera      asked for %d, opened %d of %d", options.camera, report.cameraUsed,
               report.numberOfCameras));
    if (report.transform < 0) return;
    // Stays empty when the camera settled on the rate asked for. With 60 asked and 30 settled the
    // preview line reads "at 30 fps (asked for 60, range ...)".
    const std::string asked =
        report.fpsSettled == options.fps ? "" : format("asked for %d, ", options.fps);
    const std::string size = format("%dx%d", options.width, options.height);
    // The size the camera really has comes first. If 800x600 was asked for and the camera stayed
    // at 640x480, this gives "640x480 (asked for 800x600)".
    const std::string shown =
        report.cameraSize == size ? size : report.cameraSize + " (asked for " + size + ")";
    out(format("preview     %s camera mounted at %d degrees; %s at %d fps (%srange %s)",
               facingName(report.facing), report.mountedAt, shown.c_str(), report.fpsSettled,
               asked.c_str(), report.fpsRange.c_str()));
    out(format("            display rotation %d + offset %d from the engine -> transform %d",
               options.rotation, report.offsetStored, report.transform));
    if (report.zoomTried) {
        // Compared with 1 and not just tested for non-zero, so any other value, a negative one
        // included, prints as not supported.
        if (report.zoomSupported == 1) {
            out(format("zoom        supported, max %d, set to %d", report.maxZoom, report.zoomSet));
        } else {
            out("zoom        not supported");
        }
    }
}

// What the camera turned down, and what the library made of it: it looks at
// no answer to its parameters and only logs that of the recording start.
void printRefusals(const CallReport& report) {
    bool parameters = false;
    bool recording = false;
    for (const std::string& refusal : report.refusals) {
        // The first refusal is recognised by its address, which gives it the heading while the
        // rest are indented. The loop must therefore go by reference: a copy would have an address
        // of its own and never match front().
        out((&refusal == &report.refusals.front() ? "refused     " : "            ") + refusal);
        // rfind with position 0 is a prefix test, so these two lines rely on a refusal's text
        // beginning with the name of the call.
        parameters = parameters || refusal.rfind("setParameters", 0) == 0;
        recording = recording || refusal.rfind("startRecording", 0) == 0;
    }
    // The explanations wait until the whole list is out, so each appears once however many
    // refusals there were.
    if (parameters) {
        out("            the library does not check that answer and went on; the camera kept "
            "preview-size " +
            report.cameraSize + ", preview-fps-range " + report.cameraRange);
    }
    if (recording) {
        out("            the library logged the camera's answer and reported the start as done; "
            "no frames came");
    }
}

const char* styleText(sim::CameraStyle style) {
    switch (style) {
        case sim::CameraStyle::Old:
            return "an old-style camera, which stores metadata on request";
        case sim::CameraStyle::OldWithoutMetadata:
            return "an old-style camera that cannot store metadata";
        case sim::CameraStyle::New:
            return "a new-style camera, which records into a buffer queue only";
    }
    return "?";
}

// The first half of the line follows the profile asked for, the second half the style of the
// camera the call really got. Both hal1 profiles share the connectLegacy wording and differ in the
// style.
void printDevice(const Options& options, const CallReport& report) {
    const char* how = options.device == sim::Profile::Hal3
                          ? "a module without legacy open refused connectLegacy; connect gave"
                          : "connectLegacy gave";
    out(format("device      %s: %s %s", sim::profileName(options.device), how,
               styleText(report.cameraStyle)));
}

// The camera and service calls after the fault, with repeats counted, in order.
std::string callList(const std::vector<std::string>& calls) {
    std::string list;
    // Only neighbours are merged, which keeps the order of the calls: a, a, b, a becomes "a x2, b,
    // a". The loop has no step of its own because the body moves on by the length of the run,
    // which is at least 1.
    for (size_t i = 0; i < calls.size();) {
        size_t same = 1;
        while (i + same < calls.size() && calls[i + same] == calls[i]) ++same;
        if (!list.empty()) list += ", ";
        list += calls[i] + (same > 1 ? format(" x%zu", same) : std::string());
        i += same;
    }
    return list.empty() ? "none" : list;
}

bool engineHeardOfTheLoss() {
    for (const StatusRecord& status : engine().statuses()) {
        if (status.status == PELLEX_STATUS_CAMERA_LOST) return true;
    }
    return false;
}

// What took the camera away, what the camera did then, and what the library did:
// its calls went on and returned 0, and a registered status callback heard of it.
void printFault(const Options& options, const CallReport& report, const FrameAccount& frames) {
    // Asks the report and not options.fault, because a fault that was asked for need not have
    // happened: the call may end before it is due.
    if (!report.cameraTakenAway) return;
    const double at = static_cast<double>(report.faultAtNs) / 1e9;
    // Evict and ServiceDies are the two faults for which takesTheCameraAway is true, so the else
    // branch is worded for service-dies. Another fault of that sort would need a branch of its
    // own.
    if (options.fault == Fault::Evict) {
        out(format("fault       evict at %.2f s into the recording: another client took the camera",
                   at));
        out("            the service told the library (notifyCallback CAMERA_MSG_ERROR,");
        out("            CAMERA_ERROR_RELEASED) and disconnected the camera, which from then on");
        out("            refuses what needs its hardware (-38) and gives an empty parameter text");
    } else {
        out(format("fault       service-dies at %.2f s into the recording: the camera service died",
                   at));
        out("            its calls answer DEAD_OBJECT, the camera's calls read 0 or an empty text");
        out(
            format("            from empty replies, \"media.camera\" is gone; death recipients "
                   "told: %zu",
                   report.recipientsTold));
    }
    // Both counts are unsigned, so a plain subtraction would wrap to a huge number if the total
    // were the smaller one. With 90 offered in all and 30 at the fault, 60 came after it.
    const uint64_t after =
        frames.offered > report.offeredAtFault ? frames.offered - report.offeredAtFault : 0;
    out(format("            frames offered %llu before it, %llu after",
               static_cast<unsigned long long>(report.offeredAtFault),
               static_cast<unsigned long long>(after)));
    out(engineHeardOfTheLoss() ? "            the library reported the camera lost and went on; "
                                 "its camera calls after it:"
                               : "            the library went on and told the engine nothing; its "
                                 "camera calls after it:");
    out("            " + callList(report.callsAfterFault));
}

// Counts of zero are printed too, so an event that never came shows as 0.
void printEvents() {
    out(format("events      CONFIGURE_PREVIEW %d, WAIT_BUFFER_CONSUMPTION %d, CLEANUP_ENCODER %d",
               engine().eventCount(CAMERA_EVENT_CONFIGURE_PREVIEW),
               engine().eventCount(CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION),
               engine().eventCount(CAMERA_EVENT_CLEANUP_ENCODER)));
}

void printStatuses() {
    // One local vector serves the whole loop: the address test below compares each record with
    // statuses.front(), which works only within the same vector.
    const std::vector<StatusRecord> statuses = engine().statuses();
    if (statuses.empty()) {
        out("status      none reported");
        return;
    }
    for (const StatusRecord& record : statuses) {
        out(format("%s%.3f s  %s (detail %d): %s",
                   &record == &statuses.front() ? "status      " : "            ",
                   secondsIntoCall(record.atNs), statusName(record.status), record.detail,
                   statusMeaning(record.status, record.detail).c_str()));
    }
}

void printFrames(const Options& options, const CallReport& report, const FrameAccount& frames) {
    // A start time of 0 stands for a recording that never began, and the whole section is left
    // out.
    if (report.recordStartNs == 0) return;
    const double seconds = static_cast<double>(report.recordEndNs - report.recordStartNs) / 1e9;
    // A camera that stores no metadata sends its frames as YUV memory frames, whatever was asked.
    const bool onlyMemory = options.frames != sim::FrameKind::Memory && frames.offered > 0 &&
                            frames.handle.offered == 0;
    // With --frames handle on a camera that offered no handle frames this reads "memory frames
    // (YUV; handle asked for)".
    std::string kind = onlyMemory ? std::string("memory frames (YUV; ") +
                                        frameKindName(options.frames) + " asked for)"
                                  : std::string(frameKindName(options.frames)) + " frames";
    // A buffer queue replaces the wording chosen above, whatever --frames said. The handle wording
    // needs at least one delivered handle frame and no delivered memory frame.
    if (frames.bufferQueue) {
        kind = frames.handle.delivered > 0 && frames.memory.delivered == 0
                   ? "buffer-queue frames (buffer handles)"
                   : "buffer-queue frames (memory frames of VideoNativeMetadata)";
    }
    out(format("recording   %.2f s%s, %s, %d delivery thread%s, %.1f fps delivered", seconds,
               report.interruptedRecording ? " (cut short)" : "", kind.c_str(),
               options.deliveryThreads, options.deliveryThreads == 1 ? "" : "s",
               frames.deliveredPerSecond));
    // The casts are needed because uint64_t is unsigned long on some platforms and unsigned long
    // long on others, while %llu fits only the latter.
    out(format(
        "frames      offered %llu, delivered %llu, handed back %llu, freed %llu, dropped %llu",
        static_cast<unsigned long long>(frames.offered),
        static_cast<unsigned long long>(frames.delivered),
        static_cast<unsigned long long>(frames.handedBack),
        static_cast<unsigned long long>(frames.freed),
        static_cast<unsigned long long>(frames.dropped)));
    // The split is printed only when both kinds were asked for, since the totals above then mix
    // the two. With a buffer queue it is left out.
    if (options.frames == sim::FrameKind::Both && !frames.bufferQueue) {
        for (const auto& kind :
             {std::make_pair("memory", &frames.memory), std::make_pair("handle", &frames.handle)}) {
            out(format("  %-10s offered %llu, delivered %llu, handed back %llu", kind.first,
                       static_cast<unsigned long long>(kind.second->offered),
                       static_cast<unsigned long long>(kind.second->delivered),
                       static_cast<unsigned long long>(kind.second->handedBack)));
        }
    }
    // The two kinds of recording keep different books: queued, acquired, back and held come from
    // the queue's own counts in frames.video, while a camera with recording buffers reports
    // buffers still out and descriptors left open.
    if (frames.bufferQueue) {
        out(
            format("buffers     buffer queue: %llu queued, %llu acquired, %llu back, %llu freed, "
                   "%llu held at the end, %llu frames skipped",
                   static_cast<unsigned long long>(frames.video.queued),
                   static_cast<unsigned long long>(frames.video.acquired),
                   static_cast<unsigned long long>(frames.video.released),
                   static_cast<unsigned long long>(frames.freed),
                   static_cast<unsigned long long>(frames.video.held),
                   static_cast<unsigned long long>(frames.skipped)));
    } else {
        out(format(
            "buffers     %d recording buffer%s, %llu out at the end, %llu frames skipped, %d "
            "descriptors left open",
            frames.buffers, frames.buffers == 1 ? "" : "s",
            static_cast<unsigned long long>(frames.buffersOut),
            static_cast<unsigned long long>(frames.skipped), frames.openDescriptors));
    }
    // back() on an empty vector is undefined, so the line needs at least one latency. Taking
    // back() as the maximum also requires latenciesNs to be in ascending order.
    if (!frames.latenciesNs.empty()) {
        out("latency     offer to hand-back: median " +
            milliseconds(percentile(frames.latenciesNs, 0.5)) + ", p99 " +
            milliseconds(percentile(frames.latenciesNs, 0.99)) + ", max " +
            milliseconds(frames.latenciesNs.back()));
    }
    // main turns a non-zero count here into a failure of the call, unless another failure was
    // already recorded.
    if (frames.deliveredNotHandedBack == 0) {
        out("            every delivered frame was handed back");
    } else {
        out(format("            %llu delivered frames were not handed back",
                   static_cast<unsigned long long>(frames.deliveredNotHandedBack)));
    }
    // Dropped frames are explained but are no failure: frameFailure in main does not look at this
    // count.
    if (frames.dropped > 0) {
        out("            dropped: they came during the recording stop, which keeps frames from "
            "the engine; they went back to the camera all the same");
    }
    if (frames.lost > 0) {
        out(format("            %llu frames were neither handed back nor freed",
                   static_cast<unsigned long long>(frames.lost)));
    }
    // The three counts are added only to decide whether the line is needed. main tests the same
    // sum, so a line here goes with a failed call.
    if (frames.handedBackTwice + frames.unknownReleases + frames.releasedAfterDisconnect > 0) {
        out(format("            wrong hand-backs: %llu twice, %llu unknown, %llu after disconnect",
                   static_cast<unsigned long long>(frames.handedBackTwice),
                   static_cast<unsigned long long>(frames.unknownReleases),
                   static_cast<unsigned long long>(frames.releasedAfterDisconnect)));
    }
}

// What the signal cut short and how the call ended, for the result line or,
// after a failure, the line below it.
std::string interruption(const CallReport& report) {
    const char* signal = signalName(report.interruptSignal);
    // The tests run from the call that got least far to the one that ended fully, and the first
    // match wins. Without this one first, a call that never had a camera would be reported as not
    // having released it.
    if (!report.opened) return format("interrupted by %s before a camera was open", signal);
    const char* when = report.interruptedRecording ? "while recording" : "before recording";
    if (!report.released) {
        return format("interrupted by %s %s; the camera was not released", signal, when);
    }
    if (!report.endWentThrough) {
        return format("interrupted by %s %s; the camera was released", signal, when);
    }
    // The result line above already says FAILED in this case, so the words "ended cleanly" are
    // left out.
    if (!report.failure.empty()) {
        return format("interrupted by %s %s; recording and preview stopped, camera released",
                      signal, when);
    }
    return format(
        "interrupted by %s %s; ended cleanly: recording and preview stopped, camera "
        "released",
        signal, when);
}

// One result line: the failure, else the interruption, else success.
void printResult(const CallReport& report) {
    // A failure outranks the signal, and the signal outranks a camera taken away. The exit status
    // ranks the first two the other way round: main returns 130 after a signal even when this line
    // says FAILED.
    if (!report.failure.empty()) {
        out("result      FAILED: " + report.failure);
        if (report.interruptSignal != 0) out("            " + interruption(report));
    } else if (report.interruptSignal != 0) {
        out("result      " + interruption(report));
    } else if (report.cameraTakenAway) {
        out("result      the camera was taken away during the call; every library call returned "
            "0");
    } else {
        out("result      the call went through");
    }
}

void printCalls(const CallReport& report) {
    out("exported calls (engine thread)                  result        time");
    for (const ExportedCall& call : report.calls) {
        // Labels are padded on the right and times on the left. As milliseconds always gives three
        // decimals and the same unit, the decimal points line up while the text fits its column.
        out(format("  %-48s %6d %11s", call.label.c_str(), call.result,
                   milliseconds(call.durationNs).c_str()));
    }
    if (!report.jniCalls.empty()) {
        std::string calls;
        for (const std::string& call : report.jniCalls) calls += (calls.empty() ? "" : ", ") + call;
        out("jni         " + calls);
    }
}

}  // namespace

// main calls this after waiting for the library's workers and unloading the library, and before
// removeLogSink.
void printSummary(const Options& options, const PellexLibrary& library, const CallReport& report,
                  const FrameAccount& frames, const std::string& traceLine) {
    out("");
    out("== summary");
    printSetup(options, library, report);
    // The style of the camera is worth printing only when one was opened. printRefusals and
    // printFault below need no such test, since they print nothing when there is nothing to tell.
    if (report.opened) printDevice(options, report);
    printRefusals(report);
    printFault(options, report, frames);
    if (report.opened) {
        printEvents();
        printStatuses();
    }
    printFrames(options, report, frames);
    printCalls(report);
    // The longer form appears only if per-frame lines were held back, so the hint about
    // --frame-log is not given when it would show nothing more.
    if (hiddenFrameLines() > 0) {
        out(format(
            "log         %lld lines; %lld per-frame lines not shown (--frame-log shows them)",
            static_cast<long long>(logLines()), static_cast<long long>(hiddenFrameLines())));
    } else {
        out(format("log         %lld lines", static_cast<long long>(logLines())));
    }
    // main builds this line and leaves it empty when no trace was asked for. A trace that could
    // not be written still has a line, which says so.
    if (!traceLine.empty()) out(traceLine);
    printResult(report);
}

}  // namespace demo
