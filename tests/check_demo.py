#!/usr/bin/env python3
"""Checks the engine simulator, pellex-demo.

  check_demo.py linkage --demo PATH --readelf PATH --platform-soname NAME
      The demo reaches lib-pellex.so only at run time: it does not list the library as
      needed, defines none of its names, and shares the library's stand-in platform.
  check_demo.py call --demo PATH
      A short call goes through: the library's log and the summary are printed, every
      delivered frame was handed back, and the --trace file is valid trace-event JSON
      with the engine, worker and delivery tracks and their slices.
  check_demo.py failure --demo PATH
      A failing library call ends the demo with a clear message and a non-zero status
      (with --quiet, and no library line), and so do a bad command line (the message
      gives the values allowed) and a trace file that cannot be written (refused before
      the call, or, when the write fails at the end, reported then, with status 2).
  check_demo.py interrupt --demo PATH
      SIGINT or SIGTERM during the recording ends the call cleanly: exit 130, recording
      and preview stopped and the camera released (the log and the summary show it), the
      summary printed and the trace written. SIGINT while a step fails gives one result
      line, and the call still ends with the three teardown calls.
  check_demo.py camera --demo PATH
      The simulated camera as the demo shows it: many delivery threads deliver the rate
      asked for in total, and a preview size the camera does not list is turned down,
      which the summary reports.
  check_demo.py script --script sim/engine/demo.sh --library PATH
      demo.sh runs the call in the directory it was started from: a relative --trace
      lands there and a relative --library is found from there.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

LIBRARY_NAMES = ("cameraOpen", "registerCallbacks", "cameraRelease", "global_pellex_cb")
ENGINE_CALLS = ("registerCallbacks", "registerCameraStatusCallback", "cameraOpen(1)",
                "setNearEndSurface(env, surface)", "setPreviewDisplayOrientation(0)",
                "setCameraParameter(PARAMETER_SIZE, 640, 480)",
                "setCameraParameter(PARAMETER_FPS, 30, 0)", "startCameraPreview",
                "startCameraRecording", "isZoomSupported", "getMaxZoom", "setZoom(15)",
                "stopCameraRecording", "stopCameraPreview", "cameraRelease")
EVENTS = ("CAMERA_EVENT_CONFIGURE_PREVIEW", "CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION",
          "CAMERA_EVENT_CLEANUP_ENCODER")
LOG_LINES = ("pellex::registercallbacks ", "pellex::PellexOpen ret : 0<",
             "cameraHandleLoop thread created", "cameraHandleLoop::startPreviewInternal <",
             "pellex::cameraRelease <")
# The library's worker thread names itself after its loop, cut to 15 characters.
WORKER_THREAD_NAME = "cameraHandleLoo"
TIMEOUT = 60


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=TIMEOUT)
    return result.returncode, result.stdout, result.stderr


def check_linkage(args):
    _, dynamic, _ = run([args.readelf, "-d", args.demo])
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    expect(needed, "readelf found no NEEDED entries in %s" % args.demo)
    expect("lib-pellex.so" not in needed, "the demo links lib-pellex.so: %s" % needed)
    expect(args.platform_soname in needed,
           "the demo does not link the shared stand-in platform %s: %s"
           % (args.platform_soname, needed))
    _, symbols, _ = run([args.readelf, "-s", "-W", args.demo])
    defined = set()
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] != "UND":
            defined.add(fields[7].split("@")[0])
    expect(defined, "readelf found no symbols in %s" % args.demo)
    for name in LIBRARY_NAMES:
        expect(name not in defined, "the demo carries its own copy of %s" % name)


def summary_counts(stdout):
    """offered, delivered, handed back, freed, dropped"""
    match = re.search(r"^frames\s+offered (\d+), delivered (\d+), handed back (\d+), "
                      r"freed (\d+), dropped (\d+)$", stdout, flags=re.M)
    expect(match, "no frames line in the summary:\n" + stdout)
    return [int(n) for n in match.groups()]


def kind_counts(stdout):
    """The per-kind lines of a --frames both run: {kind: [offered, delivered, handed back]}."""
    counts = {}
    for kind, *numbers in re.findall(r"^  (memory|handle)\s+offered (\d+), delivered (\d+), "
                                     r"handed back (\d+)$", stdout, flags=re.M):
        counts[kind] = [int(n) for n in numbers]
    return counts


def delivered_rate(stdout):
    match = re.search(r"^recording\s+.*, (\d+\.\d) fps delivered$", stdout, flags=re.M)
    expect(match, "no recording line in the summary:\n" + stdout)
    return float(match.group(1))


def tracks_of(events):
    names = {}
    for event in events:
        if event.get("ph") == "M" and event.get("name") == "thread_name":
            names[event["tid"]] = event["args"]["name"]
    return names


def check_nesting(slices, track):
    """Slices of one track nest: each ends before the one around it does."""
    open_ends = []
    for start, end, name in sorted(slices, key=lambda s: (s[0], -s[1])):
        while open_ends and open_ends[-1][0] <= start:
            open_ends.pop()
        if open_ends:
            expect(end <= open_ends[-1][0] + 0.001,
                   "on %s, %s overlaps %s without nesting" % (track, name, open_ends[-1][1]))
        open_ends.append((end, name))


def check_trace(path, delivered):
    with open(path) as file:
        trace = json.load(file)
    events = trace["traceEvents"]
    expect(isinstance(events, list) and events, "the trace holds no events")
    tracks = tracks_of(events)
    labels = sorted(tracks.values())
    expect(labels.count("engine") == 1, "no single engine track: %s" % labels)
    expect(labels.count("worker " + WORKER_THREAD_NAME) == 1,
           "no worker track named after its thread: %s" % labels)
    deliveries = [l for l in labels if l.startswith("delivery ")]
    expect(len(deliveries) == 2, "not the two delivery tracks: %s" % labels)

    by_track = {}
    for event in events:
        if event["ph"] == "M":
            continue
        expect(event["ph"] in ("X", "i"), "unexpected phase %s" % event["ph"])
        expect(event["tid"] in tracks, "%s is on a thread with no track" % event["name"])
        expect(isinstance(event["ts"], (int, float)) and event["ts"] >= 0,
               "bad ts in %s" % event)
        if event["ph"] == "X":
            expect(isinstance(event["dur"], (int, float)) and event["dur"] >= 0,
                   "bad dur in %s" % event)
        by_track.setdefault(tracks[event["tid"]], []).append(event)

    def slices(track, category=None):
        return [e for e in by_track.get(track, [])
                if e["ph"] == "X" and (category is None or e["cat"] == category)]

    for track, track_events in by_track.items():
        times = [e["ts"] for e in track_events]
        expect(times == sorted(times), "the events of %s are not in time order" % track)
        check_nesting([(e["ts"], e["ts"] + e["dur"], e["name"]) for e in slices(track)], track)

    commands = [e["name"] for e in slices("engine", "command")]
    expect(commands == list(ENGINE_CALLS), "engine command slices: %s" % commands)
    worker = next(l for l in labels if l.startswith("worker"))
    events_seen = sorted(e["name"] for e in slices(worker, "event"))
    expect(events_seen == sorted(EVENTS), "worker event slices: %s" % events_seen)
    worker_logs = [e["name"] for e in by_track[worker] if e["ph"] == "i" and e["cat"] == "log"]
    expect("cameraHandleLoop thread created" in worker_logs, "the worker track lacks its log")

    frames = [e for track in deliveries for e in slices(track, "frame")
              if e["name"].startswith("frame #")]
    expect(len(frames) == delivered,
           "%d frame slices for %d delivered frames" % (len(frames), delivered))
    expect(all(e["args"]["handed_back"] == 1 for e in frames), "a frame slice was not handed back")
    for track in deliveries:
        expect(any(e["name"].startswith("frame #") for e in slices(track)),
               "%s delivered no frame" % track)


def check_call(args):
    with tempfile.TemporaryDirectory() as directory:
        trace = os.path.join(directory, "call.json")
        status, stdout, stderr = run([args.demo, "--seconds", "1", "--frames", "both",
                                      "--delivery-threads", "2", "--trace", trace])
        expect(status == 0, "the demo exited with %d:\n%s\n%s" % (status, stdout, stderr))
        for line in LOG_LINES:
            expect(re.search(r"^\s+\d+\.\d+\s+\S+\s+" + re.escape(line) + "$", stdout,
                             flags=re.M), "the log lacks %r" % line)
        offered, delivered, handed_back, freed, dropped = summary_counts(stdout)
        expect(delivered > 0, "no frame was delivered")
        expect(handed_back == offered and freed == 0,
               "%d offered, %d handed back, %d freed" % (offered, handed_back, freed))
        expect(offered == delivered + dropped, "offered %d, delivered %d, dropped %d"
               % (offered, delivered, dropped))
        expect("every delivered frame was handed back" in stdout, "no hand-back line")
        expect(re.search(r"^buffers\s+8 recording buffers, 0 out at the end, \d+ frames skipped, "
                         r"0 descriptors left open$", stdout, flags=re.M),
               "no buffers line, or buffers or descriptors left out:\n" + stdout)
        expect(re.search(r"^latency\s+offer to hand-back: median .* ms, p99 .* ms, max .* ms$",
                         stdout, flags=re.M), "no latency line")
        for call in ENGINE_CALLS:
            expect(re.search(r"^  " + re.escape(call) + r"\s+-?\d+\s+\d+\.\d+ ms$", stdout,
                             flags=re.M), "the summary lacks the time of %s" % call)
        expect("result      the call went through" in stdout, "no result line")
        kinds = kind_counts(stdout)
        expect(sorted(kinds) == ["handle", "memory"], "no count of each kind:\n" + stdout)
        expect(all(kinds[kind][0] > 0 and kinds[kind][0] == kinds[kind][2] for kind in kinds),
               "a kind was never offered or not all its frames came back: %s" % kinds)
        expect([sum(kinds[kind][i] for kind in kinds) for i in range(3)]
               == [offered, delivered, handed_back], "the kinds do not add up: %s" % kinds)
        check_trace(trace, delivered)


LOG_LINE = re.compile(r"^\s+\d+\.\d+\s+\S+\s+\S")


def check_failure(args):
    status, stdout, stderr = run([args.demo, "--quiet", "--fault", "no-camera"])
    expect(status == 1, "a failed open exited with %d" % status)
    # Quiet means no line of the library's anywhere, the ones written at exit included.
    expect(stderr == "pellex-demo: cameraOpen(1) returned -1: connecting gave no camera\n",
           "a quiet failed open wrote more than its message:\n" + stderr)
    expect(not any(LOG_LINE.match(line) for line in stdout.splitlines()),
           "a quiet call printed the library's log:\n" + stdout)
    expect("FAILED: cameraOpen(1) returned -1" in stdout, "the summary does not say it failed")

    for option, value, allowed in (("--fps", "0", "1 to 240"), ("--seconds", "3601", "up to 3600"),
                                   ("--delivery-threads", "17", "1 to 16"),
                                   ("--size", "8193x480", "each from 1 to 8192")):
        status, _, stderr = run([args.demo, option, value])
        expect(status == 2, "%s %s exited with %d" % (option, value, status))
        expect("bad value for %s: %s (" % (option, value) in stderr and allowed in stderr,
               "no clear message for %s %s:\n%s" % (option, value, stderr))

    with tempfile.TemporaryDirectory() as directory:
        trace = os.path.join(directory, "missing", "call.json")
        status, stdout, stderr = run([args.demo, "--trace", trace])
        expect(status == 2, "an unwritable trace exited with %d" % status)
        expect("pellex-demo: cannot write the trace to %s: " % trace in stderr,
               "no clear message for an unwritable trace:\n" + stderr)
        expect(stdout == "", "the call was made all the same:\n" + stdout)

    # A trace that opens but cannot be written (a full disk) shows after the call.
    if os.path.exists("/dev/full"):
        status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "0.2",
                                      "--trace", "/dev/full"])
        expect(status == 2, "a trace on a full disk exited with %d" % status)
        expect("pellex-demo: cannot write the trace to /dev/full: " in stderr,
               "no clear message for a trace on a full disk:\n" + stderr)
        expect(re.search(r"^trace\s+NOT WRITTEN: cannot write the trace to /dev/full", stdout,
                         flags=re.M), "the summary does not say the trace was not written")

    status, _, stderr = run([args.demo, "--library", "/nonexistent/lib-pellex.so"])
    expect(status == 3, "a missing library exited with %d" % status)
    expect("cannot load /nonexistent/lib-pellex.so" in stderr, "no clear message:\n" + stderr)


def wait_for_line(process, pattern, lines):
    """Reads the demo's standard output into `lines` until a line matches `pattern`."""
    for line in process.stdout:
        lines.append(line)
        if re.search(pattern, line):
            return True
    return False


