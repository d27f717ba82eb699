// The name registry behind nameOf(). Entered by the library's worker (through the
// camera) and by the test thread.
#include "sim/names.h"

#include <map>

#include "sim/mutex.h"

namespace sim {
namespace {

struct Registry {
    Mutex lock;
    std::map<const void*, std::string> names SIM_GUARDED_BY(lock);
};

Registry& registry() {
    static Registry* const instance = new Registry();
    return *instance;
}

}  // namespace

std::string nameOf(const void* object) {
    if (object == nullptr) return "null";
    Registry& r = registry();
    MutexLock lock(r.lock);
    auto found = r.names.find(object);
    if (found != r.names.end()) return found->second;
    std::string name = "P" + std::to_string(r.names.size() + 1);
    r.names.emplace(object, name);
    return name;
}

void clearNames() {
    Registry& r = registry();
    MutexLock lock(r.lock);
    r.names.clear();
}

}  // namespace sim
