#!/usr/bin/env bash
# scripts/run without a display: one clear line on stderr, a non-zero exit,
# and nothing installed or built.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run" 2>&1 >/dev/null)
code=$?
lines=$(printf '%s\n' "$out" | grep -c .)
if [ "$code" -ne 0 ] && [ "$lines" -eq 1 ] && printf '%s' "$out" | grep -q 'no display'; then
    echo "1 passed, 0 failed"
    exit 0
fi
echo "exit $code, output: $out"
echo "0 passed, 1 failed"
exit 1
