#!/bin/bash
# Times this system against eSpeak NG and Flite, each a whole process run
# from its command line on the same text file: tools/zeltts_say on the
# demo voice, espeak-ng -w, and flite with its 16 kHz voice (kal16) where it
# is installed. For each text it prints the medians of wall time, CPU time
# (user + system) and peak memory (largest resident set) of the whole
# process, the seconds of audio made, and the figures per input word and
# per second of audio, with the ratio of each peer to zeltts_say.
#
# The demo's language module (letters.so) is a stand-in that reads each
# letter as a phoneme, while the peers run a real English front end: the
# cost of eSpeak NG's front end alone (espeak-ng -q -x, phonemes only, no
# audio) is printed too, and what remains after it is its back end.
#
#   bench/compare.sh [--runs N] [--build DIR] [--library PATH]
#                    [--unitsynth PATH] [--nlp PATH] [--no-peers] [TEXTFILE...]
#
# --runs N          timed runs of each (default 9), after one untimed run
# --build DIR       the build directory (default build/x86_64), built first
#                   (a Release build gives the figures to quote)
# --library PATH    the libzeltts.so to time (default: the build's)
# --unitsynth PATH  the plug-in to time, --nlp PATH the language module (the
#                   build's by default), e.g. copies kept from another build
# --no-peers        times zeltts_say alone (memory sweeps over text sizes)
# TEXTFILE          default bench/texts/harbour.txt (about 900 words)
#
# eSpeak NG and Flite are installed from Debian (apt-get install espeak-ng
# flite) when missing. Timings depend on the machine's load: the load
# average is printed with them.
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/x86_64"
RUNS=9
PEERS=1
SETUP_ARGS=()
TEXTS=()

# Prints the comment above and exits with the given status.
usage() {
    sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit "$1"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --runs) [ $# -ge 2 ] || usage 2; RUNS="$2"; shift 2 ;;
        --build) [ $# -ge 2 ] || usage 2; BUILD="$(readlink -f "$2")"; shift 2 ;;
        --library) [ $# -ge 2 ] || usage 2; SETUP_ARGS+=("--zel_library=$(readlink -f "$2")"); shift 2 ;;
        --unitsynth) [ $# -ge 2 ] || usage 2; SETUP_ARGS+=("--zel_unitsynth=$(readlink -f "$2")"); shift 2 ;;
        --nlp) [ $# -ge 2 ] || usage 2; SETUP_ARGS+=("--zel_nlp=$(readlink -f "$2")"); shift 2 ;;
        --no-peers) PEERS=0; shift ;;
        -h|--help) usage 0 ;;
        -*) usage 2 ;;
        *) TEXTS+=("$(readlink -f "$1")"); shift ;;
    esac
done
case "$RUNS" in ''|*[!0-9]*|0) usage 2 ;; esac
[ ${#TEXTS[@]} -gt 0 ] || TEXTS=("$ROOT/bench/texts/harbour.txt")
for text in "${TEXTS[@]}"; do
    [ -r "$text" ] || { echo "compare.sh: cannot read $text" >&2; exit 1; }
done

if [ "$PEERS" = 1 ] && { ! command -v espeak-ng >/dev/null 2>&1 || ! command -v flite >/dev/null 2>&1; }; then
    echo "=== installing espeak-ng and flite"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get install -y espeak-ng flite >/dev/null
fi
[ -x /usr/bin/time ] || { echo "compare.sh: GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

echo "=== build"
cmake -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j 4 --target pipeline_bench zeltts_say >/dev/null

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zeltts-compare-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# The demo voice with a copy of the library whose configuration root it
# is: zeltts_say takes the preloaded copy for the library it names.
"$BUILD/bench/pipeline_bench" --zel_setup="$WORK/voice" "${SETUP_ARGS[@]}"

FLITE_VOICE=()
if [ "$PEERS" = 1 ] && flite -lv 2>/dev/null | grep -qw kal16; then
    FLITE_VOICE=(-voice kal16)
fi

TEXT=""
# The command line of each into CMD, run from the work directory (the
# plug-in writes its reports of bad data there).
CMD=()
command_of() {
    case "$1" in
        zeltts) CMD=(env "LD_PRELOAD=$WORK/voice/libzeltts.so" "$BUILD/tools/zeltts_say" -f "$TEXT" Demo "$WORK/zeltts.wav") ;;
        espeak) CMD=(espeak-ng -w "$WORK/espeak.wav" -f "$TEXT") ;;
        espeak_front) CMD=(espeak-ng -q -x -f "$TEXT") ;;
        flite_) CMD=(flite "${FLITE_VOICE[@]}" -f "$TEXT" -o "$WORK/flite_.wav") ;;
    esac
}

