#!/usr/bin/env bash
# Writes the recording fuzzer's seed corpus: short games recorded by the lab itself, each of its players and
# rates, and the same cut short as a killed lab leaves them. Usage: fuzz/make_record_corpus.sh
# [BUILD_DIR]; rewrites fuzz/corpus/record/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lab="$(cd "${1:-$here/../build}" && pwd)/lab/tavrel-lab"
out="$here/corpus/record"
rm -rf "$out"
mkdir -p "$out"
cd "$here/.."

record() {
    local name=$1
    shift
    "$lab" --headless --record "$out/$name.rec" "$@" >/dev/null
}
record idle_20 --frames 20
record hunter_60 --frames 60 --player hunter --seed 7
record camper_40 --frames 40 --player camper --seed 3 --fps 30
record hunter_fast_30 --frames 30 --player hunter --seed 11 --fps 240
record one_frame --frames 1 --seed 4294967295
# A lab killed mid-write leaves a file cut anywhere, mid-line too
head -c 1000 "$out/hunter_60.rec" >"$out/hunter_cut_mid_line.rec"
head -n 20 "$out/camper_40.rec" >"$out/camper_cut_after_line.rec"
