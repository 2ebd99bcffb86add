#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need, and only the missing ones.
# Silent when everything is present. Usage: tools/deps.sh [extra-package ...]
set -euo pipefail

packages=(
    g++ make cmake pkg-config       # toolchain
    freeglut3-dev libglu1-mesa-dev  # GLUT, GL and GLU headers and libraries
    libgl1-mesa-dri                 # Mesa's software renderer (llvmpipe)
    googletest libgtest-dev         # unit and GL tests
    xvfb xdotool x11-utils          # window tests: a private X server, real input events, xwininfo
    libx11-dev libxdamage-dev       # the end-to-end tests read the screen back and count shown frames
    clang libclang-rt-14-dev        # the libFuzzer target
    valgrind                        # the soak under memcheck
    libimgui-dev                    # the lab's panels: tavrel-lab and its window tests (make lab, make test)
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo)
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root, then run make again:" >&2
    echo "    sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing missing packages: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
