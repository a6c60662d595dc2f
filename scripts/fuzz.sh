#!/bin/sh
# Runs the libFuzzer targets of fuzz/ in the fuzz build (build/fuzz, clang
# with AddressSanitizer and UndefinedBehaviorSanitizer):
#   scripts/fuzz.sh --list                      names the targets
#   scripts/fuzz.sh [OPTIONS] TARGET [SECONDS]  runs one target (default 60 s)
#   scripts/fuzz.sh [OPTIONS] --all [SECONDS]   runs every target
#   scripts/fuzz.sh --coverage [TARGET...]      coverage report (below)
# Options: --no-build (use the fuzz build as it is), --jobs N (targets run
# at the same time with --all; default half the processors).
# Each target starts from its seeds (fuzz/corpus/TARGET, the seeds the
# build generates, fuzz/regressions/TARGET) and grows its corpus in
# build/fuzz-corpus/TARGET, kept from run to run. Crashes, leaks and
# time-outs are written to build/fuzz-crashes/TARGET/, the whole output to
# build/fuzz-logs/TARGET.log. One line per target tells the executions,
# the coverage reached (cov, ft) and where any crash went; the exit status
# is non-zero when a target failed. A crash worth keeping goes into
# fuzz/regressions/TARGET/ and is replayed by the tests of every build.
# --coverage builds the targets' replay programs with clang's source-based
# coverage (build/fuzz-coverage), replays what the tests replay (the kept
# corpora, the generated seeds and the regressions) through the named
# targets or every one, and writes the per-file line, function and branch
# coverage of the library's sources: report.txt (the summary) and html/
# in build/fuzz-coverage/report/.
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/fuzz"
JOBS=""
BUILD_FIRST=1
# ccache, when there is one, for the builds this script makes.
LAUNCHERS=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHERS="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi

targets() {
    for source in "$ROOT"/fuzz/*_fuzzer.cpp; do
        name="$(basename "$source")"
        echo "${name%_fuzzer.cpp}"
    done
}

usage() {
    echo "usage: $0 --list | [--no-build] [--jobs N] (TARGET | --all) [SECONDS]" >&2
    exit 2
}

# Runs one target and prints its line; non-zero when it found something.
run_target() {
    name="$1"
    seconds="$2"
    program="$BUILD/fuzz/fuzz_$name"
    corpus="$ROOT/build/fuzz-corpus/$name"
    crashes="$ROOT/build/fuzz-crashes/$name"
    log="$ROOT/build/fuzz-logs/$name.log"
    # The targets' temporary directories, removed afterwards even when a
    # crash kept a target from removing its own.
    work="$ROOT/build/fuzz-work/$name"
    mkdir -p "$corpus" "$crashes" "$work" "$(dirname "$log")"
    dict=""
    if [ -f "$ROOT/fuzz/dict/$name.dict" ]; then
        dict="-dict=$ROOT/fuzz/dict/$name.dict"
    fi
    # libFuzzer refuses a corpus directory that does not exist.
    seeds=""
    for dir in "$ROOT/fuzz/corpus/$name" "$BUILD/fuzz/seeds/$name" "$ROOT/fuzz/regressions/$name"; do
        if [ -d "$dir" ]; then seeds="$seeds $dir"; fi
    done
    marker="$work/.start"
    touch "$marker"
    status=0
    # shellcheck disable=SC2086
    TMPDIR="$work" "$program" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
        -timeout=30 -rss_limit_mb=2560 -artifact_prefix="$crashes/" $dict "$corpus" $seeds \
        >"$log" 2>&1 || status=$?
    found="$(find "$crashes" -type f -newer "$marker" | sort | tr '\n' ' ')"
    rm -rf "$work"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    coverage="$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [0-9]+).*/\1/')"
    line="fuzz $name: ${runs:-0} runs in $seconds s, ${coverage:-no coverage}"
    if [ "$status" -eq 0 ] && [ -z "$found" ]; then
        echo "$line, clean"
        return 0
    fi
    echo "$line, FAILED (exit $status): ${found:-no artifact}; log $log"
    return 1
}

