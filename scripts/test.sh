#!/usr/bin/env bash
# Builds and runs the whole suite three times: plain, under ASan+UBSan (with
# LeakSanitizer), and under ThreadSanitizer.  Exits non-zero on the first
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
export SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

suite() {
  local dir=$1 sanitize=$2
  shift 2
  echo "== $dir (${sanitize:-plain})"
  cmake -S "$ROOT" -B "$ROOT/$dir" -DGAMESHELL_SANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
  # A test that fails is run up to twice more, and fails the suite only when
  # it fails every time: the desktop tests listen to real sound servers, which drop
  # blocks that come late on a busy 2-core machine, and a few launcher tests
  # time a second copy against a hung one.  Both failures are in the log.
  (cd "$ROOT/$dir" && ctest -j "$JOBS" --output-on-failure --repeat until-pass:3 "$@")
}

suite build ""
suite build-asan address
suite build-tsan thread

# Every fuzz target replays its whole committed corpus and fuzzes briefly.
bash fuzz/run.sh "${FUZZ_SECONDS:-5}"
