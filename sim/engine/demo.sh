#!/usr/bin/env bash
# Builds the engine simulator and lib-pellex.so with the host preset (build/host)
# and runs one call: with no arguments a short call with the defaults, otherwise
# with the options given, e.g. --seconds 10 --trace call.json (--help lists them).
# The call runs in the directory the script was started from, so relative paths
# (--trace, --library) mean what they say there. JOBS sets the build's parallelism.
# Exits with the simulator's status.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
parallel=()
if [[ -n "${JOBS:-}" ]]; then
    parallel=(--parallel "$JOBS")
fi
(
    cd "$root"
    # A tree nobody configured yet gets the demo's build only: the library, the
    # simulator and the examples, without the tests and their tools. A later
    # `make test` or `cmake --preset host` configures the tests in as usual.
    if [[ ! -f build/host/CMakeCache.txt ]]; then
        cmake --preset host --log-level=WARNING -DPELLEX_BUILD_TESTS=OFF -DPELLEX_JVM_TESTS=OFF
    fi
    cmake --build --preset host --target pellex-demo "${parallel[@]}"
)
exec "$root/build/host/sim/engine/pellex-demo" "$@"
