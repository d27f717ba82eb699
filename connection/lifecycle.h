// The lock that lets one open or release run at a time. Engine threads.
#pragma once

#include <mutex>

extern std::mutex gOpenReleaseLock;
