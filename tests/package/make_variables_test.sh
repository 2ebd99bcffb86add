#!/usr/bin/env bash
# make_variables_test.sh -- make's own targets given hostile variables, checked from outside: make plot,
# make plot-sweep and make plot-compare with names holding spaces and quotes, pictures asked over a sweep's
# files or a comparison's counts, into a missing directory or a terminal, for a figure no run reached; make
# install into a PREFIX and a DESTDIR with spaces and quotes. Each row reads "make ... does ...". Usage: make_variables_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
. "$(dirname -- "$0")/checks.sh" make
lab="$build/lab/tavrel-lab"
png() { [ -f "$1" ] && [ "$(head -c 8 -- "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

# A small sweep (no idle run wins, so victory_time is a figure no run reached) and a trace, under names
# with a space and a quote
sweep="$work/a sweep's dir"
printf 'tavrel-lab sweep 1\nvary detection 0.2 0.6\nseeds 1 to 2\nframes 600\n' >"$work/s.txt"
"$lab" --sweep "$work/s.txt" --out "$sweep" >"$work/sweep.log" 2>&1 || { cat "$work/sweep.log"; exit 1; }
trace="$work/the \"trace\" it's.csv"
"$lab" --headless --frames 600 --player hunter --trace "$trace" >/dev/null || exit 1
cp "$sweep/runs.csv" "$work/runs.kept"
cp "$trace" "$work/trace.kept"

# Runs `make TARGET VARIABLE=VALUE...` from the source tree: its status, its output in out and err
row() {
    timeout 900 make -s -C "$source" "$@" >"$work/out" 2>"$work/err"
}
says() { grep -qF -- "$1" "$work/err" || fail "$2: says not '$1' but: $(cat "$work/err")"; }

row plot-sweep SWEEP="$sweep" METRIC=life PLOT="$work/life's \"plot\".png" ||
    fail "plot-sweep with quotes in SWEEP and PLOT failed: $(cat "$work/err")"
png "$work/life's \"plot\".png" || fail "plot-sweep with quotes in PLOT drew no picture there"
row plot-sweep SWEEP="$sweep" METRIC=life PLOT="$work/life's \"plot\".png" ||
    fail "plot-sweep did not replace its own earlier picture: $(cat "$work/err")"
row plot-sweep SWEEP="$sweep" METRIC=life || fail "plot-sweep with no PLOT failed: $(cat "$work/err")"
png "$sweep/life.png" || fail "plot-sweep drew no DIR/life.png"
row plot-sweep SWEEP="$sweep" PLOT="$sweep/runs.csv" && fail "plot-sweep wrote a picture over runs.csv"
says "is there and is no PNG picture" "plot-sweep over runs.csv"
cmp -s "$sweep/runs.csv" "$work/runs.kept" || fail "plot-sweep changed runs.csv"
row plot-sweep SWEEP="$sweep" PLOT="$work/missing/x.png" && fail "plot-sweep into a missing directory succeeded"
says "no directory $work/missing" "plot-sweep into a missing directory"
[ ! -s "$work/out" ] || fail "plot-sweep into a missing directory wrote to its standard output"
row plot-sweep SWEEP="$sweep" PLOT=/dev/stdout && fail "plot-sweep wrote the picture to its standard output"
says "is a symbolic link" "plot-sweep onto its standard output"
[ ! -s "$work/out" ] || fail "plot-sweep wrote the picture to its standard output"
row plot-sweep SWEEP="$sweep" METRIC=victory_time && fail "plot-sweep of a figure no run reached succeeded"
says "no run of $sweep reached victory_time" "plot-sweep of a figure no run reached"
[ ! -e "$sweep/victory_time.png" ] || fail "plot-sweep of a figure no run reached left a file"
[ -z "$(find "$work" "$sweep" -name '.plot-*')" ] || fail "a plot left its unfinished picture"

row plot TRACE="$trace" PLOT="$work/a trace's \"plot\".png" ||
    fail "plot with quotes in TRACE and PLOT failed: $(cat "$work/err")"
png "$work/a trace's \"plot\".png" || fail "plot with quotes in PLOT drew no picture there"
row plot TRACE="$trace" PLOT="$trace" && fail "plot wrote the picture over its trace"
cmp -s "$trace" "$work/trace.kept" || fail "plot changed its trace"

# Two runs compared, their counts under a name with a space and quotes
counts="$work/the \"counts\" it's.csv"
"$lab" --compare --rule-b "detection=0.6" --frames 600 --player hunter --trace "$counts" >/dev/null || exit 1
row plot-compare TRACE="$counts" PLOT="$work/two runs' \"plot\".png" ||
    fail "plot-compare with quotes in TRACE and PLOT failed: $(cat "$work/err")"
png "$work/two runs' \"plot\".png" || fail "plot-compare with quotes in PLOT drew no picture there"
row plot-compare TRACE="$counts" || fail "plot-compare with no PLOT failed: $(cat "$work/err")"
png "${counts%.csv}.png" || fail "plot-compare drew no COUNTS.png beside its counts"
row plot-compare TRACE="$counts" PLOT="$counts" && fail "plot-compare wrote the picture over its counts"
says "is there and is no PNG picture" "plot-compare over its counts"
row plot-compare TRACE="$trace" && fail "plot-compare drew a lone run's trace"
says "is not the counts of a comparison" "plot-compare of a lone run's trace"
[ -z "$(find "$work" -name '.plot-*')" ] || fail "plot-compare left its unfinished picture"

# make install into names with spaces and quotes, from a release build kept beside this build's
dest="$work/dest 'dir'"
prefix="/opt/a \"prefix\" it's"
row install PREFIX="$prefix" DESTDIR="$dest" INSTALL_BUILD="$build/make-install" JOBS=4 ||
    fail "make install with quotes in PREFIX and DESTDIR failed: $(cat "$work/err")"
(cd "$work" && "$dest$prefix/bin/tavrel-lab" --headless --frames 5 --record installed.rec) >/dev/null 2>&1 ||
    fail "the lab installed under quoted names did not run"
[ -s "$work/installed.rec" ] || fail "the lab installed under quoted names wrote no recording"

finish "make variables"
