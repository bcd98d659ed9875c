#!/usr/bin/env bash
# usage: run_fuzzer.sh FUZZER SEEDS WORK RUNS MAX_LEN
# Runs FUZZER for RUNS inputs from the seed corpus SEEDS, with a fixed random seed so that a run
# is repeatable. New inputs go to WORK/corpus, never into the seeds; an input that fails is kept
# as WORK.failure-*, to be replayed with `FUZZER FILE`.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 runs=$4 max_len=$5
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$fuzzer" -runs="$runs" -seed=1 -reload=0 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$work.failure-" "$work/corpus" "$seeds"
