#!/usr/bin/env bash
# Kelmora without a display: it starts the engine core and files, makes the
# settings file from Default.ini in the per-user folder, fails at display
# init (fatal), gives back what it took (the heap statistics are written by
# the memory manager's stop) and ends with exit code 1.
set -u
game_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$game_dir" || { echo "no game folder $game_dir"; exit 1; }
mkdir -m 700 "$tmp/run"
# With XDG_DATA_HOME the settings land in "Tornvik/<title>" below it.
env -u DISPLAY -u WAYLAND_DISPLAY -u U3_APP_DATA_PATH SDL_VIDEODRIVER=offscreen-none SDL_AUDIODRIVER=dummy \
    XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/xdg" timeout 60 ./Kelmora 2>"$tmp/err"
code=$?
cat "$tmp/err"
[ $code -eq 1 ] || { echo "FAIL: exit code $code without a display (1 expected)"; exit 1; }
settings=$(find "$tmp/xdg/Tornvik" -name '*.ini' | head -1)
[ -n "$settings" ] || { echo "FAIL: no settings file in the per-user folder"; exit 1; }
grep -q '^UsedHeap=' "$settings" || { echo "FAIL: no [System] statistics written by the release"; exit 1; }
# With U3_APP_DATA_PATH (an existing folder) the settings land there instead.
mkdir -p "$tmp/u3"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen-none XDG_RUNTIME_DIR="$tmp/run" U3_APP_DATA_PATH="$tmp/u3" \
    XDG_DATA_HOME="$tmp/xdg2" timeout 60 ./Kelmora 2>/dev/null
[ -n "$(find "$tmp/u3" -name '*.ini')" ] || { echo "FAIL: no settings file in the U3 folder"; exit 1; }
# From another current folder the game finds its own folder: the pack is found.
mkdir -p "$tmp/elsewhere"
(cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen-none XDG_RUNTIME_DIR="$tmp/run" \
    U3_APP_DATA_PATH="$tmp/u3" timeout 60 "$game_dir/Kelmora" 2>"$tmp/err2")
code2=$?
[ $code2 -eq 1 ] || { cat "$tmp/err2"; echo "FAIL: exit code $code2 from another folder (1 expected)"; exit 1; }
if grep -q "Could not open file" "$tmp/err2"; then cat "$tmp/err2"; echo "FAIL: files not found from another folder"; exit 1; fi
echo "startup: exit $code, settings ${settings#$tmp/}"
