#!/usr/bin/env bash
# Runs one command against a private Xvfb on a free display number, so tests never touch the user's display.
# Usage: tools/with_xvfb.sh command [args ...]; XVFB_SCREEN=WxHxD gives the screen another size.
set -uo pipefail

fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/displayfd"
# -displayfd lets the server pick the first free display number and tell us which one it took.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$fifo_dir/displayfd" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
display=""
read -r -t 20 display <"$fifo_dir/displayfd"
if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$fifo_dir/xvfb.log" >&2
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$fifo_dir"
    exit 1
fi

DISPLAY=":$display" "$@"
status=$?

kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$fifo_dir"
exit $status
