#!/usr/bin/env bash
# Checks the Debian package as a user's machine meets it: the desktop entry
# and the AppStream metadata validate clean, lintian finds no error, and the
# package installs, starts from the PATH, and leaves nothing behind when it
# is removed.
#
#     tests/package/check_package.sh PACKAGE.deb
set -euo pipefail

deb=$(realpath "$1")
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
installed="" app="" xvfb=""
# Whichever way the script ends: the program and its X server stopped, the
# package removed if this installed it, the scratch folder gone.
cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    if [ -n "$installed" ]; then as_root dpkg --purge tavrin >/dev/null 2>&1 || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$scratch/root"
desktop=$(ls "$scratch"/root/usr/share/applications/*.desktop)
metainfo=$(ls "$scratch"/root/usr/share/metainfo/*.metainfo.xml)

# No errors, no warnings, not even hints.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
echo "PASS desktop-file-validate $(basename "$desktop")"

out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
if grep -qE '^[EW]:' <<<"$out"; then fail "appstreamcli: $out"; fi
echo "PASS appstreamcli validate --no-net $(basename "$metainfo")"
[ "$(basename "$desktop" .desktop)" = "$(basename "$metainfo" .metainfo.xml)" ] ||
    fail "the desktop entry and the metadata have different ids"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
    fail "the metadata does not launch $(basename "$desktop")"

# File managers offer the suite for what it opens: the entry takes files,
# and the metadata names the same types.
grep -qx 'Exec=tavrin %F' "$desktop" || fail "the desktop entry does not pass files: $(grep ^Exec= "$desktop")"
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
for t in application/rtf image/bmp image/png image/jpeg image/gif; do
    grep -qx "$t" <<<"$types" || fail "the desktop entry does not open $t"
done
provided=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)
[ "$types" = "$provided" ] || fail "the metadata's media types differ from the desktop entry's"
echo "PASS the desktop entry and the metadata open RTF and pictures"

# Errors fail; what else lintian says is shown.
out=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports errors: $out"
out=$(grep -v 'running with root privileges' <<<"$out" || true)
echo "PASS lintian (no errors)${out:+; it says:}"
[ -z "$out" ] || echo "$out"

# Installed on this machine, started from the PATH, removed again.
if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q 'install ok installed'; then
    fail "tavrin is installed here already; the check installs and removes it, so remove it first"
fi
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
installed=yes
as_root dpkg -i "$deb" >/dev/null
[ "$(command -v tavrin)" = /usr/bin/tavrin ] || fail "tavrin is not on the PATH after dpkg -i"

Xvfb -displayfd 1 -screen 0 1280x800x24 >"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$scratch/display")"
mkdir -m 700 "$scratch/runtime"
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb tavrin &
app=$!
if ! timeout 30 xdotool search --sync --onlyvisible --name '^Tavrin Dovra to Go' >/dev/null; then
    fail "the installed tavrin showed no window"
fi
# Either may have ended already.
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
xvfb=""
echo "PASS installed: tavrin on the PATH starts and shows its window"

as_root dpkg --purge tavrin >/dev/null
installed=""
left=""
for f in $files; do [ -e "$f" ] && left="$left $f"; done
[ -d /usr/share/doc/tavrin ] && left="$left /usr/share/doc/tavrin"
[ -z "$left" ] || fail "left behind after removal:$left"
! dpkg-query -W tavrin >/dev/null 2>&1 || fail "dpkg still knows the package after --purge"
echo "PASS removed: nothing left behind"
