// Loading lib-pellex.so with dlopen and finding what the benchmark calls in it:
// the exported names through dlsym, the hidden no-op command's entry through
// the file's symbol table. Main thread, before any case runs.
#include "bench/loaded_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

constexpr char kExecuteCommand[] = "_Z14executeCommandiPvS_S_";
constexpr char kStartVideoConsumer[] =
    "_Z18startVideoConsumerRKN7android2spINS_8hardware7ICameraEEEii";
constexpr char kRetireVideoConsumer[] = "_Z19retireVideoConsumerv";
constexpr char kJoinRetiredVideoConsumers[] =
    "_Z25joinRetiredVideoConsumersNSt6chrono10time_pointINS_3_V212steady_clockENS_"
    "8durationIlSt5ratioILl1ELl1000000000EEEEEE";

LoadedLibrary gLibrary;  // written once by loadLibrary, read afterwards

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "pellex_bench: %s\n", what.c_str());
    std::exit(1);
}

template <typename T>
T exported(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) fail(gLibrary.path + " exports no " + name);
    return reinterpret_cast<T>(address);
}

// The value of `name` in the file's own symbol table (.symtab), 0 when absent.
ElfW(Addr) symbolValue(const std::string& path, const char* name) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info {};
    fstat(fd, &info);
    void* mapped = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return 0;
    const auto* bytes = static_cast<const char*>(mapped);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
    ElfW(Addr) value = 0;
    for (int i = 0; i < header->e_shnum && value == 0; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB) continue;
        const char* names = bytes + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(ElfW(Sym));
        for (size_t k = 0; k < count; ++k) {
            if (std::strcmp(names + symbols[k].st_name, name) == 0 && symbols[k].st_value != 0) {
                value = symbols[k].st_value;
                break;
            }
        }
    }
    munmap(mapped, static_cast<size_t>(info.st_size));
    return value;
}

// A function of the library's that is not exported, at its address in the loaded code.
template <typename T>
T hidden(const link_map* map, const char* name, const char* what) {
    ElfW(Addr) value = symbolValue(gLibrary.path, name);
    if (value == 0) fail(gLibrary.path + " has no symbol table entry for " + what + " (stripped?)");
    return reinterpret_cast<T>(map->l_addr + value);
}

}  // namespace

void loadLibrary(const std::string& path) {
    gLibrary.path = path;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) fail(std::string("cannot load the library: ") + dlerror());
    gLibrary.cameraOpen = exported<decltype(gLibrary.cameraOpen)>(handle, "cameraOpen");
    gLibrary.cameraRelease = exported<decltype(gLibrary.cameraRelease)>(handle, "cameraRelease");
    gLibrary.registerCallbacks =
        exported<decltype(gLibrary.registerCallbacks)>(handle, "registerCallbacks");
    gLibrary.client = exported<android::sp<android::hardware::ICameraClient>*>(handle, "client");
    gLibrary.cameraLoopThread = exported<pthread_t*>(handle, "cameraLoopThread");

    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        fail(std::string("cannot tell where the library was loaded: ") + dlerror());
    }
    gLibrary.executeCommand =
        hidden<decltype(gLibrary.executeCommand)>(map, kExecuteCommand, "executeCommand");
    gLibrary.startVideoConsumer = hidden<decltype(gLibrary.startVideoConsumer)>(
        map, kStartVideoConsumer, "startVideoConsumer");
    gLibrary.retireVideoConsumer = hidden<decltype(gLibrary.retireVideoConsumer)>(
        map, kRetireVideoConsumer, "retireVideoConsumer");
    gLibrary.joinRetiredVideoConsumers = hidden<decltype(gLibrary.joinRetiredVideoConsumers)>(
        map, kJoinRetiredVideoConsumers, "joinRetiredVideoConsumers");
}

const LoadedLibrary& library() { return gLibrary; }

std::string loadedLine() {
    return "measuring " + gLibrary.path +
           ", loaded with dlopen as an engine loads it (the no-op command and the "
           "buffer-queue consumer's start and stop through their entries in its symbol table)";
}

}  // namespace bench
