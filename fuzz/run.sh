#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET ...]
# Builds every fuzz target with clang (libFuzzer + ASan + UBSan) and runs each
# for SECONDS over its committed seed corpus.  New inputs go to a scratch
# corpus under build-fuzz/, never into the repository; a crash leaves its input
# in build-fuzz/crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-10}
shift || true

bash scripts/install-deps.sh
command -v clang++ >/dev/null || { echo "fuzz: clang++ missing" >&2; exit 1; }

BUILD=$ROOT/build-fuzz
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DGAMESHELL_FUZZ=ON -DGAMESHELL_TESTS=OFF \
  -DGAMESHELL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else grep -v '^$' "$BUILD/fuzzers.txt" || true; fi)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
cmake --build "$BUILD" -j "$(nproc)" --target "${targets[@]}"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD/crashes"
failed=0
for t in "${targets[@]}"; do
  seeds=$ROOT/fuzz/corpus/$t
  work=$BUILD/corpus/$t
  mkdir -p "$work" "$seeds"
  dict=()
  [ -f "$ROOT/fuzz/dict/$t.dict" ] && dict=(-dict="$ROOT/fuzz/dict/$t.dict")
  echo "== fuzz $t for ${SECONDS_EACH}s ($(ls "$seeds" | wc -l) seeds)"
  if ! "$BUILD/$t" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 -artifact_prefix="$BUILD/crashes/$t-" "$work" "$seeds" \
       >"$BUILD/$t.log" 2>&1; then
    echo "fuzz: $t FAILED; see $BUILD/$t.log and $BUILD/crashes/" >&2
    tail -n 30 "$BUILD/$t.log" >&2
    failed=1
  else
    grep -E '^#[0-9]+ *DONE' "$BUILD/$t.log" | tail -n 1 || true
  fi
done
if [ $failed -ne 0 ]; then
  echo "fuzz: 0 passed, 1 failed"
  exit 1
fi
