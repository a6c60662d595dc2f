#!/bin/sh
# Runs the seeded stress driver of the library's threads (tests/stress:
# random calls of the whole interface from many threads on many instances,
# callbacks included, checking that every request ends, that no call
# hangs and that every file written is whole) for SECONDS (default 60)
# with SEED (default: a new one, printed first). It runs in build/x86_64,
# or in the build that --build names (build/asan, build/tsan: a sanitizer
# report fails the run), building the driver there first. The sound card
# is ALSA's null device, or with --device paced one that plays in real
# time (tests/support/sound_devices.h). A failure prints the seed: run it
# again with that seed, and keep it (tests/stress/CMakeLists.txt).
#   scripts/stress.sh [--build DIR] [--device null|paced] [--instances N] [--threads T] [SECONDS] [SEED]
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/x86_64"
EXTRA=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) BUILD="$2"; shift ;;
        --instances|--threads|--device) EXTRA="$EXTRA $1 $2"; shift ;;
        -*) echo "usage: $0 [--build DIR] [--device null|paced] [--instances N] [--threads T] [SECONDS] [SEED]" >&2
            exit 2 ;;
        *) break ;;
    esac
    shift
done
SECONDS_TO_RUN="${1:-60}"
SEED="${2:-}"

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    echo "$0: $BUILD is not configured (scripts/test.sh makes the builds)" >&2
    exit 2
fi
cmake --build "$BUILD" -j "$(nproc)" --target zeltts_stress >/dev/null

: "${ASAN_OPTIONS:=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1}"
: "${UBSAN_OPTIONS:=halt_on_error=1:print_stacktrace=1}"
: "${TSAN_OPTIONS:=halt_on_error=1:second_deadlock_stack=1}"
# PortAudio looks for a JACK server too: it must not try to start one.
JACK_NO_START_SERVER=1
export ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS JACK_NO_START_SERVER

# shellcheck disable=SC2086
exec "$BUILD/tests/stress/zeltts_stress" --seconds "$SECONDS_TO_RUN" ${SEED:+--seed "$SEED"} $EXTRA
