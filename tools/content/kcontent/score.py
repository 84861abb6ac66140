"""The project's text score format, compiled into S3M modules.

A song file (content/music/*.txt) holds, one statement per line (";" starts
a comment):

    title WORDS                 the module's title
    speed N / tempo N           ticks per row and beats-per-minute tempo
    volume N / master N         global volume (0-64) and mixing volume (0-127)
    channel NAME INSTRUMENT [pan=0..15] [vol=0..64] [octave=N] [mode=...]
        mode=notes (the default): a line of notes;
        mode=bass: notes or chord degrees 1 3 5 7 8 of the current chord;
        mode=arp: the chord as an arpeggio (command J) on its root;
        mode=padN: chord tone N (0 root, 1, 2, ...) held in octave=;
        INSTRUMENT "kit": a step line, one character a row, its letters
        mapped to drums: k=kick s=snare r=snare/roll (retriggered).
    pattern NAME [rows=N] [loop=N] [tempo=N] [from=NAME]
        then its lines, indented: "chords C:16 Am:16 ...", "CHANNEL tokens".
        A pattern shorter than 64 rows ends with a pattern break; loop=N
        plays it N+1 times (a pattern loop); from= copies another
        pattern's lines, which the following lines replace per channel.
    order NAME NAME ...

Note tokens are NOTE[:ROWS][FX], with NOTE a name (C4 is middle C), "-" a
rest (the note is cut) or "_" a tie. FX: "~" vibrato, "^" a portamento
from the previous note, ">" a fade (volume slide), "!" an accent. A line
shorter than its pattern repeats to fill it.
"""
from . import s3m, synth

CHORDS = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10), "maj7": (0, 4, 7, 11),
          "sus4": (0, 5, 7), "sus2": (0, 2, 7), "dim": (0, 3, 6), "aug": (0, 4, 8), "6": (0, 4, 7, 9),
          "m6": (0, 3, 7, 9), "add9": (0, 4, 7, 14)}
DEGREES = {"1": 0, "3": 1, "5": 2, "7": 3, "8": -1}


class ScoreError(ValueError):
    pass


def chord(sym):
    """"F#m7" -> (pitch class of the root, intervals)."""
    root = synth.NOTE_NAMES.get(sym[:1].upper())
    if root is None:
        raise ValueError("unknown chord %s" % sym)
    rest = sym[1:]
    if rest.startswith("#"):
        root, rest = root + 1, rest[1:]
    elif rest.startswith("b"):
        root, rest = root - 1, rest[1:]
    if rest not in CHORDS:
        raise ValueError("unknown chord quality %s" % sym)
    return root % 12, CHORDS[rest]


def tokens(line, rows_per_token=1):
    """[(symbol, rows, fx)] of a note line."""
    out = []
    for t in line.split():
        fx = ""
        while t and t[-1] in "~^>!":
            fx = t[-1] + fx
            t = t[:-1]
        sym, _, n = t.partition(":")
        out.append((sym, int(n) if n else rows_per_token, fx))
    return out


