#!/usr/bin/env bash
# package_test.sh -- the Debian package and the install tree, checked from outside: the package's files and
# dependencies, an install under DESTDIR with another prefix, and the installed lab run from another
# directory, its files landing there. Usage: package_test.sh BUILD_DIR SOURCE_DIR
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
for file in /usr/bin/tavrel /usr/bin/tavrel-lab /usr/libexec/tavrel/tavrel /usr/libexec/tavrel/tavrel-lab \
    /usr/share/applications/tavrel.desktop /usr/share/icons/hicolor/128x128/apps/tavrel.png; do
    grep -qx "$file" "$work/files" || fail "the package has no $file"
done
# Every picture the game loads, at the path it loads it from, below the data directory
(cd "$source" && find imagens -name '*.tga' | sort) >"$work/pictures"
[ "$(wc -l <"$work/pictures")" -eq 26 ] || fail "the source tree has $(wc -l <"$work/pictures") pictures, not 26"
sed -n 's|^/usr/share/tavrel/\(imagens/.*\.tga\)$|\1|p' "$work/files" | sort >"$work/packed"
diff "$work/pictures" "$work/packed" >/dev/null || fail "the packaged pictures differ: $(diff "$work/pictures" "$work/packed" | head -5)"
# The entry starts an installed command and shows an installed icon
dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/tavrel.desktop"
grep -qx 'Exec=tavrel' "$desktop" || fail "the desktop entry does not start tavrel"
grep -qx 'Icon=tavrel' "$desktop" || fail "the desktop entry does not name the icon tavrel"
# A PNG signature, then the header's width and height
icon="$work/root/usr/share/icons/hicolor/128x128/apps/tavrel.png"
[ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
[ "$(od -An -tu1 -j16 -N8 "$icon" | xargs)" = "0 0 0 128 0 0 0 128" ] || fail "the icon is not 128 x 128"
# apt pulls in what the programs link and the renderer GL loads at run time
depends=$(dpkg-deb -f "$deb" Depends)
for package in libglut3.12 libgl1-mesa-dri libx11-6 libstdc++6; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the package does not depend on $package: $depends"
done

# --- make install's tree, under DESTDIR and another prefix ------------------------------------------------
DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/tavrel >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install with DESTDIR failed"; }
tree="$work/dest/opt/tavrel"
for file in bin/tavrel bin/tavrel-lab share/tavrel/imagens/agente/10.tga share/applications/tavrel.desktop; do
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
