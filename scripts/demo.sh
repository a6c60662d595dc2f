#!/bin/sh
# Speaks a text into a WAV file with a demo voice:
#   scripts/demo.sh [--no-setup] [--no-build] [--build DIR] [TEXT] [OUT.wav]
# Installs what is needed, builds build/x86_64 (or DIR), generates the demo
# voice and its configuration into its demo directory, and runs
# tools/zeltts_say. A relative OUT.wav is taken from the caller's working
# directory; without one the demo writes demo/hello.wav in the build.
#
# The demo voice and its configuration are made by the build's
# tools/zeltts_demo_voice (installed too): the unit-selection plug-in with a
# voice generated from synthetic signals, one phoneme per letter and digit,
# and the example language module examples/letters (letters.so), which
# reads each letter or digit as the phoneme of that name: real language
# modules lie outside this system. libzeltts.ini, copied beside the built
# libzeltts.so, makes the demo's configuration the library's.
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/x86_64"
SETUP=1
COMPILE=1
while [ $# -gt 0 ]; do
    case "$1" in
        --no-setup) SETUP=0 ;;
        --no-build) COMPILE=0 ;;
        --build) [ $# -gt 1 ] || { echo "usage: $0 [--no-setup] [--no-build] [--build DIR] [TEXT] [OUT.wav]" >&2; exit 2; }
                 BUILD="$(mkdir -p "$2" && cd "$2" && pwd)"; shift ;;
        *) break ;;
    esac
    shift
done
DEMO="$BUILD/demo"
TEXT="${1:-Hello from ZelTTS. This is the demo voice, counting 1 2 3.}"
OUT="${2:-$DEMO/hello.wav}"
# zeltts_say runs in the demo directory (below): a relative path is the
# caller's.
case "$OUT" in
    /*) ;;
    *) OUT="$(pwd)/$OUT" ;;
esac

if [ "$SETUP" = 1 ]; then
    "$ROOT/scripts/setup.sh"
fi
if [ "$COMPILE" = 1 ]; then
    echo "=== build"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j 3 --target zeltts unitsynth letters make_test_voice zelini_encode zeltts_say
fi

echo "=== demo voice"
"$BUILD/tools/zeltts_demo_voice" "$DEMO"
# The ini named after the versioned library file, which earlier demos
# wrote, would be read before libzeltts.ini.
cp "$DEMO/libzeltts.ini" "$BUILD/engine/libzeltts.ini"
VERSIONED="$(readlink -f "$BUILD/engine/libzeltts.so")"
rm -f "${VERSIONED%.*}.ini"

echo "=== voices"
"$BUILD/tools/zeltts_say" --list
echo "=== speak"
# The plug-in appends its reports of bad data in the working directory.
(cd "$DEMO" && "$BUILD/tools/zeltts_say" Demo "$TEXT" "$OUT")
