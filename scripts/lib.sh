# Shared by scripts/run and scripts/test.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages LIST...: installs the missing packages of the named lists,
# scripts/packages-LIST.txt. When nothing is missing it asks nothing; as a
# user it says what it is about to install before sudo asks for a password.
ensure_packages() {
    local list pkg wanted=() missing=()
    for list in "$@"; do
        mapfile -t -O "${#wanted[@]}" wanted < <(awk '!/^[[:space:]]*(#|$)/ { print $1 }' \
            "$ROOT/scripts/packages-$list.txt")
    done
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        local me
        me="scripts/$(basename "$0")"
        if ! command -v sudo >/dev/null; then
            echo "$me: these Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root, or install sudo, and run $me again." >&2
            exit 1
        fi
        echo "$me needs these Debian packages, which are missing:"
        echo "    ${missing[*]}"
        echo "It installs them with sudo apt-get; sudo may ask for your password."
    else
        echo "Installing: ${missing[*]}"
    fi
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The compiler cache's options, where there is one: a build after a small
# change (or of a fresh checkout of the same sources) takes seconds.
compiler_cache() {
    if command -v ccache >/dev/null; then
        echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
    fi
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    # shellcheck disable=SC2046 # the options are words of their own
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $(compiler_cache) "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}
