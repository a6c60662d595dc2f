#!/bin/bash
# Speaks the same text into a WAV file with this system (tools/zeltts_say on
# the demo voice) and with eSpeak NG (espeak-ng -w, a timing peer run from
# its command line), in alternating runs, and prints the medians of wall
# and CPU time (user + system), the seconds of audio each made, and the
# ratios of the two per second of audio.
#
#   bench/compare.sh [--runs N] [--library PATH] [--build DIR] [TEXTFILE]
#
# --runs N        timed runs of each (default 9), after one untimed run
# --library PATH  the libzeltts.so to time (default: the build's), e.g. a
#                 copy kept from an earlier build
# --build DIR     the build directory (default build/x86_64), built first
# TEXTFILE        default bench/texts/harbour.txt (about 900 words)
#
# eSpeak NG is installed from Debian (apt-get install espeak-ng) when it is
# missing. Timings depend on the machine's load: the load average is
# printed with them.
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/x86_64"
RUNS=9
LIBRARY=""
TEXT="$ROOT/bench/texts/harbour.txt"

# Prints the comment above and exits with the given status.
usage() {
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "$1"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --runs) [ $# -ge 2 ] || usage 2; RUNS="$2"; shift 2 ;;
        --library) [ $# -ge 2 ] || usage 2; LIBRARY="$(readlink -f "$2")"; shift 2 ;;
        --build) [ $# -ge 2 ] || usage 2; BUILD="$(readlink -f "$2")"; shift 2 ;;
        -h|--help) usage 0 ;;
        -*) usage 2 ;;
        *) TEXT="$(readlink -f "$1")"; shift ;;
    esac
done
case "$RUNS" in ''|*[!0-9]*|0) usage 2 ;; esac
[ -r "$TEXT" ] || { echo "compare.sh: cannot read $TEXT" >&2; exit 1; }

if ! command -v espeak-ng >/dev/null 2>&1; then
    echo "=== installing espeak-ng"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get install -y espeak-ng >/dev/null
fi

echo "=== build"
cmake -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j 4 --target pipeline_bench zeltts_say >/dev/null

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zeltts-compare-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# The demo voice with a copy of the library whose configuration root it
# is: zeltts_say takes the preloaded copy for the library it names.
"$BUILD/bench/pipeline_bench" --zel_setup="$WORK/voice" ${LIBRARY:+--zel_library="$LIBRARY"}

zel() {
    (cd "$WORK" && LD_PRELOAD="$WORK/voice/libzeltts.so" "$BUILD/tools/zeltts_say" -f "$TEXT" Demo "$WORK/zel.wav")
}
esp() {
    espeak-ng -w "$WORK/esp.wav" -f "$TEXT"
}

# Appends "wall user system" of one run of a command to a file.
timed() {
    local TIMEFORMAT='%R %U %S'
    { time "$1" >/dev/null 2>"$WORK/$1.err"; } 2>>"$WORK/$1.times" || {
        echo "compare.sh: $1 failed:" >&2
        cat "$WORK/$1.err" >&2
        exit 1
    }
}

# Seconds of audio in a RIFF/WAVE file: its data bytes over its byte rate.
wav_seconds() {
    local f="$1" size off id len rate=0 bytes=0
    size=$(stat -c %s "$f")
    off=12
    while [ $((off + 8)) -le "$size" ]; do
        id=$(od -An -c -j "$off" -N 4 "$f" | tr -d ' ')
        len=$(od -An -tu4 -j $((off + 4)) -N 4 "$f" | tr -d ' ')
        if [ "$id" = fmt ]; then
            rate=$(od -An -tu4 -j $((off + 16)) -N 4 "$f" | tr -d ' ')
        elif [ "$id" = data ]; then
            bytes=$((size - off - 8))
            [ "$len" -lt "$bytes" ] && bytes=$len
            break
        fi
        off=$((off + 8 + len + len % 2))
    done
    awk -v b="$bytes" -v r="$rate" 'BEGIN { printf "%.3f", r ? b / r : 0 }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "=== $RUNS alternating runs of $(wc -w <"$TEXT") words ($(basename "$TEXT")); load: $(cut -d' ' -f1-3 /proc/loadavg)"
zel >/dev/null
esp
for _ in $(seq "$RUNS"); do
    timed zel
    timed esp
done
echo "    load after: $(cut -d' ' -f1-3 /proc/loadavg)"

for who in zel esp; do
    eval "${who}_wall=\$(cut -d' ' -f1 '$WORK/$who.times' | median)"
    eval "${who}_cpu=\$(awk '{ print \$2 + \$3 }' '$WORK/$who.times' | median)"
    eval "${who}_audio=\$(wav_seconds '$WORK/$who.wav')"
done

awk -v zw="$zel_wall" -v zc="$zel_cpu" -v za="$zel_audio" \
    -v ew="$esp_wall" -v ec="$esp_cpu" -v ea="$esp_audio" 'BEGIN {
    printf "%-22s %10s %10s %10s %14s %14s\n", "", "wall s", "cpu s", "audio s", "wall/audio s", "cpu/audio s"
    printf "%-22s %10.3f %10.3f %10.1f %14.6f %14.6f\n", "zeltts_say (Demo)", zw, zc, za, zw / za, zc / za
    printf "%-22s %10.3f %10.3f %10.1f %14.6f %14.6f\n", "espeak-ng -w", ew, ec, ea, ew / ea, ec / ea
    printf "ratio per second of audio, zeltts/espeak-ng: wall %.3f, cpu %.3f\n", (zw / za) / (ew / ea), (zc / za) / (ec / ea)
    printf "ratio of whole runs, zeltts/espeak-ng:       wall %.3f, cpu %.3f\n", zw / ew, zc / ec
}'
