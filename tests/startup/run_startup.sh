#!/usr/bin/env bash
# Kelmora starts the engine core and files, makes the settings file from
# Default.ini in the per-user folder, writes the heap statistics at shutdown, names what is not built yet on standard
# error and ends with a non-zero code.
set -u
game_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$game_dir" || { echo "no game folder $game_dir"; exit 1; }
# With XDG_DATA_HOME the settings land in "Tornvik/<title>" below it.
env -u U3_APP_DATA_PATH XDG_DATA_HOME="$tmp/xdg" ./Kelmora 2>"$tmp/err"
code=$?
cat "$tmp/err"
[ $code -ne 0 ] || { echo "FAIL: exit code 0 while the game is not built"; exit 1; }
grep -q "not built yet" "$tmp/err" || { echo "FAIL: no 'not built yet' line"; exit 1; }
settings=$(find "$tmp/xdg/Tornvik" -name '*.ini' | head -1)
[ -n "$settings" ] || { echo "FAIL: no settings file in the per-user folder"; exit 1; }
# A copy of Default.ini, then the heap statistics that shutdown adds.
cmp -s -n "$(stat -c %s Default.ini)" "$settings" Default.ini || { echo "FAIL: $settings does not start as a copy of Default.ini"; exit 1; }
grep -q '^UsedHeap=' "$settings" || { echo "FAIL: no [System] statistics written at shutdown"; exit 1; }
# With U3_APP_DATA_PATH (an existing folder) the settings land there instead.
mkdir -p "$tmp/u3"
U3_APP_DATA_PATH="$tmp/u3" XDG_DATA_HOME="$tmp/xdg2" ./Kelmora 2>/dev/null
[ -n "$(find "$tmp/u3" -name '*.ini')" ] || { echo "FAIL: no settings file in the U3 folder"; exit 1; }
echo "startup: exit $code, settings ${settings#$tmp/}"
