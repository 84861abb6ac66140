"""The music's instruments, synthesised from content/music/instruments.txt.

Each line is `NAME KIND key=value ...`. Pitched samples sound middle C at
their middle-C rate. Kinds:

    tone   a band-limited wave (wave= duty= harmonics= or partials=1,0.5,...),
           attack= decay= sustain= (the level it decays to), detune=N (a second
           voice N+1 cycles against N, a slow chorus); sustained tones loop one
           exact period (or the detune cycle), so the loop cannot click;
           sustain=0 with len= makes a one-shot.
    pluck  a plucked string (Karplus-Strong): len= damping=
    fm     a two-operator bell or electric piano: ratio= index= decay= len=
    kick, snare, hat   drums: len= tone= (Hz) decay=
Every instrument has volume= (0..64, the sample's default volume).
"""
import math

from . import synth

MIDDLE_C = synth.note_freq("C4")
PERIOD = 84            # samples of one middle-C cycle of the looped tones
DRUM_RATE = 22050


class InstrumentError(ValueError):
    pass


def _f(p, k, d):
    return float(p.get(k, d))


def _tone(p):
    rate = int(round(PERIOD * MIDDLE_C))
    if "partials" in p:
        amps = [float(v) for v in p["partials"].split(",")]
    else:
        amps = synth.harmonics(p.get("wave", "saw"), int(p.get("harmonics", 16)), _f(p, "duty", 0.5))
    tab = synth.table(amps, PERIOD)
    detune = int(p.get("detune", 0))
    block = PERIOD * (detune if detune else 1)
    attack, decay, sustain = _f(p, "attack", 0.005), _f(p, "decay", 0.0), _f(p, "sustain", 1.0)
    if sustain > 0:
        pre = int(math.ceil((attack + decay) * rate / block)) * block or block
        n = pre + block
        loop = (pre, n)
    else:
        n = int(_f(p, "len", 0.5) * rate)
        loop = None
    env = synth.envelope(n, rate, attack=attack, decay=decay or 1e-3, sustain=sustain,
                         release=0.0 if loop else 0.01, curve="lin")
    if loop:
        env[-1] = env[-2]   # no release inside the loop
    out = []
    for i in range(n):
        v = tab[i % PERIOD]
        if detune:
            v = 0.5 * (v + synth.lookup(tab, i * (detune + 1) / (detune * PERIOD)))
        out.append(v * env[i])
    return out, rate, loop


def _pluck(p):
    period = PERIOD
    rate = int(round((period + 0.5) * MIDDLE_C))
    n = int(_f(p, "len", 1.0) * rate)
    damping = _f(p, "damping", 0.996)
    g = synth.Noise(17)
    ring = [g.next() for _ in range(period)]
    # A softer pluck: smooth the initial burst a few times.
    for _ in range(int(p.get("soft", 1))):
        ring = [0.5 * (ring[i] + ring[i - 1]) for i in range(period)]
    out = []
    for i in range(n):
        k = i % period
        v = ring[k]
        out.append(v)
        ring[k] = damping * 0.5 * (v + ring[(k + 1) % period])
    fade = int(0.01 * rate)
    for i in range(fade):
        out[n - 1 - i] *= i / fade
    return out, rate, None


def _fm(p):
    rate = DRUM_RATE
    n = int(_f(p, "len", 1.5) * rate)
    env = synth.envelope(n, rate, attack=0.002, decay=_f(p, "decay", 0.5), sustain=0.0, release=0.02)
    ratio, index = _f(p, "ratio", 3.5), _f(p, "index", 2.0)
    out = []
    for i in range(n):
        t = i / rate
        e = env[i]
        mod = index * e * math.sin(synth.TWO_PI * MIDDLE_C * ratio * t)
        out.append(e * math.sin(synth.TWO_PI * MIDDLE_C * t + mod))
    return out, rate, None


def _drum(kind, p):
    rate = DRUM_RATE
    n = int(_f(p, "len", 0.3) * rate)
    out = [0.0] * n
    if kind == "kick":
        body = synth.tone(n, rate, "sine", (_f(p, "tone", 150.0), 42.0))
        env = synth.envelope(n, rate, attack=0.001, decay=_f(p, "decay", 0.12), sustain=0, release=0.02)
        click = synth.svf(synth.noise(n, 3), rate, "lp", (3000.0, 500.0))
        cenv = synth.envelope(n, rate, attack=0.0005, decay=0.004, sustain=0, release=0.01)
        out = [b * e + 0.4 * c * ce for b, e, c, ce in zip(body, env, click, cenv)]
    elif kind == "snare":
        body = synth.tone(n, rate, "triangle", (_f(p, "tone", 200.0), 160.0))
        benv = synth.envelope(n, rate, attack=0.001, decay=0.04, sustain=0, release=0.01)
        rattle = synth.svf(synth.noise(n, 5), rate, "bp", (4500.0, 2500.0), 0.6)
        renv = synth.envelope(n, rate, attack=0.001, decay=_f(p, "decay", 0.08), sustain=0, release=0.02)
        out = [0.6 * b * be + 1.2 * r * re for b, be, r, re in zip(body, benv, rattle, renv)]
    elif kind == "hat":
        hiss = synth.svf(synth.noise(n, 9), rate, "hp", (7000.0, 7000.0), 0.8)
        env = synth.envelope(n, rate, attack=0.0005, decay=_f(p, "decay", 0.02), sustain=0, release=0.01)
        out = [h * e for h, e in zip(hiss, env)]
    return out, rate, None


KINDS = {"tone": _tone, "pluck": _pluck, "fm": _fm}


def parse(path, text):
    """{name: {kind, params, line}} of the instrument file."""
    out = {}
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if len(words) < 2 or (words[1] not in KINDS and words[1] not in ("kick", "snare", "hat")):
            raise InstrumentError("%s:%d: expected NAME KIND key=value ..." % (path, n))
        try:
            params = dict(w.split("=", 1) for w in words[2:])
        except ValueError:
            raise InstrumentError("%s:%d: parameters are key=value" % (path, n))
        out[words[0]] = {"kind": words[1], "params": params, "where": "%s:%d" % (path, n)}
    return out


def render(name, spec, cache):
    """The instrument as the S3M writer takes it (made once and kept in cache)."""
    if name in cache:
        return cache[name]
    kind, p = spec["kind"], spec["params"]
    try:
        data, rate, loop = KINDS[kind](p) if kind in KINDS else _drum(kind, p)
        volume = int(p.get("volume", 48))
    except (ValueError, KeyError) as e:
        raise InstrumentError("%s: %s" % (spec["where"], e))
    data = synth.normalise(data, 0.97)
    cache[name] = {"name": name, "data": data, "loop": loop, "volume": volume, "c2spd": rate}
    return cache[name]
