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
# Built the way the test command builds (scripts/test.sh): clang and lld when installed, each
# library in batches of sources, and ccache, whose objects another checkout of the tree reuses.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build/CMakeCache.txt" ]; then
  compiler=()
  if command -v clang >/dev/null && command -v clang++ >/dev/null; then
    compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
    if command -v ld.lld >/dev/null; then
      compiler+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
    fi
  fi
  echo "First start: building Vistrel in $build (a few minutes; later starts reuse it)."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF \
    -DVISTREL_UNITY=ON "${compiler[@]}"
fi
# Each step shows its number, the total and the share done.
export NINJA_STATUS="[%f/%t %p] "
cmake --build "$build" -j "$(nproc)"
program="$build/run/bin/Vistrel"
# The simulated devices keep what the client writes to them (channel names and the like) over a
# log-out or a new start, as real devices do.
export VISTREL_SIMSTATE="$PWD/$build/run/bin/SDK/SimDevicesState.txt"
if [ -n "$shots" ]; then
  export VISTREL_SCREENSHOTS="$PWD/$build/run/Screenshots"
  export VISTREL_SCREENSHOT_SECONDS="$shots"
fi
# A log-out ends the client with exit code 773 and a copy of it, started with "-Auto", takes over
# in the same process group (Ctrl+C reaches it too). Every copy writes to the pipe below, so the
# pipe stays open, and this script (with Xvfb) goes on, until the last copy has ended.
pgid=$(cut -d' ' -f5 "/proc/$$/stat")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: Vistrel runs under Xvfb, a virtual screen that nobody can see or reach."
  echo "Stop it with Ctrl+C in this terminal, or from another one with: kill -INT -- -$pgid"
  if [ -n "$shots" ]; then
    echo "A screenshot is saved every $shots s as $VISTREL_SCREENSHOTS/latest.png."
  else
    echo "To look at it, start it with --screenshots (or --screenshots=SECONDS): a screenshot is then"
    echo "saved every few seconds as $build/run/Screenshots/latest.png."
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '"$@" | cat' vistrel "$program" "${args[@]}"
fi
"$program" "${args[@]}" | cat