def run_until_signalled(command, patterns, sent, what):
    """Runs the demo until its output has matched each of `patterns` in turn, then sends
    it `sent`; its status, standard output (all of it) and standard error."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    lines = []
    try:
        reached = all(wait_for_line(process, pattern, lines) for pattern in patterns)
        expect(reached, "the demo ended before %s:\n%s" % (what, "".join(lines)))
        process.send_signal(sent)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    return process.returncode, "".join(lines) + stdout, stderr


def check_interrupt(args):
    for sent in (signal.SIGINT, signal.SIGTERM):
        with tempfile.TemporaryDirectory() as directory:
            trace = os.path.join(directory, "call.json")
            status, stdout, stderr = run_until_signalled(
                [args.demo, "--seconds", "60", "--frame-log", "--trace", trace],
                (r"pellex::startCameraRecording<$", r"executeCommand 13$"), sent, "a frame came")
            name = sent.name
            expect(status == 130, "after %s the demo exited with %d:\n%s\n%s"
                   % (name, status, stdout, stderr))
            for line in ("pellex::stopCameraRecording <", "pellex::stopCameraPreview<",
                         "pellex::cameraRelease <"):
                expect(re.search(r"^\s+\d+\.\d+\s+\S+\s+" + re.escape(line) + "$", stdout,
                                 flags=re.M), "after %s the log lacks %r" % (name, line))
            for call in ("stopCameraRecording", "stopCameraPreview", "cameraRelease"):
                expect(re.search(r"^  " + re.escape(call) + r"\s+0\s+\d+\.\d+ ms$", stdout,
                                 flags=re.M), "after %s the summary lacks %s" % (name, call))
            expect(re.search(r"^recording\s+\d+\.\d+ s \(cut short\)", stdout, flags=re.M),
                   "the summary does not say the recording was cut short:\n" + stdout)
            offered, delivered, handed_back, _, _ = summary_counts(stdout)
            expect(0 < delivered <= handed_back == offered,
                   "%d offered, %d delivered, %d handed back after %s"
                   % (offered, delivered, handed_back, name))
            expect("result      interrupted by %s while recording; ended cleanly" % name in stdout,
                   "no result line for %s:\n%s" % (name, stdout))
            expect(re.search(r"^trace\s+" + re.escape(trace), stdout, flags=re.M),
                   "the summary does not name the trace")
            with open(trace) as file:
                events = json.load(file)["traceEvents"]
            names = [e["name"] for e in events if e.get("cat") == "command"]
            expect(names[-3:] == ["stopCameraRecording", "stopCameraPreview", "cameraRelease"],
                   "the trace does not end with the clean end of the call: %s" % names)
    check_interrupt_failing_step(args)


def check_interrupt_failing_step(args):
    """SIGINT while a step fails (the preview start times out): one result line, and the
    end of the call makes all three teardown calls all the same."""
    status, stdout, stderr = run_until_signalled(
        [args.demo, "--fault", "slow-preview"], (r"pellex::startCameraPreview >$",),
        signal.SIGINT, "the preview start")
    expect(status == 130, "exited with %d:\n%s\n%s" % (status, stdout, stderr))
    results = [line for line in stdout.splitlines() if line.startswith("result ")]
    expect(len(results) == 1, "not one result line: %s" % results)
    expect(results[0].startswith("result      FAILED: startCameraPreview"),
           "the result line does not name the failed step: %s" % results)
    expect(re.search(r"^            interrupted by SIGINT before recording; recording and "
                     r"preview stopped, camera released$", stdout, flags=re.M),
           "the summary does not say how the interrupted call ended:\n" + stdout)
    calls = re.findall(r"^  (\w+)\s+-?\d+\s+\d+\.\d+ ms$", stdout, flags=re.M)
    expect(calls[-3:] == ["stopCameraRecording", "stopCameraPreview", "cameraRelease"],
           "the call did not end with the three teardown calls: %s" % calls)


def check_camera(args):
    # Sixteen threads share the camera's schedule: together they deliver the rate asked.
    status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "2", "--fps", "30",
                                  "--delivery-threads", "16"])
    expect(status == 0, "the demo exited with %d:\n%s\n%s" % (status, stdout, stderr))
    rate = delivered_rate(stdout)
    expect(27 <= rate <= 31.5, "16 delivery threads delivered %.1f fps for 30" % rate)

    status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "1", "--size", "800x600"])
    expect(status == 0, "the demo exited with %d:\n%s\n%s" % (status, stdout, stderr))
    expect("640x480 (asked for 800x600)" in stdout, "the preview line hides the refusal:\n" + stdout)
    expect(re.search(r"^refused\s+setParameters: preview-size 800x600 is not listed$", stdout,
                     flags=re.M), "the summary does not show the refusal:\n" + stdout)
    expect("the library does not check that answer and went on" in stdout,
           "the summary does not say what the library did:\n" + stdout)


def summary_block(stdout, name):
    """The summary's `name` line and the indented lines under it."""
    lines = stdout.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(name + " "):
            block = [line]
            for more in lines[i + 1:]:
                if not more.startswith("            "):
                    break
                block.append(more)
            return "\n".join(block)
    return ""


