// The call as a Chrome trace-event JSON file, the format Perfetto and
// chrome://tracing open: one track per thread (the engine, the library's
// worker, the camera's delivery threads), a slice for every exported call,
// engine event and frame, and an instant for every log line and camera call,
// in time order. Main thread, after the call.
#pragma once
#include <string>

#include "frame_account.h"

namespace demo {

// Whether a trace can be written to `path`, checked before the call by opening
// it for writing (creating it, leaving what it holds); false, with `error` set, when not.
bool canWriteTrace(const std::string& path, std::string* error);

// Writes the trace to `path`; false, with `error` set, when the file cannot be
// written. `startNs` is the trace's time zero. Returns the number of events in `count`.
bool writeTrace(const std::string& path, const FrameAccount& frames, int64_t startNs, size_t* count,
                std::string* error);

}  // namespace demo
