#!/bin/sh
# Installs what is needed, builds build/x86_64, build/i386 and build/asan
# (x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# every test in each. --tsan adds build/tsan (ThreadSanitizer).
# Exits non-zero on the first failure.
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
TSAN=0
for arg in "$@"; do
    case "$arg" in
        --tsan) TSAN=1 ;;
        --no-setup) NO_SETUP=1 ;;
        *) echo "usage: $0 [--tsan] [--no-setup]" >&2; exit 2 ;;
    esac
done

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
