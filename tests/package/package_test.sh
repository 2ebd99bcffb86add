#!/usr/bin/env bash
# package_test.sh -- the Debian package and the install tree, checked from outside: the package's files and
# dependencies, its desktop entries, icons, manual pages, guides and examples, the installed commands' words
# (their help and the game's want of a display), an install under DESTDIR with another prefix, and the
# installed lab run from another directory, its files landing there. Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
. "$(dirname -- "$0")/checks.sh" package

# --- The package -------------------------------------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not build the package"
    exit 1
fi
deb=$(ls "$work"/package/tavrel_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
sizes="16 24 32 48 64 128 256"
for file in /usr/bin/tavrel /usr/bin/tavrel-lab /usr/libexec/tavrel/tavrel /usr/libexec/tavrel/tavrel-lab \
    /usr/share/applications/tavrel.desktop /usr/share/applications/tavrel-lab.desktop \
    /usr/share/icons/hicolor/scalable/apps/tavrel.svg $(for size in $sizes; do
        echo "/usr/share/icons/hicolor/${size}x$size/apps/tavrel.png"
    done) /usr/share/man/man6/tavrel.6.gz /usr/share/man/man6/tavrel-lab.6.gz /usr/share/doc/tavrel/README.md; do
    grep -qx "$file" "$work/files" || fail "the package has no $file"
done
# Every picture the game loads, at the path it loads it from, below the data directory
(cd "$source" && find imagens -name '*.tga' | sort) >"$work/pictures"
[ "$(wc -l <"$work/pictures")" -eq 26 ] || fail "the source tree has $(wc -l <"$work/pictures") pictures, not 26"
sed -n 's|^/usr/share/tavrel/\(imagens/.*\.tga\)$|\1|p' "$work/files" | sort >"$work/packed"
diff "$work/pictures" "$work/packed" >/dev/null || fail "the packaged pictures differ: $(diff "$work/pictures" "$work/packed" | head -5)"
# The guides with their pictures, at the paths the README links them by; the example files beside them
(cd "$source" && find docs -path docs/examples -prune -o \( -name '*.md' -o -name '*.png' \) -print | sort) >"$work/docs"
sed -n 's|^/usr/share/doc/tavrel/\(docs/.*\.[a-z]*\)$|\1|p' "$work/files" | sort >"$work/packed-docs"
[ "$(wc -l <"$work/docs")" -gt 0 ] && diff "$work/docs" "$work/packed-docs" >/dev/null ||
    fail "the packaged guides differ: $(diff "$work/docs" "$work/packed-docs" | head -5)"
(cd "$source/docs" && ls -- *.sweep examples/* | sed 's|^examples/||' | sort) >"$work/examples"
sed -n 's|^/usr/share/doc/tavrel/examples/\(.*[^/]\)$|\1|p' "$work/files" | sort >"$work/packed-examples"
[ "$(wc -l <"$work/examples")" -ge 4 ] && diff "$work/examples" "$work/packed-examples" >/dev/null ||
    fail "the packaged examples differ: $(diff "$work/examples" "$work/packed-examples" | head -5)"

# Each entry passes the validator, starts an installed command and shows an installed icon
dpkg-deb -x "$deb" "$work/root"
for program in tavrel tavrel-lab; do
    desktop="$work/root/usr/share/applications/$program.desktop"
    desktop-file-validate "$desktop" >"$work/validate" 2>&1 && [ ! -s "$work/validate" ] ||
        fail "desktop-file-validate on $program.desktop: $(cat "$work/validate")"
    grep -qx "Exec=$program" "$desktop" || fail "the desktop entry $program.desktop does not start $program"
    grep -qx 'Icon=tavrel' "$desktop" || fail "the desktop entry $program.desktop does not name the icon tavrel"
done
# At every size a PNG signature, then the header's width and height; the scalable one is the SVG drawn at
# the field's 128 x 128
for size in $sizes; do
    icon="$work/root/usr/share/icons/hicolor/${size}x$size/apps/tavrel.png"
    [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the $size px icon is not a PNG"
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs)" = "$size $size" ] ||
        fail "the $size px icon is $(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs), not $size x $size"
done
svg="$work/root/usr/share/icons/hicolor/scalable/apps/tavrel.svg"
head -1 "$svg" | grep -q '^<?xml' && grep -q 'viewBox="0 0 128 128"' "$svg" && [ "$(tail -1 "$svg")" = '</svg>' ] ||
    fail "the scalable icon is not the SVG of the field's 128 x 128"

# The manual pages render without a warning, and the lab's has an entry for every option its help names
# (and --help), and for no other
for page in tavrel tavrel-lab; do
    gzip -dc "$work/root/usr/share/man/man6/$page.6.gz" >"$work/$page.6" || fail "$page.6.gz is not gzipped"
    groff -man -ww -z "$work/$page.6" >"$work/groff.log" 2>&1 && [ ! -s "$work/groff.log" ] ||
        fail "groff warns on $page.6: $(head -5 "$work/groff.log")"
    MANWIDTH=200 man -l "$work/$page.6" 2>/dev/null >"$work/$page.txt"
    grep -q "^NAME" "$work/$page.txt" || fail "man cannot show $page.6"
done
lab="$work/root/usr/bin/tavrel-lab"
"$lab" --help >"$work/help" 2>&1 || fail "the packaged tavrel-lab --help failed"
{ grep -o -- '--[a-z][a-z-]*' "$work/help" && echo --help; } | sort -u >"$work/help-options"
awk '/^[A-Z]/ { options = ($1 == "OPTIONS") } options && /^       -/' "$work/tavrel-lab.txt" |
    grep -o -- '--[a-z][a-z-]*' | sort -u >"$work/page-options"
[ "$(wc -l <"$work/help-options")" -gt 10 ] && diff "$work/help-options" "$work/page-options" >/dev/null ||
    fail "the lab's help and its manual page's options differ: $(diff "$work/help-options" "$work/page-options" | head -5)"

# ... and its FILES section names each example shipped, and none that is not
awk '/^[A-Z]/ { files = ($1 == "FILES") } files' "$work/tavrel-lab.txt" |
    grep -o '[a-z-]*\.\(rules\|sweep\|interventions\)' | sort -u >"$work/named-examples"
diff "$work/examples" "$work/named-examples" >/dev/null ||
    fail "the lab's manual page and the examples differ: $(diff "$work/examples" "$work/named-examples" | head -5)"

# The installed lab's help holds away from the source tree: no folder of it, no source file, no project root,
# and it sends the reader to the page the package ships
"$lab" --rules-help >>"$work/help" 2>&1 || fail "the packaged tavrel-lab --rules-help failed"
for folder in $(cd "$source" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' | sed 's|^\./||'); do
    ! grep -q "\b$folder/" "$work/help" || fail "the installed help names the source tree's $folder/: $(grep "\b$folder/" "$work/help")"
done
! grep -Eq '[a-z_]+\.(h|cpp)\b|project root' "$work/help" || fail "the installed help names the source tree: $(grep -E '[a-z_]+\.(h|cpp)\b|project root' "$work/help")"
grep -q 'man tavrel-lab' "$work/help" || fail "the installed help does not send the reader to man tavrel-lab"

# The examples, as installed, played by the installed lab: each rules file's rules are the trace's, and each
# sweep plays a share of its runs
examples="$work/root/usr/share/doc/tavrel/examples"
mkdir -p "$work/played"
for rules in "$examples"/*.rules; do
    name=$(basename "$rules" .rules)
    (cd "$work/played" && "$lab" --headless --frames 600 --player hunter --rules "$rules" --trace "$name.csv") \
        >"$work/played/$name.log" 2>&1 || fail "the example $name.rules did not play: $(cat "$work/played/$name.log")"
    for rule in $(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$rules"); do
        head -1 "$work/played/$name.csv" | grep -q " $rule\b" || fail "$name.rules: $rule is not among the trace's rules"
    done
done
for sweep in "$examples"/*.sweep; do
    name=$(basename "$sweep" .sweep)
    (cd "$work/played" && "$lab" --sweep "$sweep" --out "$name" --shard 1/40 --jobs 2) >"$work/played/$name.log" 2>&1 ||
        fail "the example $name.sweep did not play: $(cat "$work/played/$name.log")"
    cmp -s "$sweep" "$work/played/$name/sweep.txt" && [ "$(wc -l <"$work/played/$name/runs.csv")" -gt 1 ] ||
        fail "the example $name.sweep made no runs"
done

# Without a display the installed game's command says so itself, naming itself as typed, or as tavrel when
# PATH finds it; with -display the game is left to open the display it names, as it does
expected="No X display: run the game on a desktop, or under a virtual one with xvfb-run -s '-screen 0 1024x768x24'"
game="$work/root/usr/bin/tavrel"
env -u DISPLAY "$game" >"$work/nodisplay" 2>&1
[ $? -eq 1 ] && [ "$(cat "$work/nodisplay")" = "$expected $game" ] || fail "tavrel without a display: $(cat "$work/nodisplay")"
(cd "$work" && env -u DISPLAY PATH="$work/root/usr/bin:$PATH" tavrel) >"$work/nodisplay" 2>&1
[ $? -eq 1 ] && [ "$(cat "$work/nodisplay")" = "$expected tavrel" ] || fail "tavrel on PATH without a display: $(cat "$work/nodisplay")"
# (a display no server holds, so the game's X toolkit reports it; the timeout only in case one does)
timeout 20 env -u DISPLAY "$game" -display :7919 >"$work/nodisplay" 2>&1
[ $? -ne 0 ] && grep -q ':7919' "$work/nodisplay" && ! grep -q 'No X display' "$work/nodisplay" ||
    fail "tavrel -display did not leave the display to the game: $(cat "$work/nodisplay")"
# apt pulls in what the programs link and the renderer GL loads at run time
depends=$(dpkg-deb -f "$deb" Depends)
for package in libglut3.12 libgl1-mesa-dri libx11-6 libstdc++6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the package does not depend on $package: $depends"
done

# --- make install's tree, under DESTDIR and another prefix ------------------------------------------------
DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/tavrel >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install with DESTDIR failed"; }
tree="$work/dest/opt/tavrel"
for file in bin/tavrel bin/tavrel-lab share/tavrel/imagens/agente/10.tga share/applications/tavrel.desktop \
    share/applications/tavrel-lab.desktop share/man/man6/tavrel-lab.6.gz share/doc/tavrel/examples/detection.sweep; do
    [ -e "$tree/$file" ] || fail "no $file under DESTDIR/PREFIX"
done
[ "$(find "$tree/share/tavrel/imagens" -name '*.tga' | wc -l)" -eq 26 ] || fail "not 26 pictures installed"

# The lab started from another directory: its relative file names land there, a replay is read from there
mkdir -p "$work/elsewhere/sub"
(cd "$work/elsewhere" && "$tree/bin/tavrel-lab" --headless --frames 30 --seed 3 --record sub/game.rec \
    --trace game.csv) >"$work/lab.log" 2>&1 || { cat "$work/lab.log"; fail "the installed lab did not run"; }
[ -s "$work/elsewhere/sub/game.rec" ] || fail "the recording did not land where the lab was started"
[ -s "$work/elsewhere/game.csv" ] || fail "the trace did not land where the lab was started"
(cd "$work/elsewhere/sub" && "$tree/bin/tavrel-lab" --headless --replay game.rec) >"$work/replay.log" 2>&1 ||
    { cat "$work/replay.log"; fail "the installed lab did not replay a recording named relative to it"; }

# --- The installed lab's launcher, started from directories of every kind of name ---------------------------
# Each row: the directory's name; the lab's relative recording must land in it, with all of its characters
nl='
'
for name in "spaces, 'quotes', \"doubles\", \$dollars and \\backslashes" "ends in a newline$nl" \
    "-starts with a dash" "$nl"; do
    dir="$work/from/$name"
    mkdir -p -- "$dir"
    (cd -- "$dir" && "$tree/bin/tavrel-lab" --headless --frames 5 --record a.rec) >"$work/row.log" 2>&1 ||
        { cat "$work/row.log"; fail "the installed lab did not run from '$name'"; }
    [ -s "$dir/a.rec" ] || fail "the recording did not land in '$name': $(find "$work/from" -name a.rec)"
    rm -rf -- "$work/from"
done
# A directory removed while the shell stood in it has no name: refused, and nothing written anywhere
mkdir -p "$work/gone"
(cd "$work/gone" && rmdir "$work/gone" && "$tree/bin/tavrel-lab" --headless --frames 5 --record a.rec) \
    >"$work/gone.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the installed lab ran from a removed directory (status $status)"
grep -q "the directory it was started from has no name" "$work/gone.log" ||
    fail "the installed lab did not say why it refused a removed directory: $(cat "$work/gone.log")"
[ -z "$(ls -A "$tree/share/tavrel" | grep -v '^imagens$')" ] || fail "the lab wrote into the data directory"

finish "package"
