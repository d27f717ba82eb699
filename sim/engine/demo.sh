#!/usr/bin/env bash
# Builds the engine simulator and lib-pellex.so with the host preset (build/host)
# and runs one call: with no arguments a short call with the defaults, otherwise
# with the options given, e.g. --seconds 10 --trace call.json (--help lists them).
# Exits with the simulator's status.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
if [[ ! -f build/host/CMakeCache.txt ]]; then
    cmake --preset host --log-level=WARNING
fi
cmake --build --preset host --target pellex-demo
exec build/host/sim/engine/pellex-demo "$@"
