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
# From another current folder the game finds its own folder (the one that
# holds it): the pack and the title are found, and it ends as above.
mkdir -p "$tmp/elsewhere"
(cd "$tmp/elsewhere" && U3_APP_DATA_PATH="$tmp/u3" "$game_dir/Kelmora" 2>"$tmp/err2")
code2=$?
[ $code2 -eq 2 ] || { cat "$tmp/err2"; echo "FAIL: exit code $code2 from another folder (2 expected)"; exit 1; }
grep -q 'started the engine core and files ("Kelmora"' "$tmp/err2" || { cat "$tmp/err2"; echo "FAIL: no title from another folder"; exit 1; }
if grep -q "Could not open file" "$tmp/err2"; then cat "$tmp/err2"; echo "FAIL: files not found from another folder"; exit 1; fi
[ $code -eq 2 ] || { echo "FAIL: exit code $code (2: what is not built yet was said)"; exit 1; }
echo "startup: exit $code, settings ${settings#$tmp/}"
