// The death watch: a recipient linked to the connected camera's binder, through
// which the status reports hear that the camera service died. Linked when an
// open succeeds and unlinked by the release, both on the worker; the platform
// tells the recipient on a thread of its own.
#pragma once

#include "core/state.h"

// Worker, once an open has succeeded: reports may come for the new connection,
// and the service's death is watched for.
void connectionWatchBegins(const android::sp<android::hardware::ICamera>& camera);
// Worker, in the release, before the camera is disconnected.
void connectionWatchEnds();