# Appends "wall user system peak-KiB" of one whole-process run to a file
# (no shell in between: GNU time runs the command itself).
timed() {
    command_of "$1"
    (cd "$WORK" && /usr/bin/time -f '%e %U %S %M' -a -o "$WORK/$1.times" "${CMD[@]}") >/dev/null 2>"$WORK/$1.err" || {
        echo "compare.sh: $1 failed:" >&2
        cat "$WORK/$1.err" >&2
        exit 1
    }
}

# Seconds of audio in a RIFF/WAVE file: its data bytes over its byte rate.
wav_seconds() {
    local f="$1" size off id len rate=0 bytes=0
    [ -f "$f" ] || { echo 0; return; }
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

TOOLS=(zeltts)
[ "$PEERS" = 1 ] && TOOLS+=(espeak espeak_front flite_)

for TEXT in "${TEXTS[@]}"; do
    WORDS=$(wc -w <"$TEXT")
    for tool in "${TOOLS[@]}"; do
        rm -f "$WORK/$tool.times"
    done
    echo "=== $RUNS alternating runs of $WORDS words ($(basename "$TEXT")); load: $(cut -d' ' -f1-3 /proc/loadavg)"
    for tool in "${TOOLS[@]}"; do
        timed "$tool"
        rm -f "$WORK/$tool.times"
    done
    for _ in $(seq "$RUNS"); do
        for tool in "${TOOLS[@]}"; do
            timed "$tool"
        done
    done
    echo "    load after: $(cut -d' ' -f1-3 /proc/loadavg)"

    {
        for tool in "${TOOLS[@]}"; do
            f="$WORK/$tool.times"
            audio=$(wav_seconds "$WORK/$tool.wav")
            echo "$tool $(cut -d' ' -f1 "$f" | median) $(awk '{ print $2 + $3 }' "$f" | median) $(cut -d' ' -f4 "$f" | median) $audio"
        done
    } | awk -v words="$WORDS" -v flite="${FLITE_VOICE[*]:-(default voice)}" '
        BEGIN {
            name["zeltts"] = "zeltts_say (Demo)"
            name["espeak"] = "espeak-ng -w"
            name["espeak_front"] = "espeak-ng -q -x"
            name["flite_"] = "flite " flite
        }
        {
            tool[NR] = $1; wall[NR] = $2; cpu[NR] = $3; peak[NR] = $4 / 1024; audio[NR] = $5
            if ($1 == "espeak") espeak = NR
            if ($1 == "espeak_front") front = NR
        }
        END {
            printf "%-24s %8s %8s %8s %8s %12s %12s %12s %12s\n", "whole process", "wall s", "cpu s", "peak MB", "audio s",
                   "wall/word ms", "cpu/word ms", "cpu/audio", "cpu x zeltts"
            for (i = 1; i <= NR; i++) {
                per_audio = audio[i] > 0 ? sprintf("%12.5f", cpu[i] / audio[i]) : sprintf("%12s", "-")
                times = cpu[1] > 0 ? cpu[i] / cpu[1] : 0
                printf "%-24s %8.3f %8.3f %8.2f %8.1f %12.4f %12.4f %s %12.2f\n", name[tool[i]], wall[i], cpu[i], peak[i], audio[i],
                       1000 * wall[i] / words, 1000 * cpu[i] / words, per_audio, times
            }
            if (espeak && front) {
                back = cpu[espeak] - cpu[front]
                back_audio = audio[espeak] > 0 ? back / audio[espeak] : 0
                times = cpu[1] > 0 ? back / cpu[1] : 0
                if (back > 0)
                    printf "eSpeak NG without its front end: cpu %.3f s, %.4f ms per word, %.5f per second of audio (%.2f x zeltts_say)\n",
                           back, 1000 * back / words, back_audio, times
                else
                    printf "eSpeak NG without its front end: within the timing noise (its front end alone took %.3f s of %.3f)\n",
                           cpu[front], cpu[espeak]
            }
            if (audio[1] > 0)
                printf "zeltts_say per second of audio: wall %.5f s, cpu %.5f s; audio per word %.3f s\n", wall[1] / audio[1],
                       cpu[1] / audio[1], audio[1] / words
        }'
done
