#!/usr/bin/env bash
# Kelmora as a player runs it, under a private Xvfb: the first start shows
# the language screen and Enter writes the choice to the settings; attract
# mode follows; the menu starts a game, the hero is flown by keys for a few seconds, and the menu's
# quit ends the program with exit code 0 and [Sound], [Display],
# [Preferences] written; a second start goes straight to attract mode, a
# copy started meanwhile ends with code 1, and a SIGKILL during the game
# loses nothing that was saved before it.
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
# Under the sanitizer build the system's libraries (D-Bus, the unloaded GL
# driver modules) leave blocks that LeakSanitizer reports at exit and would
# turn into exit code 1; the engine's own heap is checked by its unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

start_game() {
    ./Kelmora >>"$tmp/game.log" 2>&1 &
    game_pid=$!
    # The main window is up once it covers the screen (the splash is smaller).
    for _ in $(seq 600); do
        if xdotool search --name '^Kelmora$' >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    sleep 6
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
# A key held for a few frames (the game reads Esc and Enter while they are
# held) but shorter than the menus' 250 ms repeat.
press() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; sleep 0.4; }
shot() {
    import -window root "$shots/$1.png" 2>/dev/null || { echo "FAIL: no screenshot $1"; exit 1; }
}
colours() { convert "$shots/$1.png" -format %k info:; }

# Quits through the menu: Esc opens it, QUIT is its last item, then YES.
quit_by_menu() {
    press Escape; sleep 0.5
    for _ in 1 2 3 4 5; do press Down; done
    press Return; sleep 0.3
    press Up
    shot quit_box
    press Return
}
# The per-user folder's files other than the settings, with their checksums
# (start-up itself rewrites [Display] of the settings, which are compared
# line by line instead).
saved_state() { (cd "$tmp/xdg" && find . -type f ! -name Kelmora.ini | sort | xargs -r md5sum); }

# ---- First start: the language screen; Enter chooses the highlighted one.
start_game
kill -0 "$game_pid" 2>/dev/null || { cat "$tmp/game.log"; echo "FAIL: the game did not start"; exit 1; }
shot language_screen
n=$(colours language_screen)
[ "$n" -ge 20 ] || { echo "FAIL: the language screen has $n colours (a blank screen?)"; exit 1; }
settings=$(find "$tmp/xdg" -name 'Kelmora.ini' | head -1)
[ -n "$settings" ] || { echo "FAIL: no settings file"; exit 1; }
! grep -q '^Language=' "$settings" || { echo "FAIL: a language in the settings before the choice"; exit 1; }
press Return
sleep 2
grep -q '^Language=' "$settings" || { cat "$settings"; echo "FAIL: the choice was not written to the settings"; exit 1; }
shot attract
diff=$(compare -metric AE "$shots/language_screen.png" "$shots/attract.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -gt 100000 ] 2>/dev/null || { echo "FAIL: attract mode looks like the language screen ($diff pixels)"; exit 1; }

# ---- A game from the menu, played by keys: fly right and up, fire.
press Escape; sleep 0.5
press Return
sleep 3
shot game_start
xdotool keydown Right; sleep 1.5; xdotool keydown Up; sleep 1; xdotool keyup Up; sleep 0.5; xdotool keyup Right
press space
shot playing
diff=$(compare -metric AE "$shots/game_start.png" "$shots/playing.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -gt 1000 ] 2>/dev/null || { echo "FAIL: the picture did not change while playing ($diff pixels)"; exit 1; }

# ---- The menu's quit ends in order, with exit code 0.
quit_by_menu
wait_game 60
code=$?
[ $code -eq 0 ] || { tail -20 "$tmp/game.log"; echo "FAIL: the quit ended with $code (0 expected)"; exit 1; }
for section in Sound Display Preferences Application System; do
    grep -q "^\[$section\]" "$settings" || { cat "$settings"; echo "FAIL: no [$section] in the settings"; exit 1; }
done
grep -q '^SoundVolume=' "$settings" || { cat "$settings"; echo "FAIL: [Sound] not written by the sound manager"; exit 1; }
grep -q '^Textured_Sky=' "$settings" || { cat "$settings"; echo "FAIL: [Preferences] not written"; exit 1; }
saved_state >"$tmp/saved.md5"
cp "$settings" "$tmp/saved.ini"

# ---- A second start goes straight to attract mode; a SIGKILL during its
# game loses nothing that was saved.
start_game
shot second_start
diff=$(compare -metric AE "$shots/language_screen.png" "$shots/second_start.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -gt 100000 ] 2>/dev/null || { echo "FAIL: the second start shows the language screen ($diff pixels)"; exit 1; }
press Escape; sleep 0.5
press Return
sleep 2
xdotool keydown Right; sleep 1; xdotool keyup Right
# ---- A second copy ends at once (display init refuses it), with code 1.
timeout 30 ./Kelmora >"$tmp/second.log" 2>&1
second=$?
[ $second -eq 1 ] || { cat "$tmp/second.log"; echo "FAIL: a second copy ended with $second (1 expected)"; exit 1; }
kill -0 "$game_pid" 2>/dev/null || { echo "FAIL: the first copy ended with the second"; exit 1; }

kill -9 "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=
saved_state | cmp -s - "$tmp/saved.md5" || { saved_state | diff "$tmp/saved.md5" -; echo "FAIL: the per-user files changed under a SIGKILL"; exit 1; }
# Every saved line of the sound, preferences and language settings is kept.
awk '/^\[/{keep = ($0 == "[Sound]" || $0 == "[Preferences]" || $0 == "[Application]")} keep' "$tmp/saved.ini" |
while IFS= read -r line; do
    grep -Fxq -- "$line" "$settings" || { echo "FAIL: '$line' lost from the settings under a SIGKILL"; exit 1; }
done || exit 1
# The lock died with the killed copy: a new start runs and quits as before
# (should a busy machine drop a key of the menu's quit, the window's close
# takes the same ordered shutdown).
start_game
quit_by_menu
wait_game 30
code=$?
if [ $code -eq 124 ]; then
    xdotool search --name '^Kelmora$' windowclose 2>/dev/null || xdotool key alt+F4
    wait_game 30
    code=$?
fi
[ $code -eq 0 ] || { tail -20 "$tmp/game.log"; echo "FAIL: the start after a SIGKILL ended with $code"; exit 1; }
echo "e2e: language screen $n colours; screenshots in $shots"
