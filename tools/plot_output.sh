# plot_output.sh -- what the plot scripts share: the picture's name checked before anything is drawn, names
# quoted for gnuplot, and the picture drawn into a new file beside its place, moved there once it is whole.
# Sourced by tools/plot_trace.sh and tools/plot_sweep.sh.

# $1 as a gnuplot string: in single quotes only a quote is special, and it is written twice
gnuplot_quoted() {
    printf "'%s'" "${1//\'/\'\'}"
}

# Whether the picture may be written to $2 (for the script named $1): its directory is there, and the name
# is new or holds a PNG picture (an earlier plot), which is replaced. Any other file (the sweep's runs.csv,
# a terminal, /dev/stdout) and any symbolic link, which would be replaced rather than followed, is refused
# and left as it is.
check_picture_name() {
    local who=$1 out=$2
    local dir
    dir=$(dirname -- "$out")
    if [ ! -d "$dir" ]; then
        echo "$who: no directory $dir to put the picture $out in" >&2
        return 1
    fi
    if [ -L "$out" ]; then
        echo "$who: $out is a symbolic link, so it is not written over: name the picture itself" >&2
        return 1
    fi
    if [ -e "$out" ]; then
        if [ ! -f "$out" ] || [ "$(head -c 8 -- "$out" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
            echo "$who: $out is there and is no PNG picture, so it is not written over: name another" >&2
            return 1
        fi
    fi
}

# A new, empty file beside the picture $1 for gnuplot to draw into; its name on standard output
new_picture() {
    mktemp -- "$(dirname -- "$1")/.plot-XXXXXX.png"
}

# Moves the picture drawn in $2 to $3 once gnuplot has drawn it (for the script named $1), with the
# permissions a new file gets; an empty one (gnuplot drew nothing) is an error, and stays where it is for
# the caller's trap to remove.
place_picture() {
    local who=$1 drawn=$2 out=$3
    if [ ! -s "$drawn" ]; then
        echo "$who: gnuplot drew nothing: no picture written" >&2
        return 1
    fi
    chmod "$(printf '%o' $((0666 & ~$(umask))))" "$drawn"
    mv -f -- "$drawn" "$out"
    echo "$who: $out"
}
