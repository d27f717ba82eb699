// Small stable numbers and readable names for the threads that show up in the
// journal and the captured log. Each thread reads and sets only its own entry.
#pragma once
#include <string>

namespace sim {

// Names the calling thread ("test", "engine", "frames-1", ...) for journal entries.
void setThreadName(std::string name);

// The calling thread's number: 1 for the first thread that asks, then 2, 3, ...
int threadNumber();

// The name given with setThreadName, else the system's name of the thread.
std::string threadName();

}  // namespace sim