def check_devices(args):
    """Each device profile runs to its end; the faults that take the camera away end
    with exit 4 and say what happened; an unknown profile is refused."""
    status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "0.5", "--device", "hal1",
                                  "--frames", "handle"])
    expect(status == 0, "hal1 exited with %d:\n%s\n%s" % (status, stdout, stderr))
    expect(re.search(r"^recording\s+.*, handle frames, ", stdout, flags=re.M),
           "hal1 sent no handle frames:\n" + stdout)

    status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "0.5", "--device",
                                  "hal1-yuv", "--frames", "handle"])
    expect(status == 0, "hal1-yuv exited with %d:\n%s\n%s" % (status, stdout, stderr))
    expect(re.search(r"^refused\s+setVideoBufferMode: the camera cannot store metadata$", stdout,
                     flags=re.M), "hal1-yuv shows no refusal of the metadata mode:\n" + stdout)
    expect("memory frames (YUV; handle asked for)" in stdout,
           "hal1-yuv does not say its frames came as memory:\n" + stdout)
    offered, delivered, handed_back, _, _ = summary_counts(stdout)
    expect(delivered > 0 and handed_back == delivered, "hal1-yuv: %d delivered, %d handed back"
           % (delivered, handed_back))

    # A new-style camera records into the library's buffer queue.
    status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "0.5", "--device", "hal3"])
    expect(status == 0, "hal3 exited with %d:\n%s\n%s" % (status, stdout, stderr))
    expect("without legacy open refused connectLegacy" in stdout,
           "hal3 does not show the refused connectLegacy:\n" + stdout)
    expect("setVideoBufferMode: only the buffer queue is supported" in summary_block(stdout,
                                                                                   "refused"),
           "hal3 does not show the refused metadata mode:\n" + stdout)
    expect("buffer-queue frames (memory frames of VideoNativeMetadata)" in stdout,
           "hal3 does not say its frames came through the buffer queue:\n" + stdout)
    offered, delivered, handed_back, _, _ = summary_counts(stdout)
    expect(delivered >= 10 and offered == delivered and handed_back == delivered,
           "hal3: %d offered, %d delivered, %d handed back" % (offered, delivered, handed_back))
    match = re.search(r"^buffers\s+buffer queue: (\d+) queued, (\d+) acquired, (\d+) back, "
                      r"(\d+) freed, (\d+) held at the end", stdout, flags=re.M)
    expect(match, "hal3 shows no buffer-queue line:\n" + stdout)
    queued, acquired, back, _, held = [int(n) for n in match.groups()]
    expect(queued == acquired == back == delivered and held == 0,
           "hal3's buffers did not all go back:\n" + stdout)
    fps = re.search(r"^recording .* ([0-9.]+) fps delivered$", stdout, flags=re.M)
    expect(fps and abs(float(fps.group(1)) - 30.0) < 3.0,
           "hal3 did not deliver at the set rate:\n" + stdout)

    for fault, says in (("evict", "CAMERA_ERROR_RELEASED"),
                        ("service-dies", "death recipients told: 1")):
        status, stdout, stderr = run([args.demo, "--quiet", "--seconds", "0.6", "--fault", fault])
        expect(status == 4, "--fault %s exited with %d:\n%s\n%s" % (fault, status, stdout, stderr))
        block = summary_block(stdout, "fault")
        expect(block.startswith("fault       %s at " % fault) and says in block,
               "--fault %s: no fault lines:\n%s" % (fault, stdout))
        expect(re.search(r"frames offered \d+ before it, 0 after", block),
                         "--fault %s: frames came after it:\n%s" % (fault, block))
        expect("camera.disconnect" in block, "--fault %s: the release is not listed" % fault)
        expect("result      the camera was taken away during the call" in stdout,
               "--fault %s: no result line" % fault)
        expect("every delivered frame was handed back" in stdout,
               "--fault %s: a delivered frame was lost:\n%s" % (fault, stdout))

    status, stdout, stderr = run([args.demo, "--device", "hal2"])
    expect(status == 2, "an unknown profile exited with %d" % status)
    expect("bad value for --device: hal2 (one of the profiles: hal1, hal1-yuv, hal3)" in stderr,
           "no clear message for an unknown profile:\n" + stderr)
    expect(stdout == "", "the call was made all the same:\n" + stdout)


