#!/usr/bin/env bash
# Installs what is missing, builds Vistrel with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test with ctest (under Xvfb, so that the end-to-end tests have a display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# ccache keys on paths below the checkout, so another clone of the same tree reuses the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
build=${VISTREL_TEST_BUILD:-build/test}
jobs=${VISTREL_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON
cmake --build "$build" -j "$jobs"
cd "$build"
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
