#!/usr/bin/env bash
# screenshots.sh -- takes the screenshots in docs/ (`make screenshots`) in a private Xvfb: the real game,
# driven by real key and mouse events, for what a player reaches on cue (paused, walking, spraying), and
# tools/screenshot_tool.cpp, which runs the real RunFrame up to the end, for game over and victory.
# A tool run by hand after the pictures or the drawing change; `make test` never runs it.
# Usage: tools/screenshots.sh [BUILD_DIRECTORY]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside-xvfb" ]; then
    build=${1:-build}
    tools/deps.sh game screenshots
    cmake -S . -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target tavrel screenshot_tool -- --no-print-directory >/dev/null
    exec tools/with_xvfb.sh "$0" --inside-xvfb "$build"
fi
build=$2
convert=/usr/bin/convert  # ImageMagick's own, whatever else is first on PATH
mkdir -p docs

# The window's id once the game shows it, or nothing after ten seconds.
game_window() {
    for _ in $(seq 100); do
        local id
        id=$(xdotool search --onlyvisible --name '^Tavrel FSM Demo$' 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.1
    done
}

shoot() {  # window name: the window as it is on screen, into docs/name.png
    import -window "$1" -strip "docs/$2.png"
    echo "screenshots: docs/$2.png"
}

# --- The real game, played --------------------------------------------------------------------------------
"$build/tavrel" >/dev/null &
game=$!
trap 'kill "$game" 2>/dev/null || true' EXIT
window=$(game_window)
if [ -z "$window" ]; then
    echo "screenshots: the game showed no window" >&2
    exit 1
fi
# A new game starts paused; the first frame-rate measurement comes after a second, and until then the
# game's per-frame steps assume 10 frames a second, so nothing is asked of it before
xdotool mousemove --window "$window" 320 200  # Keys go to the window under the pointer
sleep 1.5
shoot "$window" paused

# Playing: the agent starts at the centre; a goal at the right edge, on its row, sends it walking right.
# Shot a third of a second later, mid-way, with the walking pictures showing and the mosquitoes about
xdotool key Return
sleep 0.5
xdotool mousemove --window "$window" 600 318 click 1
sleep 0.35
shoot "$window" playing

# Spraying: sent off toward the lower left with the right button held, shot half-way there, the
# cloud around the walking agent and the spray gauge going down
xdotool mousemove --window "$window" 150 450 click 1
xdotool mousedown 3
sleep 0.5
shoot "$window" spraying
xdotool mouseup 3
xdotool key Escape
wait "$game" || true
trap - EXIT

# --- The end pictures, through the real frame ------------------------------------------------------------
work=$(mktemp -d)
for end in gameover victory; do
    "$build/screenshot_tool" "$end" "$work/$end.ppm" >/dev/null
    "$convert" "$work/$end.ppm" -strip "docs/$end.png"
    echo "screenshots: docs/$end.png"
done
rm -rf "$work"
