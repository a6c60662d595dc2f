#!/bin/sh
# Runs the libFuzzer targets of fuzz/ in the fuzz build (build/fuzz, clang
# with AddressSanitizer and UndefinedBehaviorSanitizer):
#   scripts/fuzz.sh --list                      names the targets
#   scripts/fuzz.sh [OPTIONS] TARGET [SECONDS]  runs one target (default 60 s)
#   scripts/fuzz.sh [OPTIONS] --all [SECONDS]   runs every target
#   scripts/fuzz.sh --merge [TARGET...]         keeps a grown corpus (below)
#   scripts/fuzz.sh --coverage [TARGET...]      coverage report (below)
# Options: --no-build (use the fuzz build as it is), --jobs N (targets run
# at the same time with --all; default half the processors). The builds
# run CMAKE_BUILD_PARALLEL_LEVEL jobs (default one a processor).
# Each target starts from its seeds (fuzz/corpus/TARGET, the seeds the
# build generates, fuzz/regressions/TARGET) and grows its corpus in
# build/fuzz-corpus/TARGET, kept from run to run. Crashes, leaks and
# time-outs are written to build/fuzz-crashes/TARGET/, the whole output to
# build/fuzz-logs/TARGET.log. One line per target tells the executions,
# the coverage reached (cov, ft) and where any crash went; the exit status
# is non-zero when a target failed. A crash worth keeping goes into
# fuzz/regressions/TARGET/ and is replayed by the tests of every build.
# The targets work in a directory of their own on a memory file system
# (/dev/shm when it is there): the files they write and flush for every
# input then cost no disk.
# --merge adds to fuzz/corpus/TARGET (kept in git) the inputs of the grown
# corpus that reach coverage the kept ones do not, leaving out files over
# MERGE_MAX_BYTES (default 4096); run it after a long campaign and commit
# what it added.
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
BUILD_JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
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
    echo "       $0 [--no-build] --merge [TARGET...] | --coverage [TARGET...]" >&2
    exit 2
}

# A new, empty working directory for a target; on a memory file system
# when there is one.
work_dir() {
    base="$ROOT/build/fuzz-work"
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
    mkdir -p "$base"
    mktemp -d "$base/zeltts-fuzz-$1.XXXXXX"
}

