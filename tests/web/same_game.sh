#!/usr/bin/env bash
# same_game.sh -- the soak test's games, recorded natively as lab recordings, replayed natively and by the
# WebAssembly core; every frame's world must have the recorded checksum, and both replays must take the same
# random draws. At the first frame that does not agree, both worlds are printed value by value where they
# differ.
#   same_game.sh RECORDER NATIVE_REPLAYER WASM_REPLAYER.js WORK_DIR
set -euo pipefail
record=$1 native=$2 wasm=$3 dir=$4
if [ ! -f "$wasm" ]; then
    echo "No WebAssembly replayer at $wasm: run 'make web' first" >&2
    exit 1
fi
mkdir -p "$dir"
games=("$dir/hundred-thousand-frames.rec" "$dir/thousand-new-games.rec")
# Node's own fetch cannot read a local .wasm file; without it emscripten reads the file directly
node=(node --no-experimental-fetch)

"$record" "${games[@]}"
expected=$("$native" "${games[@]}")
echo "native replay: $expected"
# The comparison sees a world moved by the least step a float can take, at the frame it was moved in
if nudged=$("$native" --nudge 5000 "${games[0]}" 2>&1); then
    echo "a mosquito moved by one float step in frame 5000 went unseen: $nudged" >&2
    exit 1
fi
grep -q 'frame 5000: the world differs' <<<"$nudged"
if result=$("${node[@]}" "$wasm" "${games[@]}" 2>&1) && [ "$result" = "$expected" ]; then
    echo "WebAssembly replay: $result"
    rm -f "${games[@]}"
    exit 0
fi
echo "WebAssembly replay: $result"
where=$(grep -o '^[^ ]*\.rec frame [0-9]*' <<<"$result" | head -n 1 || true)
if [ -n "$where" ]; then
    read -r game _ frame <<<"$where"
    "$native" --dump "$frame" "$game" >"$dir/native.txt"
    "${node[@]}" "$wasm" --dump "$frame" "$game" >"$dir/wasm.txt"
    echo "values that differ after frame $frame of $game (native, then WebAssembly):"
    diff "$dir/native.txt" "$dir/wasm.txt" | head -n 40 || true
fi
exit 1
