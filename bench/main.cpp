// pellex_bench: the command channel and the frame path of lib-pellex against
// their floors. Without a mode flag it runs the benchmark cases and prints the
// final table; --instructions N counts instructions under callgrind and
// --memory N runs the memory check. Single-threaded until a case starts threads.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/figures.h"
#include "bench/final_table.h"
#include "bench/loaded_library.h"
#include "bench/modes.h"
#include "bench/placement.h"

namespace {

struct Options {
    uint64_t instructions = 0;
    uint64_t memoryFrames = 0;
    int contentionCalls = 20000;
    const char* section = nullptr;
    const char* cpus = "auto";
    const char* library = PELLEX_BENCH_LIBRARY;
};

// Reads "--name N" or "--name=N" at argv[*index]; advances *index past the value.
bool readCount(const char* name, int argc, char** argv, int* index, uint64_t* value) {
    const char* arg = argv[*index];
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    const char* text = nullptr;
    if (arg[length] == '=') {
        text = arg + length + 1;
    } else if (arg[length] == '\0' && *index + 1 < argc) {
        text = argv[++*index];
    } else {
        return false;
    }
    *value = std::strtoull(text, nullptr, 10);
    return true;
}

// Takes this program's own flags out of argv and leaves the benchmark library's.
Options takeOwnFlags(int* argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        uint64_t calls = 0;
        if (readCount("--instructions", *argc, argv, &i, &options.instructions)) continue;
        if (readCount("--memory", *argc, argv, &i, &options.memoryFrames)) continue;
        if (readCount("--contention-calls", *argc, argv, &i, &calls)) {
            options.contentionCalls = static_cast<int>(calls);
            continue;
        }
        if (std::strncmp(argv[i], "--cpus=", 7) == 0) {
            options.cpus = argv[i] + 7;
            continue;
        }
        if (std::strcmp(argv[i], "--cpus") == 0 && i + 1 < *argc) {
            options.cpus = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--library") == 0 && i + 1 < *argc) {
            options.library = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--section") == 0 && i + 1 < *argc) {
            options.section = argv[++i];
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    return options;
}

// "A,B", "A", "none", or "auto": the two highest CPUs the process may use.
std::vector<int> parseCpus(const char* text) {
    std::vector<int> cpus;
    if (std::strcmp(text, "none") == 0) return cpus;
    if (std::strcmp(text, "auto") == 0) {
        cpu_set_t allowed;
        sched_getaffinity(0, sizeof(allowed), &allowed);
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cpus.size() < 2; --cpu) {
            if (CPU_ISSET(cpu, &allowed)) cpus.insert(cpus.begin(), cpu);
        }
        return cpus;
    }
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        cpus.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        if (end == p) return {};
        p = *end == ',' ? end + 1 : end;
    }
    return cpus;
}

void printUsage() {
    std::printf(
        "pellex_bench [--library PATH] [benchmark flags] [--contention-calls N]\n"
        "             [--cpus A,B|A|none|auto]\n"
        "pellex_bench --instructions N [--section NAME]\n"
        "    (under valgrind --tool=callgrind --instr-atstart=no)\n"
        "pellex_bench --memory N\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options = takeOwnFlags(&argc, argv);
    bench::loadLibrary(options.library);
    std::printf("%s\n", bench::loadedLine().c_str());
    std::fflush(stdout);
    if (options.instructions > 0)
        return bench::runInstructionCount(options.instructions, options.section);
    if (options.memoryFrames > 0) {
        if (!bench::configurePlacement(parseCpus(options.cpus))) bench::configurePlacement({});
        std::printf("placement: %s\n", bench::placementText().c_str());
        return bench::runMemoryCheck(options.memoryFrames);
    }
    if (options.contentionCalls <= 0) {
        printUsage();
        return 2;
    }

    // Five repetitions unless the command line says otherwise: later flags win.
    // The repetitions of all cases are interleaved in a random order, so that a
    // library case and the floors it is compared with see the same machine.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, repetitions.data());
    args.insert(args.begin() + 2, interleaving.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        printUsage();
        return 2;
    }
    if (!bench::configurePlacement(parseCpus(options.cpus))) bench::configurePlacement({});
    std::printf("placement of the one-operation cases: %s\n", bench::placementText().c_str());
    bench::registerSingleCases();
    bench::registerBufferQueueCases();
    bench::registerContentionCases(options.contentionCalls);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printFinalTable(stdout);
    return 0;
}
