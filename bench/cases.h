// Registration of the benchmark cases: the floors and the library's command and
// frame paths, one operation per iteration, and the contention cases. Called
// once from main before the benchmarks run.
#pragma once

#include <cstddef>

namespace bench {

// Frame memory size of the frames the cases deliver; nothing copies it.
constexpr size_t kFrameBytes = 256;

void registerSingleCases();
// The buffer-queue frame path: floor 4 and the library's consumer beside it.
void registerBufferQueueCases();
// `callsPerCaller`: calls each of the eight engine threads makes per repetition.
void registerContentionCases(int callsPerCaller);

// What the floors' consumers do with a frame: nothing.
void consumeNothing(void* frame);

}  // namespace bench
