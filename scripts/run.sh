#!/usr/bin/env bash
# Installs what is missing, builds Vistrel and starts it on the demo folder (build/release/run),
# whose devices are simulated. Without a display it runs under Xvfb, a screen nobody can see: it
# says so, says how to stop it, and with --screenshots[=SECONDS] saves a picture of the screen every
# few seconds (5 by default) as build/release/run/Screenshots/latest.png.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=""
args=()
for a in "$@"; do
  case "$a" in
    --screenshots) shots=5 ;;
    --screenshots=*) shots="${a#--screenshots=}" ;;
    *) args+=("$a") ;;
  esac
done
if [ -n "$shots" ] && ! [[ "$shots" =~ ^[1-9][0-9]*$ ]]; then
  echo "--screenshots takes a whole number of seconds, e.g. --screenshots=5" >&2
  exit 2
fi
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
program="$build/run/bin/Vistrel"
if [ -n "$shots" ]; then
  export VISTREL_SCREENSHOTS="$PWD/$build/run/Screenshots"
  export VISTREL_SCREENSHOT_SECONDS="$shots"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: Vistrel runs under Xvfb, a virtual screen that nobody can see or reach."
  echo "Stop it with Ctrl+C in this terminal, or from another one with: kill $$"
  if [ -n "$shots" ]; then
    echo "A screenshot is saved every $shots s as $VISTREL_SCREENSHOTS/latest.png."
  else
    echo "To look at it, start it with --screenshots (or --screenshots=SECONDS): a screenshot is then"
    echo "saved every few seconds as $build/run/Screenshots/latest.png."
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
