// The table printed when the benchmarks are done: each case's median time per
// operation and its ratios to the floors measured in the same run, then the
// contention cases' median, 99th percentile and worst call. Main thread only.
#pragma once

#include <cstdio>

namespace bench {

void printFinalTable(std::FILE* out);

}  // namespace bench
