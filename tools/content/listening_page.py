#!/usr/bin/env python3
"""A page to listen to the game's sound effects and songs in one place.

    listening_page.py --game build/kelmora --out build/content-sheet/listen

Copies every effect, renders every song to a WAVE file with openmpt123 and
writes index.html with a player and a spectrogram for each, its length and
its peak and RMS levels (measured with sox). Uses the outside references (openmpt123, sox) until the
game's own mixer can render the songs.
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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    for tool in ("openmpt123", "sox"):
        if shutil.which(tool) is None:
            sys.exit("listening_page: %s is not installed (bash tools/dev test installs it)" % tool)
    os.makedirs(a.out, exist_ok=True)
    names = [n for n in open(os.path.join(a.game, "content.lst")).read().split() if n.startswith("snd\\")]
    rows = []
    for name in names:
        src = os.path.join(a.game, name.replace("\\", "/"))
        base = os.path.basename(src)
        if base.endswith(".s3m"):
            shutil.copy(src, os.path.join(a.out, base))
            subprocess.run(["openmpt123", "--quiet", "--render", "--force", "--output-type", "wav", base],
                           cwd=a.out, check=True, capture_output=True)
            wav = base + ".wav"
            os.remove(os.path.join(a.out, base))
        else:
            wav = base
            shutil.copy(src, os.path.join(a.out, wav))
        st = sox_stat(os.path.join(a.out, wav))
        # A spectrogram to look at (the first 16 s of a song).
        subprocess.run(["sox", wav, "-n", "remix", "-", "trim", "0", "16", "spectrogram", "-x", "640", "-y", "160",
                        "-t", name, "-o", wav + ".png"], cwd=a.out, check=True, capture_output=True)
        peak = max(st.get("Maximum amplitude", 0), -st.get("Minimum amplitude", 0))
        rows.append((name, wav, st.get("Length (seconds)", 0), dbfs(peak), dbfs(st.get("RMS     amplitude", 0))))
    with open(os.path.join(a.out, "index.html"), "w") as f:
        f.write("<!doctype html><meta charset=utf-8><title>Kelmora: sounds and music</title>\n"
                "<style>body{font:14px sans-serif;background:#111;color:#eee}td{padding:2px 10px}</style>\n"
                "<h1>Sounds and music</h1><p>Effects as the game loads them; songs rendered by openmpt123 "
                "(48 kHz, stereo) to the point where they loop.</p><table>\n"
                "<tr><th>file<th>length<th>peak<th>RMS<th>\n")
        for name, wav, length, peak, rms in rows:
            f.write("<tr><td>%s<td>%.2f s<td>%.1f dBFS<td>%.1f dBFS<td><audio controls preload=none src=\"%s\"></audio>"
                    "<tr><td colspan=5><img src=\"%s.png\" alt=\"spectrogram\">\n"
                    % (html.escape(name), length, peak, rms, html.escape(wav), html.escape(wav)))
        f.write("</table>\n")
    for name, wav, length, peak, rms in rows:
        print("%-18s %7.2f s  peak %6.1f dBFS  RMS %6.1f dBFS" % (name, length, peak, rms))


if __name__ == "__main__":
    main()
