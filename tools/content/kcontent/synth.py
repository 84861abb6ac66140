"""Sound synthesis for the effects and the music's instruments.

A sound is a list of floats (-1..1) at a given rate. The building blocks are
plain functions: band-limited periodic waves made by adding harmonics, an
envelope (attack, decay to a sustain level, release), exponential pitch
glides, vibrato, two-operator FM, a state-variable filter and white noise from
a generator of our own, so that every sound is the same on every run.
"""
import math

TWO_PI = 2.0 * math.pi


class Noise:
    """White noise from a 32-bit linear congruential generator (Numerical Recipes constants)."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 12345) & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / 8388608.0 - 1.0


def harmonics(wave, count=24, duty=0.5):
    """The sine amplitudes of harmonics 1..count of a named wave."""
    out = []
    for k in range(1, count + 1):
        if wave == "sine":
            a = 1.0 if k == 1 else 0.0
        elif wave == "saw":
            a = 1.0 / k
        elif wave == "square":
            a = 1.0 / k if k % 2 else 0.0
        elif wave == "triangle":
            a = (1.0 / (k * k)) * (1 if (k // 2) % 2 == 0 else -1) if k % 2 else 0.0
        elif wave == "pulse":
            a = math.sin(math.pi * k * duty) / k
        else:
            raise ValueError("unknown wave %s" % wave)
        out.append(a)
    return out


def table(amps, size):
    """One period of the wave with these harmonic amplitudes, `size` samples, peak 1."""
    t = [sum(a * math.sin(TWO_PI * (k + 1) * i / size) for k, a in enumerate(amps) if a) for i in range(size)]
    peak = max(abs(v) for v in t) or 1.0
    return [v / peak for v in t]


def lookup(tab, phase):
    """The wave table at a phase in cycles, linearly interpolated."""
    n = len(tab)
    p = (phase % 1.0) * n
    i = int(p)
    f = p - i
    return tab[i % n] * (1.0 - f) + tab[(i + 1) % n] * f


def envelope(n, rate, attack=0.002, hold=0.0, decay=0.0, sustain=1.0, release=0.005, curve="exp"):
    """Gains of n samples: a linear attack, a hold, a decay to the sustain level
    (exponential, or "lin" to reach it exactly), and a linear release to 0 at the end."""
    a = max(1, int(attack * rate))
    h = int(hold * rate)
    r = max(1, int(release * rate))
    out = [i / a for i in range(min(a, n))]
    rest = n - len(out)
    if decay <= 0:
        out += [1.0] * rest
    elif curve == "lin":
        span = decay * rate
        out += [1.0] * min(h, rest)
        out += [sustain + (1.0 - sustain) * max(0.0, 1.0 - i / span) ** 2 for i in range(max(0, rest - h))]
    else:
        out += [1.0] * min(h, rest)
        k = math.exp(-1.0 / (decay * rate))
        g = 1.0
        for _ in range(max(0, rest - h)):
            out.append(sustain + (1.0 - sustain) * g)
            g *= k
    for i in range(max(0, n - r), n):
        out[i] *= (n - i) / r
    return out


def glide(a, b, t):
    """Exponential pitch glide from a to b, t in 0..1."""
    return a * (b / a) ** t if a > 0 and b > 0 else a + (b - a) * t


def tone(n, rate, wave="sine", freq=(440.0, 440.0), duty=0.5, vibrato=(0.0, 0.0), fm=(0.0, 0.0, 0.0),
         tab=None):
    """n samples of a wave gliding from freq[0] to freq[1]; vibrato (rate Hz, depth in
    semitones); fm (ratio, index at the start, index at the end) adds a sine modulator."""
    if tab is None:
        count = max(1, min(24, int(rate / 2 / max(freq) - 1)))
        tab = table(harmonics(wave, count, duty), 256)
    size = len(tab)
    tab = tab + tab[:1]
    out = [0.0] * n
    phase = mphase = 0.0
    ratio, i0, i1 = fm
    vr, vd = vibrato
    f = freq[0] / rate
    step = (freq[1] / freq[0]) ** (1.0 / n) if freq[0] > 0 and freq[1] > 0 else 1.0
    vw = TWO_PI * vr / rate
    sin = math.sin
    for i in range(n):
        fi = f * 2.0 ** (vd * sin(vw * i) / 12.0) if vd else f
        p = phase
        if ratio:
            mphase += fi * ratio
            p += (i0 + (i1 - i0) * i / n) * sin(TWO_PI * mphase) / TWO_PI
        p = (p % 1.0) * size
        k = int(p)
        out[i] = tab[k] + (tab[k + 1] - tab[k]) * (p - k)
        phase += fi
        f *= step
    return out


def noise(n, seed):
    g = Noise(seed)
    return [g.next() for _ in range(n)]


def svf(samples, rate, mode, cutoff=(1000.0, 1000.0), q=0.7):
    """A state-variable filter (low, high or band pass) whose cutoff glides exponentially."""
    low = band = 0.0
    out = [0.0] * len(samples)
    n = len(samples)
    damp = 1.0 / max(q, 0.5)
    for i, x in enumerate(samples):
        fc = min(glide(cutoff[0], cutoff[1], i / n), rate / 6.0)
        f = 2.0 * math.sin(math.pi * fc / rate)
        high = x - low - damp * band
        band += f * high
        low += f * band
        out[i] = low if mode == "lp" else high if mode == "hp" else band
    return out


def mix_into(dst, src, at, gain=1.0):
    for i, v in enumerate(src):
        j = at + i
        if 0 <= j < len(dst):
            dst[j] += v * gain


def normalise(samples, peak):
    m = max((abs(v) for v in samples), default=0.0)
    if m == 0:
        return samples
    k = peak / m
    return [v * k for v in samples]


def db(v):
    return 10.0 ** (v / 20.0)


def pcm16(samples):
    """Signed 16-bit little-endian PCM, rounded, clamped."""
    out = bytearray()
    for v in samples:
        s = int(round(v * 32767.0))
        s = max(-32768, min(32767, s))
        out += (s & 0xFFFF).to_bytes(2, "little")
    return bytes(out)


def wave_file(samples, rate):
    """A RIFF WAVE file of 16-bit mono PCM: "fmt " of 16 bytes and "data" right after it."""
    data = pcm16(samples)
    fmt = (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + rate.to_bytes(4, "little") + \
        (rate * 2).to_bytes(4, "little") + (2).to_bytes(2, "little") + (16).to_bytes(2, "little")
    body = b"WAVE" + b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"data" + len(data).to_bytes(4, "little") + data
    return b"RIFF" + len(body).to_bytes(4, "little") + body


NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    """"C4" -> 60, "F#5" -> 78, "Bb3" -> 58 (MIDI numbering, A4 = 69)."""
    base = NOTE_NAMES[name[0].upper()]
    rest = name[1:]
    while rest and rest[0] in "#b":
        base += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return base + (int(rest) + 1) * 12


def note_freq(name):
    return 440.0 * 2.0 ** ((note_number(name) - 69) / 12.0)
