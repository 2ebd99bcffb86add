#!/usr/bin/env bash
# plot_trace.sh -- draws a lab trace (tavrel-lab --trace) as a PNG with gnuplot: the mosquitoes by state and
# in total over the game's time above, the agent's life and spray charge below. `make plot` runs it.
# Usage: tools/plot_trace.sh TRACE.csv [OUT.png]   (default: the trace's name with .png for .csv)
set -euo pipefail

trace=${1:-}
if [ -z "$trace" ] || [ $# -gt 2 ]; then
    echo "usage: tools/plot_trace.sh TRACE.csv [OUT.png]   (or make plot TRACE=TRACE.csv [PLOT=OUT.png])" >&2
    exit 2
fi
if [ ! -r "$trace" ]; then
    echo "plot: cannot read the trace $trace" >&2
    exit 1
fi
# The trace's '#' lines (its seed and rules, the rules changed on the way) are comments to gnuplot too
header="frame,time,life,spray,wander,attack,flee,lay,total,births,bites,kills"
if [ "$(grep -v -m 1 '^#' "$trace")" != "$header" ]; then
    echo "plot: $trace is not a lab trace: its first line after the '#' lines must be $header" >&2
    exit 1
fi
if [ "$(grep -c -v '^#' "$trace")" -lt 3 ]; then
    echo "plot: $trace has fewer than two frames to draw" >&2
    exit 1
fi
out=${2:-${trace%.csv}.png}
. "$(dirname -- "$0")/plot_output.sh"
check_picture_name plot "$out"
drawn=$(new_picture "$out")
trap 'rm -f -- "$drawn"' EXIT
q_trace=$(gnuplot_quoted "$trace")

gnuplot <<GNUPLOT
set terminal pngcairo size 1000,720 font 'sans,10' noenhanced
set output $(gnuplot_quoted "$drawn")
set datafile separator ','
set grid
set multiplot layout 2,1 title $(gnuplot_quoted "Tavrel FSM Demo lab: $(basename -- "$trace")")
set ylabel 'mosquitoes'
set key outside right top
plot $q_trace every ::1 using 2:9 with lines lw 2 lc rgb '#202020' title 'total', \
     '' every ::1 using 2:5 with lines lw 1.5 lc rgb '#22b030' title 'wander', \
     '' every ::1 using 2:6 with lines lw 1.5 lc rgb '#e02020' title 'attack', \
     '' every ::1 using 2:7 with lines lw 1.5 lc rgb '#d0a000' title 'flee', \
     '' every ::1 using 2:8 with lines lw 1.5 lc rgb '#3070e0' title 'lay'
set ylabel 'gauge'
set xlabel 'time (seconds of game)'
set yrange [-10:105]
plot $q_trace every ::1 using 2:3 with lines lw 2 lc rgb '#c01818' title 'life', \
     '' every ::1 using 2:4 with lines lw 2 lc rgb '#10a0c0' title 'spray'
unset multiplot
GNUPLOT
place_picture plot "$drawn" "$out"
