# The game started without a display says so itself, naming the source tree's build/tavrel; the installed
# command says it first, naming itself as it was typed, or as tavrel when that is what PATH finds.
display=${DISPLAY:-}
for arg in "$@"; do
    [ "$arg" != -display ] || display=given
done
if [ -z "$display" ]; then
    name=$0
    [ "$(command -v tavrel)" != "$0" ] || name=tavrel
    printf "No X display: run the game on a desktop, or under a virtual one with xvfb-run -s '-screen 0 1024x768x24' %s\n" "$name" >&2
    exit 1
fi
