#!/usr/bin/env bash
# lab_pictures.sh -- the lab's pictures in its guides: docs/lab_plot.png, the plot of a real headless
# game (the camper, seed 5, four minutes of game), and docs/lab.png, the lab's window in a private Xvfb,
# with docs/lab_machine.png its panel alone at 1:1 (the Machine section: the diagram and the why-not),
# played with real key and mouse events, a mosquito inspected; and docs/lab_twin.png, the window at 1:1 in a
# twin run, forked by its control with detection raised in the new future, the other drawn faintly; and
# docs/lab_sweep.png, the panel at 1:1 with the heat map of docs/spray.sweep (--sweep-view), a cell clicked.
# A tool run by hand; `make test` never runs it.
# Usage: tools/lab_pictures.sh [BUILD_DIRECTORY] [sweep]   (default: build; `sweep` retakes lab_sweep.png alone)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside-xvfb" ]; then
    build=${1:-build}
    tools/deps.sh screenshots plot lab
    cmake -S . -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target tavrel-lab -- --no-print-directory >/dev/null
    if [ "${2:-}" = sweep ]; then
        exec tools/with_xvfb.sh "$0" --inside-xvfb "$build" sweep
    fi
    work=$(mktemp -d)
    "$build/lab/tavrel-lab" --headless --frames 14400 --seed 5 --player camper --trace "$work/camper.csv" >/dev/null
    tools/plot_trace.sh "$work/camper.csv" docs/lab_plot.png
    rm -rf "$work"
    exec tools/with_xvfb.sh "$0" --inside-xvfb "$build"
fi
build=$2
lab=""
trap '[ -z "$lab" ] || kill "$lab" 2>/dev/null || true' EXIT
window=""
lab_out=/dev/null
open_lab() {  # the lab with these options (its standard output to $lab_out), and its window once it shows
    TAVREL_LAB_TOUR=off "$build/lab/tavrel-lab" "$@" >"$lab_out" &
    lab=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Tavrel FSM Demo lab$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "lab_pictures: the lab showed no window" >&2
        exit 1
    fi
}
click() {  # x y [button]: pressed and released a tenth of a second apart, as a hand does
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.1
    xdotool mousedown "${3:-1}"
    sleep 0.1
    xdotool mouseup "${3:-1}"
}
# The heat map of the spray sweep over its two rules, the hunter's time to win, the cell of detection 0.4 and
# a spray reach of 0.25 clicked: the lab tells where it drew each cell (TAVREL_LAB_PLACES)
sweep_picture() {
    local work x y w h
    work=$(mktemp -d)
    "$build/lab/tavrel-lab" --sweep docs/spray.sweep --out "$work/spray" 2>/dev/null
    lab_out="$work/places"
    TAVREL_LAB_PLACES=1 open_lab --sweep-view "$work/spray"
    lab_out=/dev/null
    sleep 2
    # detection 0.4 is the second value, sprayReach 0.25 the fourth of seven: the place of cell 1 * 7 + 3
    read -r x y w h < <(grep '^place cell 10 ' "$work/places" | tail -n 1 | cut -d' ' -f4-)
    click $((x + w / 2)) $((y + h / 2))
    sleep 1
    import -window "$window" -depth 8 png:- | convert - -crop 372x640+640+0 +repage -strip docs/lab_sweep.png
    echo "lab_pictures: docs/lab_sweep.png"
    xdotool mousemove --window "$window" 320 300
    xdotool key Escape
    wait "$lab" || true
    rm -rf "$work"
}
if [ "${3:-}" = sweep ]; then
    sweep_picture
    exit 0
fi
open_lab --seed 3 --fps 60
# Keys go to the window under the pointer; Enter plays; a goal up and right sends the agent walking
xdotool mousemove --window "$window" 320 300
sleep 0.3
xdotool key Return
sleep 0.3
click 470 200
sleep 5
# Time stopped (the panel's Pause, at kPauseButton of lab/layout.h), then a middle click on the first
# mosquito found on screen by its wander ring
click 757 58
sleep 0.3
ring=$(import -window "$window" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
for y in range(20, 620):
    for x in range(20, 620):
        i = (y * width + x) * 3
        if abs(pixels[i] - 51) <= 3 and abs(pixels[i + 1] - 230) <= 3 and abs(pixels[i + 2] - 64) <= 3:
            print(x, y)
            sys.exit(0)
')
if [ -n "$ring" ]; then
    click ${ring% *} ${ring#* } 2
fi
sleep 0.5
import -window "$window" -strip docs/lab.png
# The sections scrolled by the wheel over the panel until the Machine section leads them, the panel alone
xdotool mousemove --window "$window" 820 400
for _ in 1 2 3 4 5; do
    xdotool click 5
    sleep 0.1
done
sleep 0.5
import -window "$window" -depth 8 png:- | convert - -crop 372x640+640+0 +repage -strip docs/lab_machine.png
xdotool key Escape
wait "$lab" || true

# A twin run: Enter and a goal as above, the fork (kForkButton) after three seconds, four seconds of both
# futures, then time stopped
open_lab --seed 3 --fps 60 --fork detection=1
xdotool mousemove --window "$window" 320 300
sleep 0.3
xdotool key Return
sleep 0.3
click 470 200
sleep 3
click 678 144
sleep 4
click 757 58
sleep 0.5
import -window "$window" -strip docs/lab_twin.png
echo "lab_pictures: docs/lab.png docs/lab_machine.png docs/lab_twin.png"
xdotool key Escape
wait "$lab" || true
sweep_picture
trap - EXIT
