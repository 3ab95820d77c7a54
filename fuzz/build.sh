# Sourced by fuzz/run.sh and fuzz/campaign.sh: builds the fuzz targets named
# in "$@" (all of them when none are named) with clang (libFuzzer + ASan +
# UBSan) under build-fuzz/, and leaves their names in the array `targets`.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build-fuzz

bash "$ROOT/scripts/install-deps.sh"
command -v clang++ >/dev/null || { echo "fuzz: clang++ missing" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DGAMESHELL_FUZZ=ON -DGAMESHELL_TESTS=OFF \
  -DGAMESHELL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(if [ $# -gt 0 ]; then printf '%s\n' "$@"; else grep -v '^$' "$BUILD/fuzzers.txt" || true; fi)
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz: no targets"; exit 0; fi
cmake --build "$BUILD" -j "$(nproc)" --target "${targets[@]}"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD/crashes"

# The target's dictionary, as libFuzzer options, in the array `dict`.
dict_for() {
  dict=()
  if [ -f "$ROOT/fuzz/dict/$1.dict" ]; then dict=(-dict="$ROOT/fuzz/dict/$1.dict"); fi
}
