#!/usr/bin/env bash
# plot_compare.sh -- draws the counts of two runs compared (tavrel-lab --compare ... --trace) as a PNG with
# gnuplot: every mosquito above and each state below, run A in solid lines and run B dashed over it, what was
# compared in the title and the frames where the worlds and the first decision parted marked. `make
# plot-compare` runs it.
# Usage: tools/plot_compare.sh COUNTS.csv [OUT.png]   (default: the counts' name with .png for .csv)
set -euo pipefail

counts=${1:-}
if [ -z "$counts" ] || [ $# -gt 2 ]; then
    echo "usage: tools/plot_compare.sh COUNTS.csv [OUT.png]   (or make plot-compare TRACE=COUNTS.csv [PLOT=OUT.png])" >&2
    exit 2
fi
if [ ! -r "$counts" ]; then
    echo "plot-compare: cannot read the counts $counts" >&2
    exit 1
fi
header="frame,time,a_wander,a_attack,a_flee,a_lay,a_total,b_wander,b_attack,b_flee,b_lay,b_total"
# Its three '#' lines: what each side is; the player, frames, rate and seed; where the runs part
compared=$(sed -n '1s/^# tavrel-lab compare: //p' "$counts")
played=$(sed -n '2s/^# //p' "$counts")
parted=$(sed -n '3s/^# //p' "$counts")
if [ -z "$compared" ] || [ "$(grep -v -m 1 '^#' "$counts")" != "$header" ]; then
    echo "plot-compare: $counts is not the counts of a comparison (tavrel-lab --compare ... --trace FILE):" \
         "its first line must be '# tavrel-lab compare: ...', and its first after the '#' lines $header" >&2
    exit 1
fi
if [ "$(grep -c -v '^#' "$counts")" -lt 3 ]; then
    echo "plot-compare: $counts has fewer than two frames to draw" >&2
    exit 1
fi
out=${2:-${counts%.csv}.png}
. "$(dirname -- "$0")/plot_output.sh"
check_picture_name plot-compare "$out"
drawn=$(new_picture "$out")
trap 'rm -f -- "$drawn"' EXIT
q_counts=$(gnuplot_quoted "$counts")

# The game time of a frame the third line names ("the worlds part at frame 12; the first decision apart at
# frame 12"), to mark
time_of() {
    awk -F, -v frame="$1" '!/^#/ && $1 == frame { print $2; exit }' "$counts"
}
marks=""
worlds=$(sed -n '3s/.*worlds part at frame \([0-9]*\);.*/\1/p' "$counts")
decision=$(sed -n '3s/.*decision apart at frame \([0-9]*\)$/\1/p' "$counts")
for mark in "$worlds:#808080:worlds part" "$decision:#000000:first decision"; do
    frame=${mark%%:*}
    if [ -n "$frame" ] && [ -n "$(time_of "$frame")" ]; then
        rest=${mark#*:}
        marks+="set arrow from $(time_of "$frame"), graph 0 to $(time_of "$frame"), graph 1 nohead lw 1 dt 3 lc rgb '${rest%%:*}'"$'\n'
    fi
done

gnuplot <<GNUPLOT
set terminal pngcairo size 1000,760 font 'sans,10' noenhanced
set output $(gnuplot_quoted "$drawn")
set datafile separator ','
set grid
set key outside right top
$marks
set multiplot layout 2,1 title $(gnuplot_quoted "Two runs compared: $compared")
set title $(gnuplot_quoted "$played; $parted (dotted)")
set ylabel 'mosquitoes'
plot $q_counts every ::1 using 2:7 with lines lw 2 lc rgb '#202020' title 'A: total', \
     '' every ::1 using 2:12 with lines lw 2 dt 2 lc rgb '#202020' title 'B: total'
unset title
set ylabel 'mosquitoes by state'
set xlabel 'time (seconds of game)'
plot $q_counts every ::1 using 2:3 with lines lw 1.5 lc rgb '#22b030' title 'A: wander', \
     '' every ::1 using 2:8 with lines lw 1.5 dt 2 lc rgb '#22b030' title 'B: wander', \
     '' every ::1 using 2:4 with lines lw 1.5 lc rgb '#e02020' title 'A: attack', \
     '' every ::1 using 2:9 with lines lw 1.5 dt 2 lc rgb '#e02020' title 'B: attack', \
     '' every ::1 using 2:5 with lines lw 1.5 lc rgb '#d0a000' title 'A: flee', \
     '' every ::1 using 2:10 with lines lw 1.5 dt 2 lc rgb '#d0a000' title 'B: flee', \
     '' every ::1 using 2:6 with lines lw 1.5 lc rgb '#3070e0' title 'A: lay', \
     '' every ::1 using 2:11 with lines lw 1.5 dt 2 lc rgb '#3070e0' title 'B: lay'
unset multiplot
GNUPLOT
place_picture plot-compare "$drawn" "$out"
