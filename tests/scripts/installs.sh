#!/usr/bin/env bash
# What scripts/run and scripts/test install, and what they say first. Each
# runs on a copy of the scripts whose building, testing and starting are
# stand-ins, with stand-ins for id, sudo, dpkg-query and apt-get in the PATH:
# nothing is installed, built or started.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What running the suite needs: the compiler, CMake, Qt's development and
# runtime packages (X11 and Wayland platform plugins, SVG, D-Bus, the
# translation tools and Qt's own translations), the X library (and
# pkg-config to find it), the desktop's file types and the fonts.
run_list="build-essential cmake fonts-dejavu-core fonts-liberation2 libgl-dev libqt6svg6
libqt6dbus6 libxcb1-dev pkgconf qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
qt6-wayland qt6-l10n-tools qt6-tools-dev qt6-translations-l10n shared-mime-info"
# Some of what testing, packaging and benchmarking add.
test_extras="cups libreoffice-writer-nogui lintian mtpaint qt6-gtk-platformtheme sway valgrind xvfb"

tree=$scratch/tree
mkdir -p "$tree/scripts" "$tree/tests/package" "$tree/build/src" "$scratch/bin"
cp "$root"/scripts/{lib.sh,run,test} "$root"/scripts/packages-*.txt "$tree/scripts/"
for stand_in in scripts/package tests/package/check_package.sh build/src/tavrin; do
    printf '#!/bin/sh\nexit 0\n' >"$tree/$stand_in"
    chmod +x "$tree/$stand_in"
done
stub() {
    printf '#!/bin/bash\n%s\n' "$2" >"$scratch/bin/$1"
    chmod +x "$scratch/bin/$1"
}
# $FAKE_UID is the user; $MISSING says whether every package is missing
# or none; sudo and apt-get leave a line in the output and in the log.
stub id 'echo "$FAKE_UID"'
stub dpkg-query '[ "$MISSING" = all ] || echo "install ok installed"'
stub sudo 'echo "[sudo asks for the password]"; echo "sudo $*" >>"$LOG"; "$@"'
stub apt-get 'echo "apt-get $*" >>"$LOG"'
for tool in cmake ctest; do stub "$tool" 'exit 0'; done

sorted() { tr ' \n' '\n\n' | grep . | sort -u; }

passed=0 failed=0
check() {
    local name=$1 script=$2 uid=$3 missing=$4
    local log=$scratch/$name.log out reasons=() installed expected
    : >"$log"
    out=$(cd "$scratch" && env PATH="$scratch/bin:$PATH" FAKE_UID=$uid MISSING=$missing LOG=$log \
        DISPLAY=:99 "$tree/scripts/$script" 2>&1) || reasons+=("exit $?")
    installed=$(grep -m1 '^apt-get .*install' "$log" | sed 's/.*--no-install-recommends//' | sorted)
    if [ "$missing" = none ]; then
        [ -s "$log" ] && reasons+=("asked or installed: $(cat "$log")")
        [ -n "$out" ] && reasons+=("said: $out")
    else
        expected=$(printf '%s\n' "$run_list" | sorted)
        if [ "$script" = run ]; then
            [ "$installed" = "$expected" ] || reasons+=("installed: $(echo $installed)")
        else
            missing_extra=$(comm -23 <(printf '%s\n' "$run_list $test_extras" | sorted) \
                <(printf '%s\n' "$installed"))
            [ -z "$missing_extra" ] || reasons+=("did not install: $(echo $missing_extra)")
        fi
        if [ "$uid" = 0 ]; then
            grep -q '^sudo' "$log" && reasons+=("used sudo as root")
            grep -q '^apt-get update' "$log" || reasons+=("no apt-get update")
        else
            # Every package is named before sudo asks anything.
            before=$(printf '%s\n' "$out" | sed '/\[sudo asks/,$d')
            for pkg in $installed; do
                tr -s ' \n' '\n\n' <<<"$before" | grep -qx -- "$pkg" ||
                    reasons+=("$pkg not named before sudo")
            done
            grep -q '^sudo apt-get update' "$log" || reasons+=("no sudo apt-get update")
        fi
    fi
    if [ ${#reasons[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "PASS $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name: ${reasons[*]}"
        echo "output: $out"
    fi
}

#     name                  script uid  missing
check run_user_missing      run    1000 all
check run_user_nothing      run    1000 none
check run_root_missing      run    0    all
check test_user_missing     test   1000 all
check test_user_nothing     test   1000 none
check test_root_missing     test   0    all

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
