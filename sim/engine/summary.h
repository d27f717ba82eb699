// The summary printed at the end of a call: what was opened and how it was set
// up, the frames offered, delivered, handed back and dropped, the latency from
// a frame's offer to its hand-back, and the time of every exported call. Main
// thread, after the call.
#pragma once
#include <string>

#include "call.h"
#include "frame_account.h"
#include "library.h"
#include "options.h"

namespace demo {

void printSummary(const Options& options, const PellexLibrary& library, const CallReport& report,
                  const FrameAccount& frames, const std::string& traceLine);

}  // namespace demo
