# The game started without a display says so itself, but names the command of a build in the source tree;
# the installed command says it first, naming itself as typed, or as tavrel when that is what PATH finds.
display=${DISPLAY:-}
for arg in "$@"; do
    [ "$arg" != -display ] || display=given
done
if [ -z "$display" ]; then
    name=$0
    [ "$(command -v tavrel)" != "$0" ] || name=tavrel
    printf '%s %s\n' "No X display: run the game on a desktop, or under a virtual one with" \
        "xvfb-run -s '-screen 0 1024x768x24' $name" >&2
    exit 1
fi