def expand(items, rows, what):
    """Repeat a list of (..., length) to fill rows; its length must divide rows."""
    total = sum(i[1] for i in items)
    if total <= 0 or rows % total:
        raise ValueError("%s lasts %d rows, which does not divide the pattern's %d" % (what, total, rows))
    return items * (rows // total)


class Song:
    def __init__(self):
        self.title = "untitled"
        self.speed, self.tempo, self.volume, self.master = 6, 125, 48, 48
        self.channels = []      # dicts
        self.patterns = {}      # name -> {attrs, lines: {name: text}, chords, where}
        self.order = []


def parse(path, text):
    song = Song()
    current = None
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split(";", 1)[0].rstrip()
        if not line.strip():
            continue
        where = "%s:%d" % (path, n)
        words = line.split()
        try:
            if raw[0].isspace():
                if current is None:
                    raise ValueError("an indented line outside a pattern")
                key, rest = words[0], " ".join(words[1:])
                if key != "chords" and key not in [c["name"] for c in song.channels]:
                    raise ValueError("no channel %s" % key)
                lines = current["lines"]
                lines[key] = (lines[key] + " " + rest) if key in current["own"] else rest
                if key not in current["own"]:
                    current["at"][key] = where
                current["own"].add(key)
                continue
            current = None
            kw, args = words[0], words[1:]
            if kw == "title":
                song.title = " ".join(args)
            elif kw in ("speed", "tempo", "volume", "master"):
                setattr(song, kw, int(args[0]))
            elif kw == "channel":
                p = dict(a.split("=", 1) for a in args[2:])
                ch = {"name": args[0], "instrument": args[1], "pan": int(p.pop("pan", 8)),
                      "vol": int(p.pop("vol", 48)), "octave": int(p.pop("octave", 4)),
                      "mode": p.pop("mode", "drums" if args[1] == "kit" else "notes"), "map": p, "where": where}
                song.channels.append(ch)
            elif kw == "pattern":
                p = dict(a.split("=", 1) for a in args[1:])
                base = song.patterns[p["from"]] if "from" in p else None
                if args[0] in song.patterns:
                    raise ValueError("pattern %s is defined twice" % args[0])
                current = {"rows": int(p.get("rows", base["rows"] if base else 64)), "loop": int(p.get("loop", 0)),
                           "tempo": int(p["tempo"]) if "tempo" in p else None,
                           "lines": dict(base["lines"]) if base else {}, "own": set(), "where": where,
                           "at": dict(base["at"]) if base else {}}
                if not 1 <= current["rows"] <= 64:
                    raise ValueError("a pattern has 1 to 64 rows")
                if current["loop"] and current["rows"] < 64:
                    raise ValueError("a looped pattern has 64 rows (its loop end stands on the last)")
                song.patterns[args[0]] = current
            elif kw == "order":
                song.order += args
            else:
                raise ValueError("unknown statement %s" % kw)
        except (ValueError, KeyError, IndexError) as e:
            raise ScoreError("%s: %s" % (where, e))
    if not song.order:
        raise ScoreError("%s: no order" % path)
    for name in song.order:
        if name not in song.patterns:
            raise ScoreError("%s: the order names pattern %s, which is not defined" % (path, name))
    return song


def _place(cells, row, ch):
    c = cells[row][ch]
    if c is None:
        c = cells[row][ch] = s3m.Cell()
    return c


def _note_events(cells, ch, spec, items, inst, chord_at, rows):
    """Write a note or bass line: notes with their effects on the following rows."""
    row = 0
    prev = None
    for sym, length, fx in items:
        if sym == "_":
            row += length
            continue
        c = _place(cells, row, ch)
        if sym == "-":
            c.note = s3m.NOTE_CUT
            row += length
            prev = None
            continue
        if spec["mode"] == "bass" and sym in DEGREES:
            root, iv = chord_at(row)
            k = DEGREES[sym]
            semis = 12 if k < 0 else (iv[k] if k < len(iv) else 12)
            midi = (spec["octave"] + 1) * 12 + root + semis
        else:
            midi = synth.note_number(sym)
        c.note = s3m.note_byte(midi)
        c.instrument = inst
        c.volume = 64 if "!" in fx else spec["vol"]
        if "^" in fx and prev is not None:
            c.cmd, c.info = "G", int(spec["map"].get("slide", "24"))
        for r in range(row + 1, min(row + length, rows)):
            d = _place(cells, r, ch)
            if "^" in fx and prev is not None:
                d.cmd, d.info = "G", int(spec["map"].get("slide", "24"))
            elif "~" in fx and ">" in fx and r > row + 1:
                d.cmd, d.info = "K", 0x02
            elif "~" in fx and r > row + 1:
                d.cmd, d.info = "H", int(spec["map"].get("vibrato", "0x35"), 0)
            elif ">" in fx:
                d.cmd, d.info = "D", 0x02
        prev = midi
        row += length


def _chord_events(cells, ch, spec, inst, spans):
    prev = None
    for start, length, (root, iv) in spans:
        base = (spec["octave"] + 1) * 12
        if spec["mode"] == "arp":
            midi = base + root
            info = (iv[1] << 4) | iv[2]
            for r in range(start, start + length):
                c = _place(cells, r, ch)
                c.cmd, c.info = "J", info
            c = cells[start][ch]
            c.note, c.instrument, c.volume = s3m.note_byte(midi), inst, spec["vol"]
        else:
            k = int(spec["mode"][3:])
            midi = base + (root + iv[k % len(iv)]) % 12
            if midi != prev:
                c = _place(cells, start, ch)
                c.note, c.instrument, c.volume = s3m.note_byte(midi), inst, spec["vol"]
            prev = midi


def _drum_events(cells, ch, spec, line, instrument_index, rows):
    steps = "".join(line.split())
    if not steps or rows % len(steps):
        raise ValueError("a step line of %d rows does not divide the pattern's %d" % (len(steps), rows))
    steps = steps * (rows // len(steps))
    for r, s in enumerate(steps):
        if s == ".":
            continue
        m = spec["map"].get(s.lower())
        if m is None:
            raise ValueError("step %r is not mapped on channel %s" % (s, spec["name"]))
        name, _, how = m.partition("/")
        c = _place(cells, r, ch)
        c.note = s3m.note_byte(60)
        c.instrument = instrument_index(name)
        c.volume = 64 if s.isupper() else spec["vol"]
        if how == "roll":
            c.cmd, c.info = "Q", 0x03
        elif how == "cut":
            c.cmd, c.info = "S", 0xC2


def compile_song(path, song, instrument_index):
    """(channel list, packed patterns, orders, duration in seconds)."""
    names = [n for n in dict.fromkeys(song.order)]
    ctl = len(song.channels)
    if ctl + 1 > 16:
        raise ScoreError("%s: at most 15 channels" % path)
    left, right = iter(range(0, 8)), iter(range(8, 16))
    settings = []
    for c in song.channels + [{"pan": 8}]:
        try:
            settings.append((next(left) if c["pan"] < 8 else next(right), c["pan"]))
        except StopIteration:
            raise ScoreError("%s: at most eight channels on each side" % path)
    packed = []
    for name in names:
        p = song.patterns[name]
        rows = p["rows"]
        cells = [[None] * 32 for _ in range(s3m.ROWS)]
        where = p["where"]
        try:
            spans = []
            where = p["at"].get("chords", p["where"])
            if "chords" in p["lines"]:
                at = 0
                for sym, length, _ in expand(tokens(p["lines"]["chords"]), rows, "the chord line"):
                    spans.append((at, length, chord(sym)))
                    at += length

            def chord_at(row):
                for s, length, ch in spans:
                    if s <= row < s + length:
                        return ch
                raise ValueError("a bass degree where the pattern has no chord")

            for i, spec in enumerate(song.channels):
                line = p["lines"].get(spec["name"])
                where = p["at"].get(spec["name"], p["where"])
                if spec["mode"] in ("arp",) or spec["mode"].startswith("pad"):
                    if spans and line != "-":
                        _chord_events(cells, i, spec, instrument_index(spec["instrument"]), spans)
                    else:
                        _place(cells, 0, i).note = s3m.NOTE_CUT
                elif line is None or line == "-":
                    _place(cells, 0, i).note = s3m.NOTE_CUT
                elif spec["mode"] == "drums":
                    _drum_events(cells, i, spec, line, instrument_index, rows)
                else:
                    items = expand(tokens(line), rows, "channel %s" % spec["name"])
                    _note_events(cells, i, spec, items, instrument_index(spec["instrument"]), chord_at, rows)
            where = p["where"]
            if p["tempo"]:
                c = _place(cells, 0, ctl)
                c.cmd, c.info = "T", p["tempo"]
            if p["loop"]:
                c = _place(cells, 1 if p["tempo"] else 0, ctl)
                c.cmd, c.info = "S", 0xB0
                c = _place(cells, rows - 1, ctl)
                c.cmd, c.info = "S", 0xB0 | p["loop"]
            elif rows < s3m.ROWS:
                c = _place(cells, rows - 1, ctl)
                c.cmd, c.info = "C", 0
        except (ValueError, KeyError) as e:
            raise ScoreError("%s: %s" % (where, e))
        packed.append(s3m.pack_pattern(cells))
    index = {n: i for i, n in enumerate(names)}
    seconds = 0.0
    tempo = song.tempo
    for name in song.order:
        p = song.patterns[name]
        loop_row = 1 if p["tempo"] else 0
        if p["tempo"]:
            tempo = p["tempo"]
        plays = p["loop"] + 1
        rows_played = p["rows"] + (p["rows"] - loop_row) * (plays - 1)
        seconds += rows_played * song.speed * 2.5 / tempo
    return settings, packed, [index[n] for n in song.order], seconds
