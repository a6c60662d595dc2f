#!/bin/bash
# Times this system against eSpeak NG and Flite, each a whole process run
# from its command line on the same text file: tools/zeltts_say on the
# demo voice, espeak-ng -w, and flite with its 16 kHz voice (kal16) where it
# is installed. For each text it prints the medians of wall time, CPU time
# (user + system) and peak memory (largest resident set) of the whole
# process, the seconds of audio made, and the figures per input word and
# per second of audio, with the ratio of each peer's CPU time to
# zeltts_say's: the median and the range of the ratios of the runs made
# one after the other. The times are the kernel's, in microseconds
# (getrusage of the child, bench/rusage_run.c): zeltts_say takes a few
# hundredths of a second, the steps GNU time counts in.
#
# The demo's language module (letters.so) is a stand-in that reads each
# letter as a phoneme, while the peers run a real English front end: the
# cost of eSpeak NG's front end alone (espeak-ng -q -x, phonemes only, no
# audio) is printed too, and what remains after it is its back end, taken
# run by run (the whole program less its front end of the same round) and
# printed with its range.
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
    sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//' >&2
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

echo "=== build"
cmake -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j 4 --target pipeline_bench zeltts_say rusage_run >/dev/null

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

# Appends "wall user system" in microseconds and the peak in KiB of one
# whole-process run to a file (no shell in between: the timer runs the
# command itself).
timed() {
    command_of "$1"
    (cd "$WORK" && "$BUILD/bench/rusage_run" -o "$WORK/$1.times" "${CMD[@]}") >/dev/null 2>"$WORK/$1.err" || {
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

    # One line a run: the tool, its round, wall, user and system time in
    # microseconds, peak KiB, and the tool's seconds of audio.
    for tool in "${TOOLS[@]}"; do
        audio=$(wav_seconds "$WORK/$tool.wav")
        awk -v tool="$tool" -v audio="$audio" '{ print tool, NR, $1, $2, $3, $4, audio }' "$WORK/$tool.times"
    done | awk -v words="$WORDS" -v flite="${FLITE_VOICE[*]:-(default voice)}" '
        # The median and the range of the n values v[1..n], sorted in place.
        function sorted(v, n,    i, j, t) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        }
        function median(v, n) { sorted(v, n); return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        function spread(v, n, format) {
            sorted(v, n)
            return sprintf(format " (" format " to " format ")", median(v, n), v[1], v[n])
        }
        # The median of a column of one tool.
        function column(t, what,    v, r) {
            for (r = 1; r <= rounds; r++) v[r] = value[t, r, what]
            return median(v, rounds)
        }
        BEGIN {
            name["zeltts"] = "zeltts_say (Demo)"
            name["espeak"] = "espeak-ng -w"
            name["espeak_front"] = "espeak-ng -q -x"
            name["flite_"] = "flite " flite
        }
        {
            if (!($1 in seen)) { seen[$1] = 1; order[++tools] = $1 }
            value[$1, $2, "wall"] = $3 / 1e6
            value[$1, $2, "cpu"] = ($4 + $5) / 1e6
            value[$1, $2, "peak"] = $6 / 1024
            audio[$1] = $7
            if ($2 > rounds) rounds = $2
        }
        END {
            printf "%-24s %8s %8s %8s %8s %12s %12s %12s  %s\n", "whole process", "wall s", "cpu s", "peak MB", "audio s",
                   "wall/word ms", "cpu/word ms", "cpu/audio", "cpu x zeltts (range)"
            base = column("zeltts", "cpu")
            for (i = 1; i <= tools; i++) {
                t = order[i]
                wall = column(t, "wall"); cpu = column(t, "cpu")
                per_audio = audio[t] > 0 ? sprintf("%12.5f", cpu / audio[t]) : sprintf("%12s", "-")
                for (r = 1; r <= rounds; r++) ratio[r] = value[t, r, "cpu"] / value["zeltts", r, "cpu"]
                printf "%-24s %8.4f %8.4f %8.2f %8.1f %12.4f %12.4f %s  %s\n", name[t], wall, cpu, column(t, "peak"),
                       audio[t], 1000 * wall / words, 1000 * cpu / words, per_audio, spread(ratio, rounds, "%.2f")
            }
            if (("espeak" in seen) && ("espeak_front" in seen)) {
                # Each round: the whole program less its front end, and that over zeltts_say of the same round.
                for (r = 1; r <= rounds; r++) {
                    back[r] = value["espeak", r, "cpu"] - value["espeak_front", r, "cpu"]
                    ratio[r] = back[r] / value["zeltts", r, "cpu"]
                }
                middle = median(back, rounds)
                if (back[1] > 0) {
                    printf "eSpeak NG without its front end: cpu %s s, %.4f ms per word, %.5f per second of audio, %s x zeltts_say\n",
                           spread(back, rounds, "%.4f"), 1000 * middle / words, (audio["espeak"] > 0 ? middle / audio["espeak"] : 0),
                           spread(ratio, rounds, "%.2f")
                } else {
                    # Some round found the front end alone dearer than the whole program.
                    printf "eSpeak NG without its front end: within the timing noise, cpu %s s, %s x zeltts_say (its front end alone took %.4f s of %.4f)\n",
                           spread(back, rounds, "%.4f"), spread(ratio, rounds, "%.2f"), column("espeak_front", "cpu"), column("espeak", "cpu")
                }
            }
            if (audio["zeltts"] > 0)
                printf "zeltts_say per second of audio: wall %.5f s, cpu %.5f s; audio per word %.3f s\n",
                       column("zeltts", "wall") / audio["zeltts"], base / audio["zeltts"], audio["zeltts"] / words
        }'
done
