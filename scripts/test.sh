#!/usr/bin/env bash
# Installs what is missing, then builds and tests Vistrel three ways, each in a build folder of its own
# that later runs reuse (and ccache, when installed, shares between checkouts):
#   build/test  AddressSanitizer + UndefinedBehaviorSanitizer: every test, under Xvfb so that tests
#               needing a display have one (each end-to-end test starts a screen of its own). Every
#               source is compiled on its own, as the default configuration compiles it, so that a
#               source that leans on what another source of its batch includes fails here;
#   build/tsan  ThreadSanitizer: the thread-heavy suites (ctest label "tsan"), built alone;
#   build/fuzz  libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer (clang): each fuzz target
#               for a fixed short time (ctest label "fuzz"); skipped with a message without clang;
#   build/plain without sanitizers: the suites whose subject a sanitizer replaces, the allocator and
#               its arenas (ctest label "plain"), built alone.
# Arguments go to each ctest run (for example -R <regex>). Fails when any of them fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# ccache keys on paths below the checkout, so another clone of the same tree reuses the cache.
# Depend mode takes the compiler's own dependency list instead of running the preprocessor a second
# time, which a cold cache would otherwise pay for on every file.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
build=${VISTREL_TEST_BUILD:-build/test}
tsan=${VISTREL_TSAN_BUILD:-build/tsan}
fuzz=${VISTREL_FUZZ_BUILD:-build/fuzz}
plain=${VISTREL_PLAIN_BUILD:-build/plain}
jobs=${VISTREL_JOBS:-$(nproc)}
failed=()

exe_linker=
# The sanitizer builds use clang when it is there: it compiles this code base two to three times faster
# than g++ at this optimisation level, which keeps the three builds within the CI budget on two cores.
# Line tables are all the sanitizers' reports need, and lld links them.
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  sanitizer_compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
  if command -v ld.lld >/dev/null; then
    exe_linker=-fuse-ld=lld
    sanitizer_compiler+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
      -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
  fi
else
  sanitizer_compiler=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi

# The three builds take about 8 GB of disk; name the shortage before a compiler meets it halfway.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "${free_kb:-0}" -lt $((10 * 1024 * 1024)) ]; then
  echo "warning: $((free_kb / 1024)) MB free here; the builds need about 8 GB and may stop with 'No space left on device'."
fi

# No batches here: each source is compiled alone, so a missing include
# fails this build as it would fail a packager's plain build; ccache keeps the objects between runs.
# Its two hundred test programs each link most of the client: linked as plain (not position-independent)
# executables with compressed line tables they take a third less disk, with the same reports.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON "${sanitizer_compiler[@]}" \
  "-DCMAKE_EXE_LINKER_FLAGS=$exe_linker -no-pie -Wl,--compress-debug-sections=zlib" -DVISTREL_UNITY=OFF
cmake --build "$build" -j "$jobs"

# The thread-sanitizer and fuzz builds compile while the sanitizer tests run, at the lowest priority:
# they take the processor time the tests leave while waiting on timers, sockets, screens and child
# processes, and yield to a test that wants the processor. Their output goes to a log that is
# shown when one of them fails.
# The fuzz build compiles each library in batches of sources: the build above already checks each
# source alone. Ten seconds a fuzz target keeps the whole command within its time on two cores.
have_clang=false
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  have_clang=true
fi
later_log=$build/later-builds.log
later_builds() {
  renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${sanitizer_compiler[@]}" -DVISTREL_TSAN=ON \
    -DVISTREL_BENCH=OFF -DVISTREL_UNITY=ON &&
    cmake --build "$tsan" -j "$jobs" --target tsan_tests || return 1
  if $have_clang; then
    cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${sanitizer_compiler[@]}" -DVISTREL_UNITY=ON \
      -DVISTREL_FUZZ=ON -DVISTREL_TESTS=OFF -DVISTREL_BENCH=OFF -DVISTREL_FUZZ_SECONDS=10 &&
      cmake --build "$fuzz" -j "$jobs" --target fuzz_targets || return 2
  fi
}
(later_builds) >"$later_log" 2>&1 &
later=$!

# The build without sanitizers is a library and a test program: it compiles beside the later builds,
# at the same priority, and is done long before them.
plain_log=$build/plain-build.log
plain_build() {
  renice -n 19 -p "$BASHPID" >/dev/null
  ionice -c 3 -p "$BASHPID" 2>/dev/null || true
  cmake -S . -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${sanitizer_compiler[@]}" -DVISTREL_BENCH=OFF \
    -DVISTREL_UNITY=ON &&
    cmake --build "$plain" -j "$jobs" --target plain_tests
}
(plain_build) >"$plain_log" 2>&1 &
plain_job=$!

(cd "$build" && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$jobs" --timeout 600 "$@") ||
  failed+=("sanitizer tests ($build)")

plain_status=0
wait "$plain_job" || plain_status=$?
if [ "$plain_status" -eq 0 ]; then
  (cd "$plain" && ctest -L plain --output-on-failure -j "$jobs" --timeout 600 "$@") ||
    failed+=("tests without sanitizers ($plain)")
else
  tail -n 60 "$plain_log"
  echo "(the whole log of the build without sanitizers: $plain_log)"
  failed+=("build without sanitizers ($plain)")
fi

later_status=0
wait "$later" || later_status=$?
if [ "$later_status" -ne 0 ]; then
  tail -n 60 "$later_log"
  echo "(the whole log of the thread-sanitizer and fuzz builds: $later_log)"
fi

if [ "$later_status" -eq 0 ] || [ "$later_status" -eq 2 ]; then
  # The thread-heavy suites mostly wait on timers, sockets and peers (on two cores they keep a
  # processor busy a fifth of their time): twice as many at once as there are processors take a
  # third less time, and still leave the processors mostly idle.
  (cd "$tsan" && ctest -L tsan --output-on-failure -j "$((jobs * 2))" --timeout 600 "$@") ||
    failed+=("thread-sanitizer tests ($tsan)")
else
  failed+=("thread-sanitizer build ($tsan)")
fi

if ! $have_clang; then
  echo "clang is not installed: the fuzz targets are skipped (scripts/deps.sh installs it)."
elif [ "$later_status" -eq 0 ]; then
  # A target that fails leaves the input that did it in fuzz/artifacts: name each one this run wrote.
  touch "$fuzz/fuzz/artifacts/.run-started"
  if ! (cd "$fuzz" && ctest -L fuzz --output-on-failure -j "$jobs" "$@"); then
    failed+=("fuzz targets ($fuzz)")
    find "$fuzz/fuzz/artifacts" -type f -newer "$fuzz/fuzz/artifacts/.run-started" ! -name '.*' \
      -printf 'fuzz failure input: %p\n'
  fi
elif [ "$later_status" -eq 2 ]; then
  failed+=("fuzz build ($fuzz)")
else
  echo "The fuzz build did not run: the thread-sanitizer build before it failed."
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
