#!/usr/bin/env bash
# Kelmora as a player runs it, under a private Xvfb: it starts into the game
# (the splash, then level 1), a second copy started meanwhile ends with code
# 1, the hero is flown by keys for a few seconds, Esc quits with exit code 0
# and the settings hold [Sound], [Display], [Preferences] and the language;
# a SIGKILL during a later game loses none of what was saved before it.
set -u
game_dir=$1
shots=$2
for tool in Xvfb xdotool import convert; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
tmp=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$shots" "$tmp/xdg"
mkdir -m 700 "$tmp/run"
cd "$game_dir" || { echo "FAIL: no game folder $game_dir"; exit 1; }

exec 3>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$tmp/displayfd")"
export XDG_DATA_HOME="$tmp/xdg" XDG_RUNTIME_DIR="$tmp/run"
unset U3_APP_DATA_PATH WAYLAND_DISPLAY

start_game() {
    ./Kelmora >>"$tmp/game.log" 2>&1 &
    game_pid=$!
    # The main window is up once it covers the screen (the splash is smaller).
    for _ in $(seq 200); do
        if xdotool search --name '^Kelmora$' >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    sleep 4
}
# Waits for the game to end (at most $1 seconds); its exit code, or 124.
wait_game() {
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            wait "$game_pid"
            local code=$?
            game_pid=
            return $code
        fi
        sleep 0.1
    done
    return 124
}
# A key held for a few frames (the game reads Esc while it is held).
press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; }
shot() {
    import -window root "$shots/$1.png" 2>/dev/null || { echo "FAIL: no screenshot $1"; exit 1; }
}
colours() { convert "$shots/$1.png" -format %k info:; }

# ---- First start: straight into level 1 (no language screen is built yet).
start_game
kill -0 "$game_pid" 2>/dev/null || { cat "$tmp/game.log"; echo "FAIL: the game did not start"; exit 1; }
shot first_start
n=$(colours first_start)
[ "$n" -ge 50 ] || { echo "FAIL: the first frame has $n colours (a blank screen?)"; exit 1; }

# ---- A second copy ends at once (display init refuses it), with code 1.
timeout 30 ./Kelmora >"$tmp/second.log" 2>&1
second=$?
[ $second -eq 1 ] || { cat "$tmp/second.log"; echo "FAIL: a second copy ended with $second (1 expected)"; exit 1; }
kill -0 "$game_pid" 2>/dev/null || { echo "FAIL: the first copy ended with the second"; exit 1; }

# ---- Play by keys: fly right and up for a few seconds; the picture moves.
window=$(xdotool search --name '^Kelmora$' | head -1)
xdotool windowfocus "$window" 2>/dev/null
xdotool keydown Right; sleep 1.5; xdotool keydown Up; sleep 1; xdotool keyup Up; sleep 0.5; xdotool keyup Right
xdotool key space
sleep 0.5
shot playing
diff=$(compare -metric AE "$shots/first_start.png" "$shots/playing.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -gt 1000 ] 2>/dev/null || { echo "FAIL: the picture did not change while playing ($diff pixels)"; exit 1; }

# ---- Esc quits in order, with exit code 0.
press Escape
wait_game 30
code=$?
[ $code -eq 0 ] || { cat "$tmp/game.log"; echo "FAIL: the quit ended with $code (0 expected)"; exit 1; }
settings=$(find "$tmp/xdg" -name 'Kelmora.ini' | head -1)
[ -n "$settings" ] || { echo "FAIL: no settings file"; exit 1; }
for section in Sound Display Preferences Application System; do
    grep -q "^\[$section\]" "$settings" || { cat "$settings"; echo "FAIL: no [$section] in the settings"; exit 1; }
done
grep -q '^Language=' "$settings" || { cat "$settings"; echo "FAIL: no language in the settings"; exit 1; }
grep -q '^SoundVolume=' "$settings" || { cat "$settings"; echo "FAIL: [Sound] not written by the sound manager"; exit 1; }
cp "$settings" "$tmp/saved.ini"

# ---- A SIGKILL during play loses nothing that was saved before it.
start_game
xdotool key Right Right
sleep 1
kill -9 "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=
cmp -s "$settings" "$tmp/saved.ini" || { diff "$tmp/saved.ini" "$settings"; echo "FAIL: the settings changed under a SIGKILL"; exit 1; }
# The lock died with the killed copy: a new start runs and quits as before.
start_game
press Escape
wait_game 30
code=$?
[ $code -eq 0 ] || { cat "$tmp/game.log"; echo "FAIL: the start after a SIGKILL ended with $code"; exit 1; }
echo "e2e: first frame $n colours, playing frame differs by $diff pixels; screenshots in $shots"
