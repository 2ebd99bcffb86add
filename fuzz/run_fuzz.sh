#!/usr/bin/env bash
# Runs one of the fuzzers (NAME_fuzz: tga, record, rules, sweep, exercise) for a given time on a scratch copy
# of its committed seed corpus, fuzz/corpus/NAME/, so the files it finds never land there, with its dictionary
# fuzz/NAME.dict.
# Crashing inputs are kept in WORK_DIR/artifacts/.
# Usage: fuzz/run_fuzz.sh FUZZER SECONDS WORK_DIR [extra libFuzzer flags ...]
set -euo pipefail
fuzzer=$1
seconds=$2
work=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
name="$(basename "$fuzzer")"
name="${name%_fuzz}"
seeds="$here/corpus/$name"
[ -d "$seeds" ] || { echo "run_fuzz.sh: no seed corpus $seeds for $fuzzer" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"
# A picture needs few bytes to say everything a header can, and a recording's lines are short; 4 KB leaves
# room for long packet streams and many lines. Ten seconds on one input is a hang; libFuzzer's 2 GB malloc
# limit is a large allocation. The dictionaries hold the values at the decoding's choices and limits.
exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -dict="$here/$name.dict" -artifact_prefix="$work/artifacts/" "$@" "$work/corpus"
