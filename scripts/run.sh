#!/usr/bin/env bash
# Installs what is missing, builds Vistrel and starts it on the demo folder (build/release/run),
# whose devices are simulated. Without a display it runs under Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
program="$build/run/bin/Vistrel"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Vistrel under Xvfb (nothing will be visible on screen)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$@"
fi
exec "$program" "$@"
