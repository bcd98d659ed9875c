#!/usr/bin/env bash
# Runs the whole native and sanitized suites (all but the package test) again and again while
# stress-ng keeps every processor busy, and stops at the first failure: a test that fails only
# when the machine is loaded shows here. Prints each run's times and, at the end, the counts.
#   RUNS   how many runs (10)
#   JOBS   tests at a time (the processors' count)
#   CPUS   the processors to keep everything on, as taskset takes them (for example 0,1);
#          unset: all of them
#   BUILD, ASAN   the two build trees (build, build-asan); both are built first
# stress-ng runs one worker per processor that the suites may use, and is ended on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}
build=${BUILD:-build}
asan=${ASAN:-build-asan}
pin=()
if [ -n "${CPUS:-}" ]; then
    pin=(taskset -c "$CPUS")
fi
processors=$("${pin[@]}" nproc)
jobs=${JOBS:-$processors}

echo "stress: building $build and $asan"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORIVN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DQUORIVN_SANITIZE=ON >/dev/null
cmake --build "$asan" -j "$jobs" >/dev/null

logs=$(mktemp -d)
stress=
stop_stress() {
    if [ -n "$stress" ]; then
        kill -TERM "$stress" 2>/dev/null || true
        wait "$stress" 2>/dev/null || true
        stress=
    fi
}
trap 'stop_stress' EXIT
trap 'stop_stress; exit 130' INT
trap 'stop_stress; exit 143' TERM
# The time limit only keeps stress-ng from outliving this script if it is killed outright.
"${pin[@]}" stress-ng --cpu "$processors" --timeout 6h --quiet &
stress=$!
echo "stress: stress-ng (pid $stress) loads $processors processors; $runs runs, $jobs tests at a time"

# One suite under ctest; its seconds on standard output, its log kept when it fails.
run_suite() {
    local tree=$1 log=$2 start end
    start=$(date +%s%N)
    if "${pin[@]}" ctest --test-dir "$tree" --output-on-failure -j "$jobs" -LE package \
        >"$log" 2>&1; then
        end=$(date +%s%N)
        echo $(((end - start + 500000000) / 1000000000))
        return 0
    fi
    return 1
}

passed=0
times=()
total_start=$(date +%s)
for run in $(seq 1 "$runs"); do
    for tree in "$build" "$asan"; do
        log="$logs/run$run-$(basename "$tree").log"
        if ! seconds=$(run_suite "$tree" "$log"); then
            echo "stress: run $run failed in $tree:"
            grep -E '\(Failed\)|\(Timeout\)|\(SEGFAULT\)|\(Subprocess|tests passed' "$log" || true
            echo "stress: the whole log is $log"
            echo "stress: $passed passed, 1 failed in $(($(date +%s) - total_start)) s"
            exit 1
        fi
        times+=("$(basename "$tree") ${seconds} s")
    done
    passed=$((passed + 1))
    echo "stress: run $run passed: ${times[-2]}, ${times[-1]}"
done
rm -rf "$logs"
echo "stress: $passed passed, 0 failed in $(($(date +%s) - total_start)) s"
