#!/bin/sh
# Installs what is needed, builds build/x86_64, build/i386, build/asan
# (x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer) and
# build/tsan (ThreadSanitizer), and runs every test in each; then runs
# every fuzz target for a while (scripts/fuzz.sh --all, in build/fuzz).
# Exits non-zero on the first failure.
#   --no-tsan          leaves out the ThreadSanitizer build
#   --fuzz-seconds N   seconds of fuzzing per target (default 60, or
#                      $ZELTTS_FUZZ_SECONDS); 0 leaves fuzzing out
#   --no-setup         does not install packages
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
TSAN=1
FUZZ_SECONDS="${ZELTTS_FUZZ_SECONDS:-60}"
while [ $# -gt 0 ]; do
    case "$1" in
        --tsan) TSAN=1 ;;
        --no-tsan) TSAN=0 ;;
        --no-setup) NO_SETUP=1 ;;
        --fuzz-seconds)
            [ $# -ge 2 ] || { echo "$0: --fuzz-seconds takes a number of seconds" >&2; exit 2; }
            FUZZ_SECONDS="$2"; shift ;;
        *) echo "usage: $0 [--no-tsan] [--fuzz-seconds N] [--no-setup]" >&2; exit 2 ;;
    esac
    shift
done
case "$FUZZ_SECONDS" in
    ''|*[!0-9]*) echo "$0: --fuzz-seconds takes a number of seconds" >&2; exit 2 ;;
esac

if [ -z "${NO_SETUP:-}" ]; then
    "$ROOT/scripts/setup.sh"
fi

build() {
    name="$1"; shift
    echo "=== build $name"
    cmake -S "$ROOT" -B "$ROOT/build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$ROOT/build/$name" -j "$JOBS"
}

run() {
    name="$1"
    echo "=== test $name"
    (cd "$ROOT/build/$name" && ctest --output-on-failure -j "$JOBS" --timeout 300)
}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

build x86_64
build i386 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake"
build asan -DZELTTS_SANITIZE=address
if [ "$TSAN" = 1 ]; then
    build tsan -DZELTTS_SANITIZE=thread
fi

run x86_64
run i386
run asan
if [ "$TSAN" = 1 ]; then
    run tsan
fi
echo "=== all tests passed"

if [ "$FUZZ_SECONDS" -gt 0 ]; then
    "$ROOT/scripts/fuzz.sh" --all "$FUZZ_SECONDS"
    echo "=== fuzzing found nothing"
fi