# Runs one target and prints its line; non-zero when it found something.
run_target() {
    name="$1"
    seconds="$2"
    program="$BUILD/fuzz/fuzz_$name"
    corpus="$ROOT/build/fuzz-corpus/$name"
    crashes="$ROOT/build/fuzz-crashes/$name"
    log="$ROOT/build/fuzz-logs/$name.log"
    # The target's temporary directories, removed afterwards even when a
    # crash kept the target from removing its own.
    work="$(work_dir "$name")"
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
    dict=""
    if [ -f "$ROOT/fuzz/dict/$name.dict" ]; then
        dict="-dict=$ROOT/fuzz/dict/$name.dict"
    fi
    # libFuzzer refuses a corpus directory that does not exist.
    seeds=""
    for dir in "$ROOT/fuzz/corpus/$name" "$BUILD/fuzz/seeds/$name" "$ROOT/fuzz/regressions/$name"; do
        if [ -d "$dir" ]; then seeds="$seeds $dir"; fi
    done
    # library_calls runs the library's own engine and event threads, which
    # may still hold an input's last messages when libFuzzer checks that
    # input for leaks: that check reported such messages (freed a moment
    # later) as leaks. The target's leaks are found by the check at exit
    # instead, when those threads are idle (ASAN_OPTIONS detect_leaks=1).
    leaks=""
    if [ "$name" = library_calls ]; then leaks="-detect_leaks=0"; fi
    marker="$work/.start"
    touch "$marker"
    status=0
    # shellcheck disable=SC2086
    TMPDIR="$work" "$program" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
        -timeout=30 -rss_limit_mb=2560 -artifact_prefix="$crashes/" $leaks $dict "$corpus" $seeds \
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

# Exits unless every name given is a target.
check_targets() {
    for name in "$@"; do
        targets | grep -qx "$name" || { echo "$0: no target $name (--list names them)" >&2; exit 2; }
    done
}

# Builds the fuzz programs of the targets given.
build_fuzz() {
    echo "=== build fuzz"
    # The configure preset "fuzz" (CMakePresets.json) builds into $BUILD.
    # shellcheck disable=SC2086
    cmake -S "$ROOT" --preset fuzz $LAUNCHERS >/dev/null
    # shellcheck disable=SC2046
    cmake --build "$BUILD" -j "$BUILD_JOBS" --target $(for t in "$@"; do echo "fuzz_$t"; done)
}

# Builds the coverage programs, replays the targets given and writes the
# report.
coverage() {
    build="$ROOT/build/fuzz-coverage"
    report="$build/report"
    flags="-fprofile-instr-generate -fcoverage-mapping"
    echo "=== build fuzz-coverage"
    # The replay programs are built with the tests (they register the
    # replay tests); only they and what they load are built.
    # shellcheck disable=SC2086
    cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELTTS_FUZZ=OFF $LAUNCHERS \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELTTS_TESTS=ON -DZELTTS_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -Wno-mismatched-tags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
    # The coverage mapping names the sources as the compiler was given them:
    # absolute, not rewritten by ccache relative to its base directory.
    # shellcheck disable=SC2046
    env -u CCACHE_BASEDIR cmake --build "$build" -j "$BUILD_JOBS" --target $(for t in "$@"; do echo "fuzz_$t"; done)
    rm -rf "$build/profiles" "$report"
    mkdir -p "$build/profiles" "$report"
    objects=""
    for name in "$@"; do
        echo "=== replay $name"
        # One profile per program and library loaded (%m), merged below.
        LLVM_PROFILE_FILE="$build/profiles/$name-%m.profraw" "$build/fuzz/fuzz_$name" \
            "$ROOT/fuzz/corpus/$name" "$build/fuzz/seeds/$name" "$ROOT/fuzz/regressions/$name" \
            >"$report/$name.log" 2>&1 || { tail -n 20 "$report/$name.log"; echo "$0: replay of $name failed" >&2; exit 1; }
        tail -n 1 "$report/$name.log"
        objects="$objects -object $build/fuzz/fuzz_$name"
    done
    # The shared libraries the engine targets load.
    for library in "$build/engine/libzeltts.so" "$build/unitsynth/unitsynth.so" "$build/tests/fakes/zelfake_nlp.so" \
        "$build/tests/fakes/zelfake_synth.so"; do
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

# Minimises the kept corpus and the grown one of each target given into
# the kept one: the seeds written by hand (named) stay, and the fewest
# inputs (named by their hash) that reach every edge the others reach
# are added to them.
merge() {
    limit="${MERGE_MAX_BYTES:-4096}"
    for name in "$@"; do
        grown="$ROOT/build/fuzz-corpus/$name"
        kept="$ROOT/fuzz/corpus/$name"
        work="$(work_dir "$name")"
        mkdir -p "$kept" "$work/merged" "$work/candidates"
        hashed='^[0-9a-f]{40}$'
        for file in "$kept"/*; do
            [ -f "$file" ] || continue
            if basename "$file" | grep -Eq "$hashed"; then
                cp "$file" "$work/candidates/"
            else
                cp "$file" "$work/merged/"
            fi
        done
        if [ -d "$grown" ]; then
            find "$grown" -maxdepth 1 -type f -size -"$((limit + 1))"c -exec cp {} "$work/candidates/" \;
        fi
        before="$(find "$kept" -type f | wc -l)"
        # Edges only (no hit counts): a corpus to start from, not to keep
        # every path the fuzzer once took.
        status=0
        TMPDIR="$work" "$BUILD/fuzz/fuzz_$name" -merge=1 -use_counters=0 -close_fd_mask=3 -timeout=30 \
            -rss_limit_mb=2560 "$work/merged" "$work/candidates" >"$work/merge.log" 2>&1 || status=$?
        if [ "$status" -ne 0 ]; then
            tail -n 20 "$work/merge.log"
            rm -rf "$work"
            echo "$0: merge of $name failed" >&2
            exit 1
        fi
        find "$kept" -maxdepth 1 -type f -regextype posix-extended -regex ".*/[0-9a-f]{40}" -delete
        find "$work/merged" -maxdepth 1 -type f -regextype posix-extended -regex ".*/[0-9a-f]{40}" \
            -exec cp {} "$kept/" \;
        rm -rf "$work"
        after="$(find "$kept" -type f | wc -l)"
        bytes="$(cat "$kept"/* | wc -c)"
        echo "merge $name: $before kept inputs became $after ($bytes bytes)"
    done
}

MODE=run
ALL=0
NAME=""
SECONDS_EACH=60
while [ $# -gt 0 ]; do
    case "$1" in
        --list) targets; exit 0 ;;
        --coverage) MODE=coverage; shift; break ;;
        --merge) MODE=merge; shift; break ;;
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

# Halt on the first report; leaks are checked after every input.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

if [ "$MODE" != run ]; then
    # The targets named after the option, or every one.
    check_targets "$@"
    SELECTED="$*"
    [ -n "$SELECTED" ] || SELECTED="$(targets)"
    # shellcheck disable=SC2086
    if [ "$MODE" = coverage ]; then
        coverage $SELECTED
    else
        [ "$BUILD_FIRST" = 0 ] || build_fuzz $SELECTED
        merge $SELECTED
    fi
    exit 0
fi

# libFuzzer takes 0 seconds for no limit.
case "$SECONDS_EACH" in
    ''|*[!0-9]*|0) usage ;;
esac
if [ "$ALL" = 1 ]; then
    SELECTED="$(targets)"
elif [ -n "$NAME" ]; then
    check_targets "$NAME"
    SELECTED="$NAME"
else
    usage
fi
# shellcheck disable=SC2086
[ "$BUILD_FIRST" = 0 ] || build_fuzz $SELECTED

if [ -z "$JOBS" ]; then
    JOBS=$(( $(nproc) / 2 ))
    [ "$JOBS" -ge 1 ] || JOBS=1
fi
echo "=== fuzz $(echo "$SELECTED" | wc -w) target(s), $SECONDS_EACH s each, $JOBS at a time"
# xargs exits non-zero when any target failed.
# shellcheck disable=SC2086
printf '%s\n' $SELECTED | xargs -P "$JOBS" -I{} "$0" --run-one {} "$SECONDS_EACH"
