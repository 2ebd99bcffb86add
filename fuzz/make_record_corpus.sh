#!/usr/bin/env bash
# Writes the recording fuzzer's seed corpus: short games recorded by the lab itself, each of its players and
# rates, by rules of their own and with rules changed on the way, and the same cut short as a killed lab
# leaves them. Usage: fuzz/make_record_corpus.sh [BUILD_DIR]; rewrites fuzz/corpus/record/ but for the
# version1_*.rec files, which the lab wrote before recordings held rules, and which it still reads.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lab="$(cd "${1:-$here/../build}" && pwd)/lab/tavrel-lab"
out="$here/corpus/record"
mkdir -p "$out"
find "$out" -name '*.rec' ! -name 'version1_*' -delete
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
record what_if_40 --frames 40 --player hunter --seed 5 --rule detection=0.8 --rule mosquitoesAtStart=3 \
    --rule mosquitoPush=1e-05
# Rule changes as the panel makes them, between frames and among inputs (headless runs have no panel)
awk '/^f 10 / { print "r 10 biteTime 12" } /^i 17 ReleaseButton/ { print "r 17 detection 0.6" }
     /^end / { print "r 41 detection 0.4" } { print }' "$out/what_if_40.rec" >"$out/what_if_changed_40.rec"
head -n 30 "$out/what_if_changed_40.rec" >"$out/what_if_changed_cut.rec"
# Interventions from a script, before frames and among the hunter's inputs
script="$(mktemp)"
printf '5 force 1 flee\n12 remove 2\n12 add 320 200\n20 agent 100 500\n' >"$script"
record interventions_30 --frames 30 --player hunter --seed 3 --interventions "$script"
rm -f "$script"
