"""The attract mode's recorded demos, made from the readable scripts in
content/demos.

A "#" line of "data\\demos.txt" names a demo file "level\\NAME.dem"; its
source is the script content/demos/NAME.txt: the controls held at every step
of a new game, one "COUNT CONTROLS" line per run of equal steps (the letters
u d l r f, or "-" for none), first line "# kelmora_headless --level N ..."
naming the level and how the script was made. The build plays each script
with the headless driver (kelmora_headless --script ... --demo ...), which
records the demo file as the game reads it: the movement byte of every step
after the entry glide and the random values the game drew. A demo whose hero
is hit fails the build, so that every demo plays to its end with the lives it
began with.
"""
import os
import re
import subprocess

from . import texts

LIST = "data\\demos.txt"
NAME = re.compile(r"^level\\([a-z0-9_]+)\.dem$")
HEADER = re.compile(r"^# kelmora_headless --level ([1-9][0-9]*)\b")
LINE = re.compile(r"^([1-9][0-9]*) ([udlrf]+|-)$")


class DemoError(ValueError):
    pass


def entries(made):
    """The demo file names of the list's "#" lines, in order."""
    return [l[1:].decode("ascii") for l in texts.crlf_lines(LIST, made[LIST]) if l.startswith(b"#")]


def script_path(src, name):
    m = NAME.match(name)
    if m is None:
        raise DemoError("%s: a demo is named level\\NAME.dem (lower case, digits, _), not %s" % (LIST, name))
    return os.path.join(src, "demos", m.group(1) + ".txt")


def read_script(path):
    """(level, steps) of a script; raises DemoError on a line the driver would refuse."""
    try:
        lines = open(path, encoding="ascii").read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise DemoError("%s: %s" % (path, e))
    m = HEADER.match(lines[0]) if lines else None
    if m is None:
        raise DemoError("%s:1: the first line is \"# kelmora_headless --level N ...\"" % path)
    steps = 0
    for n, line in enumerate(lines[1:], 2):
        if not line or line.startswith("#"):
            continue
        run = LINE.match(line)
        if run is None:
            raise DemoError("%s:%d: expected COUNT CONTROLS (letters u d l r f, or -)" % (path, n))
        steps += int(run.group(1))
    if steps == 0:
        raise DemoError("%s: the script holds no steps" % path)
    return int(m.group(1)), steps


def check_sources(src, made):
    """Every "#" entry has its script and every script is named by the list."""
    named = set()
    for name in entries(made):
        path = script_path(src, name)
        if not os.path.isfile(path):
            raise DemoError("%s: %s has no script %s" % (LIST, name, path))
        read_script(path)
        named.add(os.path.basename(path))
    folder = os.path.join(src, "demos")
    for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if f.endswith(".txt") and f not in named:
            raise DemoError("content/demos/%s: no \"#\" line of %s names its demo" % (f, LIST))


def fields(lines, start):
    """The KEY=VALUE words of the first line that begins with `start`."""
    for line in lines:
        if line.startswith(start):
            return dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
    return {}


def record(src, game, headless, made):
    """Plays every script in the game folder `game` (its levels already
    written there) and adds the demo files to `made`; returns one summary
    line per demo for the contact sheet."""
    summary = []
    for name in entries(made):
        path = script_path(src, name)
        level, steps = read_script(path)
        out = os.path.join(game, name.replace("\\", "/"))
        r = subprocess.run([headless, "-C", game, "--level", str(level), "--script", os.path.abspath(path),
                            "--steps", str(steps), "--demo", os.path.abspath(out)], capture_output=True, text=True)
        # The driver prints "end=... score=N ..." and then "demo level=N steps=S
        # rands=R hit=H", whose steps are the demo's own (the end line counts the glide).
        lines = r.stdout.splitlines()
        end = fields(lines, "end=")
        said = fields(lines, "demo ")
        if r.returncode != 0 or "hit" not in said or "score" not in end:
            raise DemoError("%s: the headless driver failed (%d): %s" % (path, r.returncode,
                                                                         (r.stdout + r.stderr).strip()))
        if said["hit"] != "0":
            raise DemoError("%s: the hero is hit while the demo plays (its end: %s)" % (path, r.stdout.strip()))
        with open(out, "rb") as f:
            made[name] = f.read()
        summary.append("%s level %d: %s steps (%.1f s), %s random values, score %s" % (
            name, level, said["steps"], int(said["steps"]) / 100.0, said["rands"], end["score"]))
    return summary
