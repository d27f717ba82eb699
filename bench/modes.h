// The program's two other modes beside the benchmarks: instruction counting
// under callgrind and the memory check over many frames. Each runs on the main
// thread and returns the process's exit status.
#pragma once

#include <cstdint>

namespace bench {

// Runs `count` operations of every counted section, each between callgrind
// requests that zero the counters and dump them under the section's name.
// With `onlySection`, runs that section alone.
int runInstructionCount(uint64_t count, const char* onlySection);

// Delivers `frames` memory frames, then as many handle frames, each a new
// frame, and prints the resident set size before, along the way and after.
int runMemoryCheck(uint64_t frames);

}  // namespace bench
