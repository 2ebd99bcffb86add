#!/usr/bin/env bash
# same_game.sh -- the soak test's games, recorded natively, replayed natively and by the WebAssembly core;
# every frame's world must agree to the bit. At the first frame that does not, both worlds are printed
# value by value where they differ.
#   same_game.sh RECORDER NATIVE_REPLAYER WASM_REPLAYER.js WORK_DIR
set -euo pipefail
record=$1 native=$2 wasm=$3 dir=$4
if [ ! -f "$wasm" ]; then
    echo "No WebAssembly replayer at $wasm: run 'make web' first" >&2
    exit 1
fi
mkdir -p "$dir"
trace=$dir/trace.bin
# Node's own fetch cannot read a local .wasm file; without it emscripten reads the file directly
node=(node --no-experimental-fetch)

"$record" "$trace"
echo "native replay: $("$native" "$trace")"
# The comparison sees a world moved by the least step a float can take
if nudged=$("$native" "$trace" --nudge 0 5000); then
    echo "a mosquito moved by one float step after frame 5000 went unseen: $nudged" >&2
    exit 1
fi
grep -q 'run 0 frame 5000: the world differs' <<<"$nudged"
if result=$("${node[@]}" "$wasm" "$trace"); then
    echo "WebAssembly replay: $result"
    exit 0
fi
echo "WebAssembly replay: $result"
where=$(grep -o 'run [0-9]* frame [0-9]*' <<<"$result" | head -n 1)
if [ -n "$where" ]; then
    read -r _ run _ frame <<<"$where"
    "$record" --dump "$run" "$frame" >"$dir/native.txt"
    "${node[@]}" "$wasm" "$trace" --dump "$run" "$frame" >"$dir/wasm.txt"
    echo "values that differ after run $run frame $frame (native, then WebAssembly):"
    diff "$dir/native.txt" "$dir/wasm.txt" | head -n 40 || true
fi
exit 1
