#!/usr/bin/env bash
# Checks the layout of the code, then builds and runs every test: a Release build (which also
# builds the benchmarks), then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the threaded tests under ThreadSanitizer.
#
# HT_PRUNE=1 (CI sets it) is for a fresh machine with little disk: ccache is off (an empty cache
# gives no hits, only a second copy of every object) and each suite's build folder is removed once
# its tests have passed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
jobs="${HT_JOBS:-$(nproc)}"
prune="${HT_PRUNE:-0}"
if [ "$prune" = 1 ]; then export CCACHE_DISABLE=1; fi

# Every C++ file of the sources, tests, benchmarks and tools laid out as the repository's
# .clang-format says, before anything is built; clang-format names each place that differs.
echo "== format check"
if ! find "$root/Source" "$root/tests" "$root/bench" "$root/tools" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z \
    | xargs -0 clang-format --dry-run -Werror; then
    echo "== format check failed: run clang-format -i on the files named above"
    exit 1
fi

free_space() {
    df -h --output=avail "$root" | tail -1 | tr -d ' '
}

finish_suite() {
    local dir="$1"
    echo "== $dir: passed; $(du -sh "$root/build/$dir" | cut -f1) in build/$dir, $(free_space) free"
    if [ "$prune" = 1 ]; then rm -rf "${root:?}/build/$dir"; fi
}

run_suite() {
    local dir="$1"; shift
    cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@"
    cmake --build "$root/build/$dir" -j "$jobs"
    (cd "$root/build/$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== $(free_space) free before the builds"
run_suite release -DCMAKE_BUILD_TYPE=Release
# Only the tests labelled `tsan` (the threaded ones) are built and run under ThreadSanitizer; their
# CTest names are their target names.
tsan_tests="$(cd "$root/build/release" && ctest -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *//p')"
finish_suite release

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHT_SANITIZE=ON -DHT_BUILD_BENCHMARKS=OFF
finish_suite asan

if [ -n "$tsan_tests" ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHT_TSAN=ON -DHT_BUILD_BENCHMARKS=OFF
    # shellcheck disable=SC2086
    cmake --build "$root/build/tsan" -j "$jobs" --target $tsan_tests
    (cd "$root/build/tsan" && ctest --output-on-failure -L tsan)
    finish_suite tsan
fi
