"""Checks of "data\\part_fx.txt", the particle effects file, by the particle
system's reading rules, so that a slip fails the build with its line rather
than the game at start.

The file is written in the game's form in content/data (copied like the other
texts); its textures are pictures of content/gfx/pictures.txt. Besides the
format, the check holds what would be fatal only when an effect starts: every
definition that the "!" line counts is given (an unused one is an emitter
without particle slots), emitters have slots, the types an emitter makes
name definitions of its effect, movements are of type 0 or 1, and every
texture an appearance names is defined.
"""
from . import texts

NAME = "data\\part_fx.txt"
EFFECTS_USED = 7   # the rules start effects 0 to 6
MOVE_VALUES = {0: (0,), 1: (5,), 2: (3,), 3: (5,)}


class FxError(ValueError):
    pass


def value(text):
    """(a, b) of a value "a" or "a#b" (atoi of each part, as the game reads it)."""
    def atoi(s):
        s = s.strip()
        n = 0
        sign = 1
        i = 0
        if s[:1] in "+-":
            sign = -1 if s[0] == "-" else 1
            i = 1
        if i >= len(s) or not s[i].isdigit():
            raise FxError("%r is not a number" % s)
        while i < len(s) and s[i].isdigit():
            n = n * 10 + int(s[i])
            i += 1
        if i != len(s):
            raise FxError("%r is not a number" % s)
        return sign * n
    a, sep, b = text.partition("#")
    return (atoi(a), atoi(b) if sep else atoi(a))


def parse(data):
    """[{definitions: [{kind, fields}]}] and {texture: [files]} of the effects file."""
    lines = texts.crlf_lines(NAME, data)
    count = None
    fxs = []
    textures = {}
    for n, raw in enumerate(lines, 1):
        line = raw.decode("ascii").lstrip("".join(chr(c) for c in range(33)))
        where = "%s:%d" % (NAME, n)
        if len(raw) > 4095:
            raise FxError("%s: a line longer than 4095 characters" % where)
        if not line:
            continue
        try:
            head = line[0]
            if head == "@":
                if count is not None:
                    raise FxError("the number of particle fx has been defined already")
                count = value(line[1:])[0]
            elif head == "!":
                if count is None:
                    raise FxError("the number of particle fx has to be defined before creating emiters")
                if len(fxs) >= count:
                    raise FxError("too many particle fx")
                k = value(line[1:])[0] & 0xFF
                if k < 1:
                    raise FxError("an effect needs at least one definition")
                fxs.append({"count": k, "defs": [], "where": where})
            elif head == "#":
                if not fxs:
                    raise FxError("no emiter defined yet")
                fx = fxs[-1]
                letter, rest = line[1:2], line[3:]
                if letter == "#":
                    if len(fx["defs"]) >= fx["count"]:
                        raise FxError("too many emiters for this particle fx")
                    fx["defs"].append({"kind": value(rest)[0], "where": where})
                    continue
                if letter not in "ABCDEFGHIJ":
                    continue
                if not fx["defs"]:
                    raise FxError("a #%s line before the effect's first ## line" % letter)
                d = fx["defs"][-1]
                words = rest.split()
                need = {"A": 1, "B": 2, "F": 1, "H": 1, "J": 1, "I": 11}.get(letter)
                if need and len(words) < need:
                    raise FxError("#%s needs %d value%s" % (letter, need, "s" if need > 1 else ""))
                if letter in "CDE":
                    d[letter] = value(rest.split()[0] if rest.split() else "0")[0]
                elif letter == "G":
                    if not words:
                        raise FxError("movement type requires at least 1 parameter")
                    t = value(words[0])[0]
                    if not 0 <= t <= 5:
                        raise FxError("movement type out of range (%d)" % t)
                    if t in MOVE_VALUES and len(words) - 1 not in MOVE_VALUES[t]:
                        raise FxError("wrong number of parameters (%d) for that movement type" % (len(words) - 1))
                    d["G"] = (t, [value(w) for w in words[1:]])
                else:
                    d[letter] = [value(w) for w in words[:need]]
            elif head == "%":
                num, eq, files = line[1:].partition("=")
                if not num.strip():
                    raise FxError("missing a texture num")
                t = value(num)[0]
                if not 0 <= t <= 127:
                    raise FxError("texture num %d is out of range" % t)
                if t in textures:
                    raise FxError("texture num %d is already defined" % t)
                parts = [p.replace(" ", "") for p in files.split(",")] if files.strip() else []
                if not parts:
                    raise FxError("texture num %d is missing a filename" % t)
                if len(parts) == 2:
                    raise FxError("texture num %d has only 1 frame so it doesnt need the time parameter" % t)
                if len(parts) > 1:
                    if len(parts) % 2:
                        raise FxError("texture num %d is missing a time parameter" % t)
                    if len(parts) // 2 >= 256:
                        raise FxError("texture num %d has too many frames" % t)
                    for d in parts[1::2]:
                        if value(d)[0] <= 0:
                            raise FxError("texture num %d has a wrong time parameter" % t)
                    parts = parts[0::2]
                textures[t] = parts
        except FxError as e:
            raise FxError("%s: %s" % (where, e))
    return count, fxs, textures


def check(data, made):
    count, fxs, textures = parse(data)
    if count is None or count < EFFECTS_USED or len(fxs) != count:
        raise FxError("%s: %s effects counted and %d given; the rules start 0 to %d"
                      % (NAME, count, len(fxs), EFFECTS_USED - 1))
    for t, files in textures.items():
        for f in files:
            if f not in made:
                raise FxError("%s: texture %d names %s, which no picture line makes" % (NAME, t, f))
    for i, fx in enumerate(fxs):
        if len(fx["defs"]) != fx["count"]:
            raise FxError("%s: effect %d counts %d definitions and gives %d"
                          % (fx["where"], i, fx["count"], len(fx["defs"])))
        if not any(d["kind"] == 0 for d in fx["defs"]):
            raise FxError("%s: effect %d starts no emitter" % (fx["where"], i))
        for d in fx["defs"]:
            w = d["where"]
            if d["kind"] not in (0, 1, 2):
                raise FxError("%s: a definition of kind %d" % (w, d["kind"]))
            if d.get("G", (0,))[0] not in (0, 1):
                raise FxError("%s: movement type %d is not played" % (w, d["G"][0]))
            if d["kind"] in (0, 2):
                if d.get("C", 0) < 1:
                    raise FxError("%s: an emitter without particle slots" % w)
                a, b = d.get("J", [(0, 0)])[0]
                if min(a, b) < 0 or max(a, b) >= len(fx["defs"]):
                    raise FxError("%s: it makes definition %d#%d, outside its effect" % (w, a, b))
            if "I" in d:
                a, b = d["I"][0]
                for t in range(min(a, b), max(a, b) + 1):
                    if t and t not in textures:
                        raise FxError("%s: texture %d is not defined" % (w, t))


def build(src, made, canvases, fail):
    """The effects file is one of content/data's texts (already copied); check it."""
    if NAME not in made:
        fail("content/data/part_fx.txt is missing: the game cannot start its particle system")
    try:
        check(made[NAME], made)
    except (FxError, texts.TextError) as e:
        fail(str(e))
