#!/usr/bin/env bash
# Makes the MP3 test fixtures in tests/mp3/data with sox and lame (Debian's).
# The files are committed, so the tests need no encoder; run this again only
# to change them. Each is short and covers what its name says; mp3info shows
# what the encoder chose (block types, scfsi, preflag, scalefac_scale, tables).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/data"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cd "$tmp"

# Signals: a -6 dBFS 1 kHz sine (the level check), music-like noise with
# tones and sharp attacks (short, start and stop blocks; MS; scfsi), a
# clicking mono signal and a full-scale square (clipping).
sox -n -r 44100 -c 2 sine.wav synth 1 sine 1000 gain -6
sox -n -r 44100 -c 2 tones.wav synth 1.2 sine 220 sine 330 gain -8
sox -n -r 44100 -c 2 noise.wav synth 1.2 pinknoise pinknoise gain -14
sox -n -r 44100 -c 2 clicks.wav synth 0.01 square 150 pad 0 0.19 repeat 5 gain -4
sox -m tones.wav noise.wav clicks.wav music.wav
sox -n -r 44100 -c 1 mono.wav synth 0.02 square 200 pad 0 0.28 repeat 3 gain -2
sox -n -r 44100 -c 2 square.wav synth 0.5 square 500 gain 0

enc() { lame --quiet -t "$@"; }      # -t: no Info frame, every frame is audio
enc -b 128 sine.wav "$out/sine_m6_44k.mp3"
# The same with lame's Info frame (an information frame without audio) first.
lame --quiet -b 128 sine.wav "$out/sine_m6_44k_info.mp3"
enc -b 128 -m j music.wav "$out/music_44k_joint.mp3"
enc -b 160 -m s music.wav "$out/music_44k_stereo.mp3"
enc -b 320 music.wav "$out/music_44k_320.mp3"
enc -V 0 music.wav "$out/music_44k_vbr.mp3"
enc -b 128 -p music.wav "$out/music_44k_crc.mp3"
enc -b 96 --resample 32 music.wav "$out/music_32k.mp3"
enc -b 128 --resample 48 music.wav "$out/music_48k.mp3"
enc -b 64 --resample 22.05 music.wav "$out/music_22k.mp3"
# 24 kHz: ISO's reference decoder and older FFmpeg end long band 17 at line
# 330, the standard's table and the encoder at 332; a low-pass keeps those
# lines empty so that the reference comparison does not depend on it.
enc -b 64 --resample 24 --lowpass 6 music.wav "$out/music_24k.mp3"
enc -b 32 --resample 16 music.wav "$out/music_16k.mp3"
enc -b 8 --resample 16 -m m music.wav "$out/mono_16k_8kbit.mp3"
enc -b 64 mono.wav "$out/mono_44k_clicks.mp3"
enc -b 320 square.wav "$out/square_full_scale.mp3"
# Refused at open: MPEG 2.5 (8 kHz) and free format.
enc -b 16 --resample 8 sine.wav "$out/refuse_mpeg25.mp3"
sox sine.wav short.wav trim 0 0.15
enc --freeformat -b 400 short.wav "$out/refuse_free_format.mp3" 2>/dev/null || true
# Layer II, for the header that is not Layer III.
ffmpeg -v error -y -i sine.wav -t 0.2 -c:a mp2 -b:a 128k -f mp2 "$out/layer2.mp2"

# Start-up: the first frame's main_data_begin patched to 100, so that it
# reaches back into a reservoir the stream never had and gives no output.
python3 - "$out/music_44k_joint.mp3" "$out/startup_reaching_back.mp3" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# MPEG-1 side information starts after the 4-byte header (no CRC here);
# main_data_begin is its first 9 bits.
mdb = 100
data[4] = mdb >> 1
data[5] = (data[5] & 0x7F) | ((mdb & 1) << 7)
open(sys.argv[2], "wb").write(data)
PY
ls -l "$out"
