"""The sound effects, rendered from the recipes of content/snd/effects.txt.

A recipe is an `effect` line (file name, length in seconds, peak in dBFS and
`loop` for the sounds the game repeats) followed by indented layer lines that
are mixed together:

    tone   wave= freq= [at= len= attack= hold= decay= sustain= release= gain=
           vibrato=RATE:SEMITONES fm=RATIO:INDEX[:INDEX_END] duty=]
    notes  the same, with seq=NOTE,NOTE,... and step= (one tone per note)
    noise  filter=lp|hp|bp cut=HZ[>HZ] q= sparse= [at= len= envelope as tone]

Frequencies are Hz or note names (A4 = 440), and "A>B" glides from A to B.
Every layer may carry repeat=N every=SECONDS. The mix is scaled to its peak.
"""
from . import synth

RATE = 22050

# The game's effects, in the order of its effect numbers 1 to 18.
GAME_EFFECTS = ["snd\\%s.wav" % n for n in (
    "gamestar", "winlevel", "esckey", "menenter", "menchang", "gameover", "hsletter", "hsname", "extralif",
    "playerdi", "eatkey", "eatgem", "hitenemy", "burenemy", "fire", "wings", "stopping", "walking")]


class RecipeError(ValueError):
    pass


def _pair(text, conv):
    parts = text.split(">")
    a = conv(parts[0])
    return (a, conv(parts[1]) if len(parts) > 1 else a)


def _freq(text):
    try:
        return float(text)
    except ValueError:
        return synth.note_freq(text)


def parse(path, text):
    """[(name, {length, peak, loop}, [(kind, {params}, line)])] of a recipe file."""
    effects = []
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split(";", 1)[0].rstrip()
        if not line.strip():
            continue
        words = line.split()
        where = "%s:%d" % (path, n)
        if not raw[0].isspace():
            if words[0] != "effect" or len(words) < 2:
                raise RecipeError("%s: expected \"effect NAME length= peak= [loop]\"" % where)
            head = {"loop": "loop" in words[2:]}
            for w in words[2:]:
                if "=" in w:
                    k, v = w.split("=", 1)
                    head[k] = float(v)
            if "length" not in head or "peak" not in head:
                raise RecipeError("%s: an effect needs length= and peak=" % where)
            if head["peak"] > -3.0:
                raise RecipeError("%s: effects peak at -3 dBFS or below" % where)
            effects.append((words[1], head, []))
            continue
        if not effects:
            raise RecipeError("%s: a layer before any effect" % where)
        if words[0] not in ("tone", "notes", "noise"):
            raise RecipeError("%s: unknown layer %s" % (where, words[0]))
        try:
            params = dict(w.split("=", 1) for w in words[1:])
        except ValueError:
            raise RecipeError("%s: layer parameters are key=value" % where)
        effects[-1][2].append((words[0], params, where))
    return effects


def _env(p, n):
    f = lambda k, d: float(p.get(k, d))  # noqa: E731
    return synth.envelope(n, RATE, attack=f("attack", 0.002), hold=f("hold", 0), decay=f("decay", 0),
                          sustain=f("sustain", 0 if "decay" in p else 1), release=f("release", 0.01))


def _layer(kind, p, seed):
    f = lambda k, d: float(p.get(k, d))  # noqa: E731
    n = max(1, int(f("len", 0.1) * RATE))
    if kind == "noise":
        src = synth.noise(n, seed)
        if "sparse" in p:
            keep = f("sparse", 0.01)
            g = synth.Noise(seed + 7)
            src = [v if (g.next() + 1) * 0.5 < keep else 0.0 for v in src]
        if "filter" in p:
            src = synth.svf(src, RATE, p["filter"], _pair(p.get("cut", "2000"), float), f("q", 0.7))
    else:
        vib = [float(v) for v in p.get("vibrato", "0:0").split(":")]
        fm = [float(v) for v in p.get("fm", "0:0").split(":")]
        fm = (fm[0], fm[1], fm[2] if len(fm) > 2 else fm[1])
        src = synth.tone(n, RATE, p.get("wave", "sine"), _pair(p["freq"], _freq), f("duty", 0.5), tuple(vib), fm)
    env = _env(p, n)
    g = f("gain", 1.0)
    return [s * e * g for s, e in zip(src, env)]


def render(name, head, layers):
    total = int(head["length"] * RATE)
    out = [0.0] * total
    for li, (kind, p, where) in enumerate(layers):
        try:
            if kind == "notes":
                seq = p["seq"].split(",")
                step = float(p.get("step", 0.1))
                for k, note in enumerate(seq):
                    q = dict(p, freq=note, at=str(float(p.get("at", 0)) + k * step))
                    synth.mix_into(out, _layer("tone", q, li * 31 + k), int(float(q["at"]) * RATE))
                continue
            one = _layer(kind, p, li * 31 + 1)
            for r in range(int(p.get("repeat", 1))):
                at = float(p.get("at", 0)) + r * float(p.get("every", 0))
                synth.mix_into(out, one, int(at * RATE))
        except (KeyError, ValueError) as e:
            raise RecipeError("%s: %s" % (where, e))
    if head["loop"]:
        # A sound the game repeats starts and ends in silence, so the join cannot click.
        fade = int(0.004 * RATE)
        for i in range(fade):
            out[i] *= i / fade
            out[total - 1 - i] *= i / fade
    return synth.normalise(out, synth.db(head["peak"]))


def build(path, text):
    """{game name: WAVE bytes} of every effect of the recipe file."""
    made = {}
    for name, head, layers in parse(path, text):
        if name in made:
            raise RecipeError("%s: %s is made twice" % (path, name))
        made[name] = synth.wave_file(render(name, head, layers), RATE)
    return made
