#!/usr/bin/env python3
"""A page to listen to the game's sound effects and songs in one place.

    listening_page.py --game build/kelmora --out build/content-sheet/listen \
        --jxmusic build/tools/jxmusic/jxmusic --jxplay build/kelmora/jxplay

Renders every effect and every song to a WAVE file the way the game plays
them, at the volumes of the game folder's Default.ini (what the game applies
at its first start): songs with jxmusic --wav, from their start to where they
first repeat, effects with jxplay --wav, both through the sound manager and
the audio back end's mix. Writes index.html with a player and a spectrogram
for each, its length and its peak and RMS levels (measured with sox).
"""
import argparse
import html
import math
import os
import shutil
import subprocess
import sys


def sox_stat(path):
    r = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    out = {}
    for line in r.stderr.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            try:
                out[k.strip()] = float(v)
            except ValueError:
                pass
    return out


def dbfs(v):
    return 20 * math.log10(v) if v > 0 else float("-inf")


def sound_setting(game, key):
    """A key of Default.ini's [Sound] section (the game's first-start volumes)."""
    section = None
    for line in open(os.path.join(game, "Default.ini"), encoding="latin-1").read().splitlines():
        if line.startswith("["):
            section = line.strip()
        elif section == "[Sound]" and line.startswith(key + "="):
            return int(line[len(key) + 1:])
    sys.exit("listening_page: Default.ini has no [Sound] %s" % key)


def render(tool, src, wav, volume, out):
    """Runs jxmusic or jxplay --wav with its own runtime folder and no message boxes."""
    env = dict(os.environ, JX_NO_MESSAGE_BOX="1", XDG_RUNTIME_DIR=os.path.join(out, ".rt"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    subprocess.run([tool, src, "--wav", wav, "--volume", str(volume)], cwd=out, env=env, check=True,
                   capture_output=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--jxmusic", required=True)
    ap.add_argument("--jxplay", required=True)
    a = ap.parse_args()
    if shutil.which("sox") is None:
        sys.exit("listening_page: sox is not installed (bash tools/dev test installs it)")
    os.makedirs(a.out, exist_ok=True)
    music_volume = sound_setting(a.game, "MusicVolume")
    effects_volume = sound_setting(a.game, "SoundVolume")
    names = [n for n in open(os.path.join(a.game, "content.lst")).read().split() if n.startswith("snd\\")]
    rows = []
    for name in names:
        src = os.path.join(a.game, name.replace("\\", "/"))
        base = os.path.basename(src)
        if base.endswith(".s3m"):
            wav = base + ".wav"
            render(a.jxmusic, os.path.abspath(src), wav, music_volume, a.out)
        else:
            wav = base
            render(a.jxplay, os.path.abspath(src), wav, effects_volume, a.out)
        st = sox_stat(os.path.join(a.out, wav))
        # A spectrogram to look at (the first 16 s of a song).
        subprocess.run(["sox", wav, "-n", "remix", "-", "trim", "0", "16", "spectrogram", "-x", "640", "-y", "160",
                        "-t", name, "-o", wav + ".png"], cwd=a.out, check=True, capture_output=True)
        peak = max(st.get("Maximum amplitude", 0), -st.get("Minimum amplitude", 0))
        rows.append((name, wav, st.get("Length (seconds)", 0), dbfs(peak), dbfs(st.get("RMS     amplitude", 0))))
    with open(os.path.join(a.out, "index.html"), "w") as f:
        f.write("<!doctype html><meta charset=utf-8><title>Kelmora: sounds and music</title>\n"
                "<style>body{font:14px sans-serif;background:#111;color:#eee}td{padding:2px 10px}</style>\n"
                "<h1>Sounds and music</h1><p>Everything as the game plays it (its sound manager and mix, "
                "44.1 kHz stereo) at the volumes of Default.ini: songs at music volume %d, to the point where "
                "they first repeat; effects at effects volume %d.</p><table>\n"
                "<tr><th>file<th>length<th>peak<th>RMS<th>\n" % (music_volume, effects_volume))
        for name, wav, length, peak, rms in rows:
            f.write("<tr><td>%s<td>%.2f s<td>%.1f dBFS<td>%.1f dBFS<td><audio controls preload=none src=\"%s\"></audio>"
                    "<tr><td colspan=5><img src=\"%s.png\" alt=\"spectrogram\">\n"
                    % (html.escape(name), length, peak, rms, html.escape(wav), html.escape(wav)))
        f.write("</table>\n")
    for name, wav, length, peak, rms in rows:
        print("%-18s %7.2f s  peak %6.1f dBFS  RMS %6.1f dBFS" % (name, length, peak, rms))


if __name__ == "__main__":
    main()
