#!/usr/bin/env bash
# Installs the Debian packages of the named groups (tools/packages/GROUP.txt), and only the missing ones.
# Silent when everything is present. Usage: tools/deps.sh GROUP [GROUP ...]   e.g. tools/deps.sh game test
set -euo pipefail
groups_dir="$(cd "$(dirname "$0")" && pwd)/packages"

if [ $# -eq 0 ]; then
    echo "usage: tools/deps.sh GROUP [GROUP ...]; groups:" $(cd "$groups_dir" && ls -- *.txt | sed 's/\.txt$//') >&2
    exit 2
fi

packages=()
for group in "$@"; do
    list="$groups_dir/$group.txt"
    if [ ! -f "$list" ]; then
        echo "tools/deps.sh: no package group '$group' (no $list)" >&2
        exit 2
    fi
    # One or more names a line; a '#' starts a comment
    read -r -a names <<<"$(sed -e 's/#.*//' "$list" | xargs)"
    packages+=("${names[@]}")
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        # Two groups may name the same package
        case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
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

echo "Installing missing packages ($*): ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