# Builds the coverage programs, replays the targets given (every one when
# none is) and writes the report.
coverage() {
    build="$ROOT/build/fuzz-coverage"
    report="$build/report"
    selected="$*"
    [ -n "$selected" ] || selected="$(targets)"
    for name in $selected; do
        targets | grep -qx "$name" || { echo "$0: no target $name (--list names them)" >&2; exit 2; }
    done
    flags="-fprofile-instr-generate -fcoverage-mapping"
    echo "=== build fuzz-coverage"
    # shellcheck disable=SC2086
    # The replay programs are built with the tests (they register the
    # replay tests); only they and what they load are built.
    cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTTS_FUZZ=OFF $LAUNCHERS \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELTTS_TESTS=ON -DZELTTS_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -Wno-mismatched-tags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
    # The coverage mapping names the sources as the compiler was given them:
    # absolute, not rewritten by ccache relative to its base directory.
    # shellcheck disable=SC2046
    env -u CCACHE_BASEDIR cmake --build "$build" -j "$(nproc)" --target $(for t in $selected; do echo "fuzz_$t"; done)
    rm -rf "$build/profiles" "$report"
    mkdir -p "$build/profiles" "$report"
    objects=""
    for name in $selected; do
        echo "=== replay $name"
        # One profile per program and library loaded (%m), merged below.
        LLVM_PROFILE_FILE="$build/profiles/$name-%m.profraw" "$build/fuzz/fuzz_$name" \
            "$ROOT/fuzz/corpus/$name" "$build/fuzz/seeds/$name" "$ROOT/fuzz/regressions/$name" \
            >"$report/$name.log" 2>&1 || { tail -n 20 "$report/$name.log"; echo "$0: replay of $name failed" >&2; exit 1; }
        tail -n 1 "$report/$name.log"
        objects="$objects -object $build/fuzz/fuzz_$name"
    done
    # The shared libraries the engine targets load.
    for library in "$build/engine/libzeltts.so" "$build/unitsynth/unitsynth.so" "$build/tests/fakes/zelfake_nlp.so"; do
        if [ -f "$library" ]; then objects="$objects -object $library"; fi
    done
    llvm-profdata merge -sparse -o "$build/profiles/merged.profdata" "$build/profiles"/*.profraw
    # The library's own sources: not the tests, the stand-ins or the targets.
    ignore="^$ROOT/(tests|fuzz|build)/|^/usr/"
    # shellcheck disable=SC2086
    llvm-cov report -instr-profile="$build/profiles/merged.profdata" -ignore-filename-regex="$ignore" \
        -show-region-summary=false $objects | sed "s|$ROOT/||" >"$report/report.txt"
    # shellcheck disable=SC2086
    llvm-cov show -format=html -output-dir="$report/html" -instr-profile="$build/profiles/merged.profdata" \
        -ignore-filename-regex="$ignore" -show-branches=count -show-line-counts-or-regions $objects
    tail -n 1 "$report/report.txt"
    echo "=== coverage: $report/report.txt, $report/html/index.html"
}

ALL=0
NAME=""
SECONDS_EACH=60
while [ $# -gt 0 ]; do
    case "$1" in
        --list) targets; exit 0 ;;
        --coverage) shift; coverage "$@"; exit 0 ;;
        --all) ALL=1 ;;
        --no-build) BUILD_FIRST=0 ;;
        --jobs) [ $# -ge 2 ] || usage; JOBS="$2"; shift ;;
        --run-one) run_target "$2" "$3"; exit $? ;;
        -*) usage ;;
        *)
            if [ "$ALL" = 0 ] && [ -z "$NAME" ]; then NAME="$1"; else SECONDS_EACH="$1"; fi ;;
    esac
    shift
done
# libFuzzer takes 0 seconds for no limit.
case "$SECONDS_EACH" in
    ''|*[!0-9]*|0) usage ;;
esac
if [ "$ALL" = 1 ]; then
    SELECTED="$(targets)"
elif [ -n "$NAME" ]; then
    targets | grep -qx "$NAME" || { echo "$0: no target $NAME (--list names them)" >&2; exit 2; }
    SELECTED="$NAME"
else
    usage
fi

if [ "$BUILD_FIRST" = 1 ]; then
    echo "=== build fuzz"
    # The configure preset "fuzz" (CMakePresets.json) builds into $BUILD.
    # shellcheck disable=SC2086
    cmake -S "$ROOT" --preset fuzz $LAUNCHERS >/dev/null
    # shellcheck disable=SC2046
    cmake --build "$BUILD" -j "$(nproc)" --target $(for t in $SELECTED; do echo "fuzz_$t"; done)
fi

# Halt on the first report; leaks are checked after every input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

if [ -z "$JOBS" ]; then
    JOBS=$(( $(nproc) / 2 ))
    [ "$JOBS" -ge 1 ] || JOBS=1
fi
echo "=== fuzz $(echo $SELECTED | wc -w) target(s), $SECONDS_EACH s each, $JOBS at a time"
# xargs exits non-zero when any target failed.
printf '%s\n' $SELECTED | xargs -P "$JOBS" -I{} "$0" --run-one {} "$SECONDS_EACH"
