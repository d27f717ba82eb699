// Brings the library up for a benchmark the way the engine does: callbacks
// registered, camera 0 opened on a no-op camera service, log lines discarded so
// that writing them out is not counted. Called on the benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// Once per process: the discarding logger and the no-op camera service.
void prepareLibraryProcess();

// registerCallbacks with no-op callbacks, then cameraOpen(0); true when it returned 0.
bool openLibraryCamera();
// cameraRelease(), when the last open succeeded.
void releaseLibraryCamera();
// True between a successful open and its release.
bool libraryCameraIsOpen();

// Setup and teardown hooks of the library cases.
void openForBenchmark(const benchmark::State& state);
void releaseForBenchmark(const benchmark::State& state);

}  // namespace bench
