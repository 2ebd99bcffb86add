#!/usr/bin/env bash
# plot_sweep.sh -- draws a sweep's cells (tavrel-lab --sweep, DIR/cells.csv) with gnuplot: a run figure's mean
# against the one varied rule (or a row's switch, on and off), with a band of one standard deviation across the seeds, a line per player; or,
# for two varied rules, a heat map of its mean, a panel per player. `make plot-sweep` runs it.
# Usage: tools/plot_sweep.sh DIR [METRIC] [OUT.png]   METRIC: a run figure of runs.csv (default victory_time),
#        or victories, game_overs; OUT defaults to DIR/METRIC.png
set -euo pipefail

dir=${1:-}
metric=${2:-victory_time}
if [ -z "$dir" ] || [ $# -gt 3 ]; then
    echo "usage: tools/plot_sweep.sh DIR [METRIC] [OUT.png]   (or make plot-sweep SWEEP=DIR [METRIC=...] [PLOT=...])" >&2
    exit 2
fi
cells=$dir/cells.csv
if [ ! -f "$cells" ] || [ ! -r "$cells" ]; then
    echo "plot-sweep: no $cells: is $dir a finished sweep (tavrel-lab --sweep FILE --out $dir)?" >&2
    exit 1
fi
out=${3:-$dir/$metric.png}
. "$(dirname -- "$0")/plot_output.sh"
check_picture_name plot-sweep "$out"

IFS=, read -r -a columns < <(head -n 1 "$cells")
rules=-1 mean=-1 sd=-1
for i in "${!columns[@]}"; do
    case "${columns[$i]}" in
    player) rules=$i ;;
    "${metric}_mean" | "$metric") mean=$((i + 1)) ;;
    "${metric}_sd") sd=$((i + 1)) ;;
    esac
done
if [ "$rules" -lt 0 ]; then
    echo "plot-sweep: $cells is not a sweep's cells.csv (it has no player column)" >&2
    exit 1
fi
if [ "$mean" -le "$rules" ] || [ "$metric" = player ]; then
    figures=$(printf '%s\n' "${columns[@]:$((rules + 1))}" | sed -n 's/_mean$//p' | xargs)
    echo "plot-sweep: no figure '$metric' in $cells; the figures: runs victories game_overs $figures" >&2
    exit 1
fi
if [ "$rules" -eq 0 ] || [ "$rules" -gt 2 ]; then
    echo "plot-sweep: the sweep varies $rules rules; a plot is drawn against one (a line) or two (a heat map)" >&2
    exit 1
fi
players=$(tail -n +2 "$cells" | cut -d, -f$((rules + 1)) | awk '!seen[$0]++' | xargs)
# A figure no run reached (no victory, say) leaves every cell's mean empty: there is nothing to draw
if ! awk -F, -v m="$mean" 'NR > 1 && $m != "" { found = 1; exit } END { exit !found }' "$cells"; then
    echo "plot-sweep: no run of $dir reached $metric (every cell of $cells leaves it empty): nothing to draw" >&2
    exit 1
fi
data=$(mktemp -d)
drawn=$(new_picture "$out")
trap 'rm -rf -- "$data" "$drawn"' EXIT
title="Tavrel FSM Demo sweep: $(basename -- "$dir"), $metric"
label=$metric
case "$metric" in *time | *_stay) label="$metric (seconds of game)" ;; esac

if [ "$rules" -eq 1 ]; then
    plots=()
    n=0
    # A rule's values are numbers; a row's switch is on or off, each then drawn at its place in the sweep
    # with its word as its tic
    words=$(tail -n +2 "$cells" | cut -d, -f1 | awk '!/^-?[0-9.]+([eE][-+]?[0-9]+)?$/ { w = 1 } END { print w + 0 }')
    : >"$data/tics"
    for player in $players; do
        # Rule value (or place), mean and deviation; one seed has no deviation, so no band
        awk -F, -v p="$player" -v m="$mean" -v s="$sd" -v pc=$((rules + 1)) -v words="$words" -v tics="$data/tics" '
            NR == 1 { next }
            !($1 in ix) { ix[$1] = nx++; xt = xt (xt == "" ? "" : ", ") "\"" $1 "\" " ix[$1] }
            $pc == p && $m != "" { print (words ? ix[$1] : $1), $m, (s > 0 && $s != "" ? $s : 0) }
            END { if (words) print "set xtics (" xt ")\nset xrange [-0.5:" nx - 0.5 "]" > tics }
        ' "$cells" >"$data/$player"
        n=$((n + 1))
        plots+=("$(gnuplot_quoted "$data/$player") using 1:(\$2-\$3):(\$2+\$3) with filledcurves fs transparent solid 0.18 noborder lc $n notitle")
        plots+=("$(gnuplot_quoted "$data/$player") using 1:2 with linespoints lw 2 pt 7 lc $n title $(gnuplot_quoted "$player")")
    done
    gnuplot <<GNUPLOT
set terminal pngcairo size 900,560 font 'sans,10' noenhanced
set output $(gnuplot_quoted "$drawn")
set grid
set key outside right top
set title $(gnuplot_quoted "$title (mean and one standard deviation across the seeds)")
set xlabel $(gnuplot_quoted "${columns[0]}")
set ylabel $(gnuplot_quoted "$label")
$(cat "$data/tics")
plot $(IFS=,; echo "${plots[*]}")
GNUPLOT
else
    panels=$(echo "$players" | wc -w)
    {
        echo "set terminal pngcairo size $((520 * panels)),520 font 'sans,10' noenhanced"
        echo "set output $(gnuplot_quoted "$drawn")"
        echo "set multiplot layout 1,$panels title $(gnuplot_quoted "$title (mean across the seeds)")"
        echo "set xlabel $(gnuplot_quoted "${columns[0]}")"
        echo "set ylabel $(gnuplot_quoted "${columns[1]}")"
        echo "set palette rgbformulae 33,13,10"
        echo "set cblabel $(gnuplot_quoted "$label")"
        for player in $players; do
            # Each rule's values by their place in the sweep, so that any list of values makes an even grid
            awk -F, -v p="$player" -v m="$mean" -v pc=$((rules + 1)) -v tics="$data/tics" '
                NR == 1 { next }
                $pc == p {
                    if (!($1 in ix)) { ix[$1] = nx++; xt = xt (xt == "" ? "" : ", ") "\"" $1 "\" " ix[$1] }
                    if (!($2 in iy)) { iy[$2] = ny++; yt = yt (yt == "" ? "" : ", ") "\"" $2 "\" " iy[$2] }
                    print ix[$1], iy[$2], ($m == "" ? "NaN" : $m)
                }
                END { print "set xtics (" xt ")" > tics; print "set ytics (" yt ")" >> tics }
            ' "$cells" | sort -k1,1n -k2,2n | awk 'NR > 1 && $1 != last { print "" } { print; last = $1 }' \
                >"$data/$player"
            cat "$data/tics"
            echo "set title $(gnuplot_quoted "$player")"
            echo "plot $(gnuplot_quoted "$data/$player") using 1:2:3 with image notitle"
        done
        echo "unset multiplot"
    } | gnuplot
fi
place_picture plot-sweep "$drawn" "$out"
