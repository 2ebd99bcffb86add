#!/usr/bin/env bash
# Runs the TGA fuzzer for a given time on a scratch copy of the committed seed corpus, so the files it
# finds never land in fuzz/corpus/. Crashing inputs are kept in WORK_DIR/artifacts/.
# Usage: fuzz/run_fuzz.sh FUZZER SECONDS WORK_DIR [extra libFuzzer flags ...]
set -euo pipefail
fuzzer=$1
seconds=$2
work=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
seeds="$here/corpus"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/*.tga "$work/corpus/"
# A picture needs few bytes to say everything a header can; 4 KB leaves room for long packet streams.
# Ten seconds on one input is a hang; libFuzzer's 2 GB malloc limit is a large allocation.
# The dictionary holds the header values at the decoding's choices and limits (tga.dict).
exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -dict="$here/tga.dict" -artifact_prefix="$work/artifacts/" "$@" "$work/corpus"