def check_script(args):
    """demo.sh runs the call where it was started: relative --trace and --library paths
    resolve there, not at the top of the repository."""
    script = os.path.abspath(args.script)
    with tempfile.TemporaryDirectory() as directory:
        library = os.path.relpath(os.path.abspath(args.library), directory)
        result = subprocess.run(["bash", script, "--quiet", "--seconds", "0.2", "--trace",
                                 "call.json", "--library", library],
                                cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=TIMEOUT)
        expect(result.returncode == 0, "demo.sh exited with %d:\n%s\n%s"
               % (result.returncode, result.stdout, result.stderr[-4000:]))
        expect(re.search(r"^library\s+" + re.escape(library) + " ", result.stdout, flags=re.M),
               "the summary does not name the library given:\n" + result.stdout)
        trace = os.path.join(directory, "call.json")
        expect(os.path.isfile(trace), "the trace did not land where demo.sh was started")
        with open(trace) as file:
            expect(json.load(file)["traceEvents"], "the trace holds no events")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=("linkage", "call", "failure", "interrupt", "camera",
                                          "devices", "script"))
    parser.add_argument("--demo")
    parser.add_argument("--script")
    parser.add_argument("--library")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--platform-soname", default="libpellex_platform.so")
    args = parser.parse_args()
    checks = {"linkage": check_linkage, "call": check_call, "failure": check_failure,
              "interrupt": check_interrupt, "camera": check_camera, "devices": check_devices,
              "script": check_script}
    try:
        checks[args.check](args)
    except Failure as failure:
        print("check_demo %s: %s" % (args.check, failure))
        return 1
    print("check_demo %s: passed" % args.check)
    return 0


if __name__ == "__main__":
    sys.exit(main())
