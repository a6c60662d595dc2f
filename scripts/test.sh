#!/bin/sh
# Installs what is needed, builds build/x86_64, build/i386, build/asan
# (x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer),
# build/tsan (ThreadSanitizer) and build/fuzz (clang, libFuzzer), the
# configure presets of CMakePresets.json of those names, with warnings as
# errors, and runs every test in each; builds everything once more with
# clang, its thread-safety analysis and warnings as errors (build/tsa);
# then runs every fuzz target for a while (scripts/fuzz.sh --all, in
# build/fuzz). Exits non-zero on the first failure.
#   --jobs N           parallel compile and test jobs (default
#                      $CMAKE_BUILD_PARALLEL_LEVEL, else the number of
#                      processors)
#   --no-tsan          leaves out the ThreadSanitizer build
#   --fuzz-seconds N   seconds of fuzzing per target (default 60, or
#                      $ZELTTS_FUZZ_SECONDS); 0 leaves fuzzing out
#   --no-setup         does not install packages
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
TSAN=1
FUZZ_SECONDS="${ZELTTS_FUZZ_SECONDS:-60}"
usage() {
    echo "usage: $0 [--jobs N] [--no-tsan] [--fuzz-seconds N] [--no-setup]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
        --tsan) TSAN=1 ;;
        --no-tsan) TSAN=0 ;;
        --no-setup) NO_SETUP=1 ;;
        --jobs)
            [ $# -ge 2 ] || usage
            JOBS="$2"; shift ;;
        --fuzz-seconds)
            [ $# -ge 2 ] || { echo "$0: --fuzz-seconds takes a number of seconds" >&2; exit 2; }
            FUZZ_SECONDS="$2"; shift ;;
        *) usage ;;
    esac
    shift
done
case "$FUZZ_SECONDS" in
    ''|*[!0-9]*) echo "$0: --fuzz-seconds takes a number of seconds" >&2; exit 2 ;;
esac
case "$JOBS" in
    ''|0|*[!0-9]*) echo "$0: --jobs takes a number of jobs" >&2; exit 2 ;;
esac

if [ -z "${NO_SETUP:-}" ]; then
    "$ROOT/scripts/setup.sh"
fi

# The presets are read from the source directory.
cd "$ROOT"

# The presets turn warnings into errors.
build() {
    echo "=== build $1"
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$JOBS"
}

# The test presets set the sanitizers' options and the time-out; fuzzing
# runs with the same options.
run() {
    echo "=== test $1"
    ctest --preset "$1" -j "$JOBS"
}
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

build x86_64
build i386
build asan
if [ "$TSAN" = 1 ]; then
    build tsan
fi
# The fuzz targets and everything else the preset builds (the tools link
# the library's sanitizer runtimes too).
build fuzz

run x86_64
run i386
run asan
if [ "$TSAN" = 1 ]; then
    run tsan
fi
echo "=== all tests passed"

# Threads: the whole project built by clang with its thread-safety
# analysis and every warning an error (what gcc does not see, clang
# may), then the stress driver for a minute on the null and on the paced
# sound card in the plain, ASan and TSan builds (scripts/stress.sh).
echo "=== build tsa (clang: thread-safety analysis, warnings as errors)"
cmake -S "$ROOT" -B "$ROOT/build/tsa" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=-Wthread-safety -Werror=thread-safety -Wno-mismatched-tags" \
    -DZELTTS_WERROR=ON -DZELTTS_BENCHMARKS=OFF >/dev/null
cmake --build "$ROOT/build/tsa" -j "$JOBS"
for name in x86_64 asan tsan; do
    if [ "$name" = tsan ] && [ "$TSAN" != 1 ]; then
        continue
    fi
    for device in null paced; do
        echo "=== stress $name, $device sound card"
        "$ROOT/scripts/stress.sh" --build "$ROOT/build/$name" --device "$device" "${ZELTTS_STRESS_SECONDS:-60}"
    done
done
echo "=== the threads held"

if [ "$FUZZ_SECONDS" -gt 0 ]; then
    "$ROOT/scripts/fuzz.sh" --all "$FUZZ_SECONDS"
    echo "=== fuzzing found nothing"
fi
