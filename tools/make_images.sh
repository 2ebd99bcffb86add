#!/usr/bin/env bash
# make_images.sh -- regenerates every picture under imagens/ from its source under art/ (`make images`), and
# the desktop icon under packaging/icons/.
# Renders each SVG with rsvg-convert at the texture's size, unpacks it to raw RGBA with ImageMagick, and
# lets tools/pack_tga.py write the TGA file the game reads. The generated files are committed, so building
# and running the game needs none of these tools.
set -euo pipefail
cd "$(dirname "$0")/.."

# The art tools are a group of their own: building, running and testing the game never install them
tools/deps.sh art
convert=/usr/bin/convert  # ImageMagick's own, whatever else is first on PATH
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The file a texture slot is read from: the game's own table of pictures, gfx/pictures.h, names each once
picture_path() {
    local path
    path=$(sed -n "s|^ *{$1, *\"\([^\"]*\)\".*|\1|p" gfx/pictures.h)
    if [ -z "$path" ]; then
        echo "make_images: gfx/pictures.h names no picture for $1" >&2
        return 1
    fi
    echo "$path"
}

# picture SOURCE.svg WIDTH HEIGHT SLOT [--opaque]: the picture of texture slot SLOT, at its path in the table
made=()
picture() {
    local source=$1 width=$2 height=$3 slot=$4
    shift 4
    local target name
    target=$(picture_path "$slot")
    made+=("$slot")
    name=$(basename "$target" .tga)
    # Sources that show another source (the end pictures, the paused field) find it beside themselves
    rsvg-convert -w "$width" -h "$height" "$source" -o "$work/$name.png"
    "$convert" "$work/$name.png" -depth 8 "rgba:$work/$name.rgba"
    mkdir -p "$(dirname "$target")"
    "$python" tools/pack_tga.py "$work/$name.rgba" "$width" "$height" "$target" "$@"
}

# --- The agent: standing, then ten walk frames --------------------------------------------------------------
# One stride is one cycle of phase p = 2 pi (frame - 0.5) / 10; frame 10 leads into frame 1 exactly as any
# frame into the next. The half-frame offset keeps every walk frame off the standing pose. Each moving group
# of art/agente.svg gets its shift for the frame (SVG y grows toward the agent's front):
#   right boot      forward by 40 sin p     left boot  back by 40 sin p
#   free (left) arm forward by 12 sin p     spray arm  back by 3 sin p
#   upper body     turned by -3 sin p degrees, shoulders against the hips
agente_frame() {
    local frame=$1 out=$2
    local legs arm can turn
    read -r legs arm can turn < <(awk -v f="$frame" 'BEGIN {
        s = (f == 0) ? 0 : sin(2 * atan2(0, -1) * (f - 0.5) / 10)
        printf "%.2f %.2f %.2f %.2f\n", 40 * s, 12 * s, -3 * s, -3 * s }')
    sed -e "s|id=\"move-right-leg\" transform=\"[^\"]*\"|id=\"move-right-leg\" transform=\"translate(0 $legs)\"|" \
        -e "s|id=\"move-left-leg\" transform=\"[^\"]*\"|id=\"move-left-leg\" transform=\"translate(0 -$legs)\"|" \
        -e "s|id=\"move-free-arm\" transform=\"[^\"]*\"|id=\"move-free-arm\" transform=\"translate(0 $arm)\"|" \
        -e "s|id=\"move-spray-arm\" transform=\"[^\"]*\"|id=\"move-spray-arm\" transform=\"translate(0 $can)\"|" \
        -e "s|id=\"move-upper\" transform=\"[^\"]*\"|id=\"move-upper\" transform=\"rotate($turn 60 100)\"|" \
        -e 's|translate(0 --|translate(0 |' \
        art/agente.svg >"$out"
}
for frame in 0 1 2 3 4 5 6 7 8 9 10; do
    agente_frame "$frame" "$work/agente_$frame.svg"
    if [ "$frame" = 0 ]; then slot=SLOT_AGENTE_STANDING; else slot=SLOT_AGENTE_WALK_$frame; fi
    picture "$work/agente_$frame.svg" 64 128 "$slot"
done

# --- The mosquito: wings spread, then swept back -----------------------------------------------------------
for frame in 0 1; do
    other=$((1 - frame))
    sed -e "s|<g id=\"wings-$frame\" display=\"none\">|<g id=\"wings-$frame\">|" \
        -e "s|<g id=\"wings-$other\">|<g id=\"wings-$other\" display=\"none\">|" \
        art/mosquito.svg >"$work/mosquito_$frame.svg"
    if [ "$frame" = 0 ]; then slot=SLOT_MOSQUITO_SPREAD; else slot=SLOT_MOSQUITO_SWEPT; fi
    picture "$work/mosquito_$frame.svg" 64 128 "$slot"
done

# --- The field, playing and paused: nothing lies under them, so no alpha ----------------------------------
picture art/background.svg 128 128 SLOT_FIELD_PLAYING --opaque
picture art/debug.svg 128 128 SLOT_FIELD_PAUSED --opaque

# --- Everything else is drawn over something ---------------------------------------------------------------
picture art/gameover.svg 512 512 SLOT_GAME_OVER
picture art/vitoria.svg 512 512 SLOT_VICTORY
picture art/spray.svg 128 128 SLOT_SPRAY_CLOUD
picture art/area_hospital.svg 128 128 SLOT_HOSPITAL
picture art/area_municao.svg 128 128 SLOT_MUNICAO
picture art/go_u.svg 64 64 SLOT_ARROW
picture art/goal.svg 64 64 SLOT_GOAL
picture art/poca.svg 64 64 SLOT_POCA
picture art/life.svg 16 64 SLOT_LIFE_GAUGE
picture art/highlight.svg 64 64 SLOT_HIGHLIGHT
picture art/barra_spray.svg 16 64 SLOT_SPRAY_GAUGE

# --- The desktop icon: a mosquito, wings spread, on a patch of the field ----------------------------------
# Not a texture: the scalable icon of the installed desktop entries, one SVG of the two sources with the
# mosquito's 60 x 120 in the middle of the field's 128 x 128, and a PNG drawn from it at every size of the
# hicolor theme (packaging/install.cmake)
icons=packaging/icons
mkdir -p "$icons"
grep -q 'width="120" height="200" viewBox' "$work/mosquito_0.svg"
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<!-- tavrel.svg: the desktop icon, made by tools/make_images.sh from art/background.svg and art/mosquito.svg -->'
    echo '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'
    echo '     width="128" height="128" viewBox="0 0 128 128">'
    sed 1d art/background.svg
    sed -e 1d -e 's|width="120" height="200" viewBox|x="34" y="4" width="60" height="120" viewBox|' "$work/mosquito_0.svg"
    echo '</svg>'
} >"$icons/tavrel.svg"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$icons/tavrel.svg" -o "$work/icon.png"
    "$convert" "$work/icon.png" -define png:exclude-chunks=date,time -strip "$icons/tavrel-$size.png"
done

# Every slot of the table has its picture made here
for slot in $(sed -n 's|^ *{\(SLOT_[A-Z0-9_]*\), *".*|\1|p' gfx/pictures.h); do
    if [[ " ${made[*]} " != *" $slot "* ]]; then
        echo "make_images: nothing here makes the picture of $slot ($(picture_path "$slot"))" >&2
        exit 1
    fi
done

echo "make_images: ${#made[@]} pictures under imagens/, and the icons in $icons/"
