"""The picture designs: each kind of picture is a function that draws a canvas
from the parameters of its line in content/gfx/pictures.txt.

A description line is: game file name, kind, size WxH, then key=value
parameters (colours as #rrggbb, numbers, words). The file name's extension
and the `mode` parameter (rgb, rgba, p8) decide how the PNG is stored.
"""
import math

from . import draw, dots

KINDS = {}


def kind(name):
    def reg(f):
        KINDS[name] = f
        return f
    return reg


def colour(v):
    v = v.lstrip("#")
    return (int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16))


def num(p, key, default):
    return float(p.get(key, default))


# ---------------------------------------------------------------- textures

@kind("rock")
def rock(w, h, p, g):
    base = colour(p.get("base", "#6e665c"))
    seed = int(num(p, "seed", 1))
    c = draw.new(w, h, base + (255,))
    for y in range(h):
        for x in range(w):
            n = draw.tiling_noise(seed, x, y, 8, w) * 0.6 + draw.tiling_noise(seed + 7, x, y, 4, w) * 0.4
            f = 0.7 + 0.55 * n
            if abs(draw.tiling_noise(seed + 13, x, y, 16, w) - 0.5) < 0.025:
                f *= 0.55  # cracks where the coarse noise crosses its middle
            draw.put(c, x, y, draw.shade(base, f) + (255,))
    return c


@kind("bricks")
def bricks(w, h, p, g):
    brick = colour(p.get("base", "#8a4a32"))
    mortar = colour(p.get("mortar", "#c8bca4"))
    seed = int(num(p, "seed", 2))
    rows = int(num(p, "rows", 4))
    bh = h // rows
    bw = w // 2
    c = draw.new(w, h, mortar + (255,))
    for y in range(h):
        r = y // bh
        off = (bw // 2) * (r % 2)
        for x in range(w):
            xx = (x + off) % w
            if y % bh == 0 or xx % bw == 0:
                continue
            n = draw.noise(seed, x, y) * 0.25 + draw.noise(seed + 1, (xx // bw), r) * 0.3
            draw.put(c, x, y, draw.shade(brick, 0.75 + n) + (255,))
    return c


@kind("grass")
def grass(w, h, p, g):
    top = colour(p.get("base", "#4f9a3a"))
    seed = int(num(p, "seed", 3))
    c = draw.new(w, h, top + (255,))
    for y in range(h):
        for x in range(w):
            n = draw.tiling_noise(seed, x, y, 4, w)
            blade = draw.noise(seed + 5, x, y) > 0.93
            f = 0.75 + 0.4 * n + (0.25 if blade else 0)
            draw.put(c, x, y, draw.shade(top, f) + (255,))
    return c


@kind("earth")
def earth(w, h, p, g):
    soil = colour(p.get("base", "#7a5532"))
    top = colour(p.get("top", "#4f9a3a"))
    seed = int(num(p, "seed", 4))
    band = int(num(p, "band", 6))
    c = draw.new(w, h, soil + (255,))
    for y in range(h):
        for x in range(w):
            n = draw.tiling_noise(seed, x, y, 4, w)
            fringe = band + int(3 * draw.noise(seed + 1, x, 0))
            if y < fringe:
                col = draw.shade(top, 0.8 + 0.3 * n)
            else:
                col = draw.shade(soil, 0.7 + 0.45 * n)
                if draw.noise(seed + 2, x, y) > 0.985:
                    col = (150, 140, 120)  # a pebble
            draw.put(c, x, y, col + (255,))
    return c


@kind("liquid")
def liquid(w, h, p, g):
    """Water or lava: two colours in waves; `phase` 0..1 moves the waves (animation frames)."""
    deep = colour(p.get("base", "#1d4f9c"))
    light = colour(p.get("light", "#5aa8e8"))
    phase = num(p, "phase", 0)
    seed = int(num(p, "seed", 5))
    c = draw.new(w, h, deep + (255,))
    for y in range(h):
        for x in range(w):
            t = 2 * math.pi * (x / w + phase)
            s = 2 * math.pi * (y / h)
            v = 0.5 + 0.25 * math.sin(t * 2 + math.sin(s * 2) * 1.5) + 0.25 * math.sin(s * 3 + t)
            v = v * 0.8 + 0.2 * draw.tiling_noise(seed, x, y, 8, w)
            draw.put(c, x, y, draw.mix(deep, light, v * v) + (255,))
    return c


@kind("metal")
def metal(w, h, p, g):
    base = colour(p.get("base", "#8c96a0"))
    c = draw.new(w, h, base + (255,))
    for y in range(h):
        for x in range(w):
            f = 0.85 + 0.2 * draw.noise(9, x, y // 2)
            if x in (0, w - 1) or y in (0, h - 1):
                f = 0.55
            elif x in (1, w - 2) or y in (1, h - 2):
                f = 1.2
            draw.put(c, x, y, draw.shade(base, f) + (255,))
    for cx in (4, w - 5):
        for cy in (4, h - 5):
            draw.ellipse(c, cx + 0.5, cy + 0.5, 2, 2, draw.shade(base, 0.5))
    stripe = colour(p.get("stripe", "#e0b020"))
    for x in range(w):
        for y in range(h // 2 - 3, h // 2 + 3):
            if ((x + y) // 4) % 2 == 0:
                draw.put(c, x, y, stripe + (255,))
    return c


@kind("pad")
def pad(w, h, p, g):
    base = colour(p.get("base", "#3a3f6a"))
    glow = colour(p.get("glow", "#70e0ff"))
    c = rock(w, h, {"base": "#5c5a66", "seed": 11}, g)
    draw.ellipse(c, w / 2, h / 2, w * 0.42, h * 0.42, base)
    for r in (0.34, 0.22):
        draw.ellipse(c, w / 2, h / 2, w * r, h * r, glow, 0.5)
    draw.ellipse(c, w / 2, h / 2, w * 0.1, h * 0.1, (255, 255, 255))
    return c


@kind("door")
def door(w, h, p, g):
    base = colour(p.get("base", "#c03030"))
    c = draw.new(w, h, draw.shade(base, 0.6) + (255,))
    draw.rect(c, 3, 3, w - 3, h - 3, base)
    for y in range(6, h - 6, 8):
        draw.rect(c, 6, y, w - 6, y + 2, draw.shade(base, 0.7))
    # the keyhole tells which key opens it
    draw.ellipse(c, w / 2, h * 0.42, w * 0.09, w * 0.09, (20, 20, 20))
    draw.polygon(c, [(w * 0.45, h * 0.45), (w * 0.55, h * 0.45), (w * 0.6, h * 0.65), (w * 0.4, h * 0.65)], (20, 20, 20))
    return c


@kind("planks")
def planks(w, h, p, g):
    base = colour(p.get("base", "#9a6a3a"))
    c = draw.new(w, h, base + (255,))
    pw = max(4, w // 4)
    for y in range(h):
        for x in range(w):
            k = x // pw
            f = 0.8 + 0.25 * draw.smooth_noise(20 + k, x * 4, y // 3, 6)
            if x % pw == 0:
                f = 0.45
            draw.put(c, x, y, draw.shade(base, f) + (255,))
    return c


@kind("void")
def void(w, h, p, g):
    """The floor seen far below through the air: dark and plain, a faint grid."""
    base = colour(p.get("base", "#141a30"))
    c = draw.new(w, h, base + (255,))
    for y in range(h):
        for x in range(w):
            f = 0.9 + 0.2 * draw.tiling_noise(30, x, y, 8, w)
            if x % (w // 2) == 0 or y % (h // 2) == 0:
                f *= 1.35
            draw.put(c, x, y, draw.shade(base, f) + (255,))
    return c


# ---------------------------------------------------------------- creatures

def _hero(w, h, p, g):
    """The hero, a round winged lantern-keeper facing right. Parameters:
    walk 0..3 (legs), wing 0..3 (flap), glow 0..1 (level entry and exit),
    spin 0..9 (the death: turns over and fades)."""
    body = colour(p.get("base", "#3f7fe0"))
    walk = int(num(p, "walk", 0))
    wing = int(num(p, "wing", 1))
    glow = num(p, "glow", 0)
    spin = int(num(p, "spin", -1))
    c = draw.new(w, h)
    cx, cy = w * 0.5, h * 0.52
    r = w * 0.3
    # feet
    swing = [(-3, 3), (0, 0), (3, -3), (0, 0)][walk % 4]
    for k, dx in enumerate(swing):
        fx = cx + (-r * 0.45 if k == 0 else r * 0.45) + dx * w / 32
        draw.line(c, fx, cy + r * 0.8, fx + w * 0.06, h * 0.94, (230, 160, 40), w / 14)
    # wing behind the body
    lift = [-0.45, -0.15, 0.15, -0.05][wing % 4]
    wx, wy = cx - r * 0.7, cy - r * 0.2
    draw.polygon(c, [(wx + r * 0.3, wy), (wx - r * 0.9, wy + r * lift * 2.4 - r * 0.3), (wx - r * 0.6, wy + r * 0.7)], draw.shade(body, 1.35))
    draw.ellipse(c, cx, cy, r, r * 1.02, body)
    draw.ellipse(c, cx + r * 0.15, cy + r * 0.3, r * 0.6, r * 0.5, draw.shade(body, 1.4))  # belly
    draw.ellipse(c, cx + r * 0.4, cy - r * 0.3, r * 0.32, r * 0.36, (255, 255, 255))      # eye
    draw.ellipse(c, cx + r * 0.52, cy - r * 0.28, r * 0.14, r * 0.18, (20, 20, 40))
    draw.polygon(c, [(cx + r * 0.85, cy - r * 0.05), (cx + r * 1.35, cy + r * 0.1), (cx + r * 0.85, cy + r * 0.3)], (245, 180, 40))  # beak
    draw.line(c, cx - r * 0.1, cy - r * 0.95, cx + r * 0.2, cy - r * 1.35, draw.shade(body, 0.7), w / 18)  # crest
    draw.ellipse(c, cx + r * 0.25, cy - r * 1.4, r * 0.16, r * 0.16, (255, 220, 80))
    draw.outline(c, (20, 24, 48))
    if glow > 0:
        for y in range(h):
            for x in range(w):
                px = draw.get(c, x, y)
                if px[3]:
                    draw.put(c, x, y, draw.mix(px[:3], (255, 255, 220), glow) + (px[3],))
    if spin >= 0:
        c = _rotate(c, spin * 36.0)
        fade = 1.0 - spin / 12.0
        for i in range(3, len(c["px"]), 4):
            if c["px"][i]:
                c["px"][i] = int(c["px"][i] * fade)
    draw.crisp_alpha(c, 60)
    return c


def _rotate(c, deg):
    w, h = c["w"], c["h"]
    out = draw.new(w, h)
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    for y in range(h):
        for x in range(w):
            dx, dy = x + 0.5 - w / 2, y + 0.5 - h / 2
            sx, sy = ca * dx + sa * dy + w / 2, -sa * dx + ca * dy + h / 2
            ix, iy = int(sx), int(sy)
            if 0 <= ix < w and 0 <= iy < h:
                draw.put(out, x, y, draw.get(c, ix, iy))
    return out


def facing(f):
    """A creature drawn facing right, mirrored when the line says facing=left."""
    def wrapped(w, h, p, g):
        c = f(w, h, p, g)
        return draw.mirror_x(c) if p.get("facing", "right") == "left" else c
    return wrapped


KINDS["hero"] = facing(_hero)


def _beetle(w, h, p, g):
    """A walking enemy: a spiked shell on six legs, facing right; step 0..1."""
    shell = colour(p.get("base", "#b03a2e"))
    step = int(num(p, "step", 0))
    stunned = p.get("stunned", "0") == "1"
    c = draw.new(w, h)
    cx, cy = w * 0.48, h * 0.58
    for k in range(3):
        lx = cx - w * 0.22 + k * w * 0.22
        d = (w * 0.05) * (1 if (k + step) % 2 else -1)
        draw.line(c, lx, cy, lx + d, h * 0.92, (40, 30, 30), w / 16)
    draw.ellipse(c, cx, cy, w * 0.36, h * 0.26, shell)
    draw.ellipse(c, cx - w * 0.05, cy - h * 0.08, w * 0.22, h * 0.1, draw.shade(shell, 1.4))
    for k in range(4):
        sx = cx - w * 0.25 + k * w * 0.16
        draw.polygon(c, [(sx - w * 0.05, cy - h * 0.2), (sx, cy - h * 0.38), (sx + w * 0.05, cy - h * 0.2)], (230, 220, 200))
    draw.ellipse(c, cx + w * 0.34, cy + h * 0.02, w * 0.13, h * 0.12, (60, 40, 40))  # head
    draw.ellipse(c, cx + w * 0.39, cy - h * 0.02, w * 0.04, h * 0.04, (255, 230, 60))
    draw.outline(c, (24, 16, 16))
    if stunned:
        c = _stunned(c, w, h, p)
    draw.crisp_alpha(c)
    return c


def _stunned(c, w, h, p):
    """Upside down with circling stars: the enemy after a stomp."""
    out = draw.new(w, h)
    for y in range(h):
        for x in range(w):
            draw.put(out, x, h - 1 - y, draw.get(c, x, y))
    star = colour(p.get("star", "#fff060"))
    for k in range(3):
        a = 2 * math.pi * k / 3 + num(p, "seed", 0)
        sx, sy = w / 2 + math.cos(a) * w * 0.3, h * 0.18 + math.sin(a) * h * 0.08
        draw.polygon(out, [(sx, sy - 3), (sx + 1, sy - 1), (sx + 3, sy), (sx + 1, sy + 1), (sx, sy + 3), (sx - 1, sy + 1), (sx - 3, sy), (sx - 1, sy - 1)], star)
    return out


KINDS["beetle"] = facing(_beetle)


def _bat(w, h, p, g):
    """A flying enemy: a furry ball with two wings, facing right; flap 0..1."""
    fur = colour(p.get("base", "#6a3aa0"))
    flap = int(num(p, "flap", 0))
    stunned = p.get("stunned", "0") == "1"
    c = draw.new(w, h)
    cx, cy = w * 0.5, h * 0.52
    up = -0.38 if flap == 0 else 0.2
    for s in (-1, 1):
        draw.polygon(c, [(cx + s * w * 0.12, cy - h * 0.05), (cx + s * w * 0.48, cy + h * up), (cx + s * w * 0.4, cy + h * (up + 0.22)),
                         (cx + s * w * 0.26, cy + h * (up * 0.5 + 0.15)), (cx + s * w * 0.14, cy + h * 0.12)], draw.shade(fur, 0.7))
    draw.ellipse(c, cx, cy, w * 0.2, h * 0.2, fur)
    draw.ellipse(c, cx + w * 0.08, cy - h * 0.05, w * 0.06, h * 0.06, (255, 255, 255))
    draw.ellipse(c, cx + w * 0.1, cy - h * 0.05, w * 0.03, h * 0.03, (200, 20, 20))
    draw.polygon(c, [(cx - w * 0.08, cy - h * 0.16), (cx - w * 0.04, cy - h * 0.3), (cx, cy - h * 0.18)], fur)
    draw.polygon(c, [(cx + w * 0.04, cy - h * 0.17), (cx + w * 0.1, cy - h * 0.3), (cx + w * 0.13, cy - h * 0.14)], fur)
    draw.outline(c, (20, 10, 30))
    if stunned:
        c = _stunned(c, w, h, p)
    draw.crisp_alpha(c)
    return c


KINDS["bat"] = facing(_bat)


def _ghost(w, h, p, g):
    """A drifting sheet that walks on air; sway 0..1."""
    sheet = colour(p.get("base", "#dfe8f0"))
    sway = int(num(p, "sway", 0))
    c = draw.new(w, h)
    pts = [(w * 0.2, h * 0.45)]
    for k in range(5):
        x = w * (0.2 + 0.15 * k)
        pts.append((x, h * (0.92 if (k + sway) % 2 == 0 else 0.8)))
    pts.append((w * 0.8, h * 0.45))
    draw.polygon(c, pts, sheet)
    draw.ellipse(c, w * 0.5, h * 0.42, w * 0.3, h * 0.3, sheet)
    draw.ellipse(c, w * 0.55, h * 0.38, w * 0.06, h * 0.09, (30, 30, 60))
    draw.ellipse(c, w * 0.72, h * 0.38, w * 0.06, h * 0.09, (30, 30, 60))
    draw.outline(c, (90, 110, 140))
    draw.crisp_alpha(c)
    return c


KINDS["ghost"] = facing(_ghost)


# ---------------------------------------------------------------- things

@kind("gem")
def gem(w, h, p, g):
    base = colour(p.get("base", "#e03050"))
    c = draw.new(w, h)
    top, mid, bot = h * 0.12, h * 0.38, h * 0.9
    draw.polygon(c, [(w * 0.3, top), (w * 0.7, top), (w * 0.92, mid), (w * 0.5, bot), (w * 0.08, mid)], base)
    draw.polygon(c, [(w * 0.3, top), (w * 0.7, top), (w * 0.62, mid), (w * 0.38, mid)], draw.shade(base, 1.5))
    draw.polygon(c, [(w * 0.38, mid), (w * 0.62, mid), (w * 0.5, bot)], draw.shade(base, 1.2))
    draw.polygon(c, [(w * 0.08, mid), (w * 0.38, mid), (w * 0.5, bot)], draw.shade(base, 0.7))
    draw.ellipse(c, w * 0.4, h * 0.22, w * 0.06, h * 0.05, (255, 255, 255))
    draw.outline(c, draw.shade(base, 0.35))
    draw.crisp_alpha(c)
    return c


@kind("key")
def key(w, h, p, g):
    base = colour(p.get("base", "#e0c030"))
    c = draw.new(w, h)
    draw.ellipse(c, w * 0.3, h * 0.5, w * 0.2, h * 0.2, base)
    draw.ellipse(c, w * 0.3, h * 0.5, w * 0.09, h * 0.09, (0, 0, 0), 1.0)
    for y in range(h):
        for x in range(w):
            px = draw.get(c, x, y)
            if px[:3] == (0, 0, 0):
                draw.put(c, x, y, (0, 0, 0, 0))
    draw.rect(c, int(w * 0.45), int(h * 0.45), int(w * 0.92), int(h * 0.56), base)
    draw.rect(c, int(w * 0.7), int(h * 0.56), int(w * 0.78), int(h * 0.72), base)
    draw.rect(c, int(w * 0.84), int(h * 0.56), int(w * 0.92), int(h * 0.68), base)
    draw.outline(c, draw.shade(base, 0.35))
    draw.crisp_alpha(c)
    return c


@kind("flame")
def flame(w, h, p, g):
    outer = colour(p.get("base", "#ff6010"))
    inner = colour(p.get("inner", "#ffe060"))
    c = draw.new(w, h)
    for scale, col in ((1.0, outer), (0.6, inner)):
        pts = []
        for k in range(24):
            a = 2 * math.pi * k / 24
            r = 0.42 * scale * (1 + 0.25 * math.sin(a * 3 + num(p, "phase", 0)))
            y = math.sin(a)
            x = math.cos(a) * (0.6 + 0.4 * (y + 1) / 2)
            pts.append((w / 2 + x * r * w, h * 0.6 + y * r * h * (1.0 if y > 0 else 1.5)))
        draw.polygon(c, pts, col)
    draw.crisp_alpha(c)
    return c


@kind("bubble")
def bubble(w, h, p, g):
    base = colour(p.get("base", "#ffa040"))
    c = draw.new(w, h)
    draw.ellipse(c, w / 2, h / 2, w * 0.45, h * 0.45, base)
    draw.ellipse(c, w / 2, h / 2, w * 0.32, h * 0.32, draw.shade(base, 1.3))
    draw.ellipse(c, w * 0.38, h * 0.36, w * 0.1, h * 0.1, (255, 255, 255))
    draw.crisp_alpha(c)
    return c


@kind("label")
def label(w, h, p, g):
    """Lettering in the dot font, centred, with a dark rim: pop-up points, icons' numbers, the logo."""
    text = p.get("text", "").replace("_", " ")
    fg = colour(p.get("base", "#ffffff"))
    scale = int(num(p, "scale", 2))
    c = draw.new(w, h)
    tw = dots.text_width(text, scale)
    dots.text(c, g, text, (w - tw) // 2, (h - 7 * scale) // 2, scale, fg)
    draw.outline(c, draw.shade(fg, 0.25))
    draw.crisp_alpha(c)
    return c


@kind("glyph")
def glyph(w, h, p, g):
    """One character of the sprite font: the dot glyph, two pixels a dot, with a rim."""
    ch = p["char"]
    ch = chr(int(ch[2:], 16)) if ch.startswith("U+") else ch
    c = draw.new(w, h)
    scale = int(num(p, "scale", 2))
    dots.text(c, g, ch, (w - 5 * scale) // 2, (h - 7 * scale) // 2, scale, colour(p.get("base", "#ffffff")))
    draw.outline(c, (16, 16, 24))
    draw.crisp_alpha(c)
    return c


@kind("arrow")
def arrow(w, h, p, g):
    base = colour(p.get("base", "#ffd040"))
    c = draw.new(w, h)
    draw.polygon(c, [(w * 0.15, h * 0.2), (w * 0.85, h * 0.5), (w * 0.15, h * 0.8), (w * 0.35, h * 0.5)], base)
    draw.outline(c, draw.shade(base, 0.3))
    draw.crisp_alpha(c)
    return c


@kind("logo")
def logo(w, h, p, g):
    text = p.get("text", "KELMORA")
    top = colour(p.get("base", "#ffd040"))
    bottom = colour(p.get("low", "#e05020"))
    c = draw.new(w, h)
    scale = int(num(p, "scale", 3))
    tw = dots.text_width(text, scale)
    dots.text(c, g, text, (w - tw) // 2, (h - 7 * scale) // 2, scale, top)
    for y in range(h):
        for x in range(w):
            px = draw.get(c, x, y)
            if px[3]:
                draw.put(c, x, y, draw.mix(top, bottom, y / h) + (px[3],))
    draw.outline(c, (40, 16, 8))
    draw.outline(c, (40, 16, 8))
    draw.crisp_alpha(c)
    return c


# ---------------------------------------------------------------- flags

@kind("flag")
def flag(w, h, p, g):
    design = p["design"]
    c = draw.new(w, h, (255, 255, 255, 255))
    if design in ("vertical", "horizontal"):
        cols = [colour(v) for v in p["colours"].split(",")]
        parts = [float(v) for v in p.get("parts", ",".join("1" * len(cols))).split(",")]
        total = sum(parts)
        pos = 0.0
        for col, part in zip(cols, parts):
            a, b = pos / total, (pos + part) / total
            if design == "vertical":
                draw.rect(c, int(round(a * w)), 0, int(round(b * w)), h, col)
            else:
                draw.rect(c, 0, int(round(a * h)), w, int(round(b * h)), col)
            pos += part
        if "disc" in p:
            draw.ellipse(c, w * float(p.get("discx", 0.4)), h / 2, h * 0.24, h * 0.24, colour(p["disc"]))
            draw.ellipse(c, w * float(p.get("discx", 0.4)), h / 2, h * 0.13, h * 0.13, colour(p.get("disc2", "#ffffff")))
    elif design == "union":
        blue, red = colour("#1f3a8a"), colour("#c8202a")
        draw.rect(c, 0, 0, w, h, blue)
        draw.line(c, 0, 0, w, h, (255, 255, 255), h * 0.2)
        draw.line(c, 0, h, w, 0, (255, 255, 255), h * 0.2)
        draw.line(c, 0, 0, w, h, red, h * 0.07)
        draw.line(c, 0, h, w, 0, red, h * 0.07)
        draw.rect(c, 0, int(h * 0.36), w, int(h * 0.64) + 1, (255, 255, 255))
        draw.rect(c, int(w / 2 - h * 0.14), 0, int(w / 2 + h * 0.14) + 1, h, (255, 255, 255))
        draw.rect(c, 0, int(h * 0.42), w, int(h * 0.58) + 1, red)
        draw.rect(c, int(w / 2 - h * 0.08), 0, int(w / 2 + h * 0.08) + 1, h, red)
    else:
        raise ValueError("unknown flag design " + design)
    for x in range(w):
        for y in (0, h - 1):
            draw.put(c, x, y, (30, 30, 30, 255))
    for y in range(h):
        for x in (0, w - 1):
            draw.put(c, x, y, (30, 30, 30, 255))
    return c


# ---------------------------------------------------------------- scenes

@kind("sky")
def sky(w, h, p, g):
    """A level background: a sky of two colours, hills or rock in layers, stars, a moon or sun."""
    top, low = colour(p.get("base", "#1a2a6a")), colour(p.get("low", "#e0a070"))
    hills = colour(p.get("hills", "#203020"))
    seed = int(num(p, "seed", 1))
    c = draw.new(w, h, (0, 0, 0, 255))
    for y in range(h):
        draw.fill_row(c, y, draw.mix(top, low, (y / h) ** 1.3) + (255,))
    stars = int(num(p, "stars", 0))
    for k in range(stars):
        sx, sy = int(draw.noise(seed, k, 1) * w), int(draw.noise(seed, k, 2) * h * 0.6)
        b = 150 + int(draw.noise(seed, k, 3) * 105)
        draw.put(c, sx, sy, (b, b, b, 255))
    if "sun" in p:
        draw.ellipse(c, w * num(p, "sunx", 0.75), h * num(p, "suny", 0.25), h * 0.08, h * 0.08, colour(p["sun"]))
    if p.get("cave", "0") == "1":
        for k in range(int(w / 24)):
            x = k * 24 + draw.noise(seed, k, 7) * 12
            ln = h * (0.1 + 0.25 * draw.noise(seed, k, 8))
            draw.polygon(c, [(x - 10, 0), (x + 10, 0), (x, ln)], draw.shade(hills, 1.2))
    px = c["px"]
    for layer in range(3):
        f = 0.6 + 0.2 * layer
        base_y = h * (0.55 + 0.13 * layer)
        col = bytes(draw.shade(hills, 0.6 + 0.3 * layer) + (255,))
        for x in range(w):
            hy = int(base_y - h * 0.12 * draw.smooth_noise(seed + layer, x, 0, 60 - 15 * layer) * f)
            for y in range(max(0, hy), h):
                i = (y * w + x) * 4
                px[i:i + 4] = col
    return c


@kind("panel")
def panel(w, h, p, g):
    """A text-screen background: a soft gradient with a framed panel."""
    top, low = colour(p.get("base", "#102040")), colour(p.get("low", "#304878"))
    frame = colour(p.get("frame", "#d0b060"))
    c = draw.new(w, h, (0, 0, 0, 255))
    # the clouding is computed on a 4-pixel grid: the picture is scaled to the screen anyway
    for y in range(0, h, 4):
        for x in range(0, w, 4):
            t = y / h + 0.08 * draw.smooth_noise(40, x, y, 40)
            block = bytes(draw.mix(top, low, t) + (255,)) * min(4, w - x)
            for yy in range(y, min(h, y + 4)):
                c["px"][(yy * w + x) * 4:(yy * w + x + min(4, w - x)) * 4] = block
    m = int(num(p, "margin", 24))
    for k in range(3):
        draw.rect(c, m + k, m + k, w - m - k, m + k + 1, frame)
        draw.rect(c, m + k, h - m - k - 1, w - m - k, h - m - k, frame)
        draw.rect(c, m + k, m + k, m + k + 1, h - m - k, frame)
        draw.rect(c, w - m - k - 1, m + k, w - m - k, h - m - k, frame)
    if "title" in p:
        scale = int(num(p, "scale", 4))
        t = p["title"].replace("_", " ")
        dots.text(c, g, t, (w - dots.text_width(t, scale)) // 2, m + 12, scale, frame)
    return c


@kind("helpscreen")
def helpscreen(w, h, p, g):
    """The help screen's background: the panel, with pictures of the game's things in
    a column beside the lines that speak of them. icons= lists KIND:Y[:SIZE[:#colour]]
    (the help text starts at Text_Y, a line every 21 pixels, in screen pixels: the
    picture is drawn at the size of the screen, the text is not scaled, so the
    picture is made at the size of the game's default mode); art= lists larger
    pictures KIND:X:Y:SIZE[:#colour] for the room the text leaves."""
    c = panel(w, h, p, g)
    x = int(num(p, "column", w - 70))
    for item in p.get("icons", "").split(","):
        if not item:
            continue
        parts = item.split(":")
        size = int(parts[2]) if len(parts) > 2 else 32
        q = {"base": parts[3]} if len(parts) > 3 else {}
        icon = KINDS[parts[0]](size, size, q, g)
        draw.paste(c, icon, x + (32 - size) // 2, int(parts[1]))
    for item in p.get("art", "").split(","):
        if not item:
            continue
        parts = item.split(":")
        size = int(parts[3])
        q = {"base": parts[4]} if len(parts) > 4 else {}
        draw.paste(c, KINDS[parts[0]](size, size, q, g), int(parts[1]), int(parts[2]))
    return c


@kind("splash")
def splash(w, h, p, g):
    """The start-up picture: the title over a night sky, with the hero and a line of the language."""
    c = sky(w, h, {"base": "#0c1640", "low": "#5a4a8a", "hills": "#1a2030", "stars": "90", "seed": "7"}, g)
    t = p.get("title", "KELMORA")
    scale = 5
    dots.text(c, g, t, (w - dots.text_width(t, scale)) // 2 + 2, 32, scale, (60, 20, 10))
    dots.text(c, g, t, (w - dots.text_width(t, scale)) // 2, 30, scale, (255, 208, 64))
    sub = p.get("text", "").replace("_", " ")
    dots.text(c, g, sub, (w - dots.text_width(sub, 2)) // 2, h - 34, 2, (230, 230, 255))
    hero = _hero(48, 48, {"wing": "0"}, g)
    draw.paste(c, hero, w // 2 - 24, h // 2 - 20)
    return c


# ---------------------------------------------------------------- particles

@kind("particle")
def particle(w, h, p, g):
    """A particle texture with soft alpha (the particles are blended by their alpha):
    shape=glow (a round glow), flame (a ragged tongue of fire), star (a four-pointed
    glint), ring (a thin soft circle) or smoke (a cloudy puff); inner and outer
    colours; seed varies the ragged shapes between animation frames."""
    shape = p.get("shape", "glow")
    inner = colour(p.get("inner", "#ffffff"))
    outer = colour(p.get("outer", "#ffa040"))
    seed = int(p.get("seed", "1"))
    c = draw.new(w, h)
    for y in range(h):
        for x in range(w):
            dx = (x + 0.5 - w / 2) / (w / 2)
            dy = (y + 0.5 - h / 2) / (h / 2)
            r = math.hypot(dx, dy)
            if shape == "flame":
                # Taller than wide, pointed at the top, its edge torn by noise.
                wob = 0.25 * (draw.smooth_noise(seed, x, y, max(2, w // 6)) - 0.5)
                rr = math.hypot(dx * (1.25 + 0.5 * max(0.0, -dy)), dy * 0.9) + wob
                a = min(1.0, 1.6 * max(0.0, 1.0 - rr) ** 0.9)
                t = min(1.0, max(0.0, rr) ** 1.4 * 1.6)
            elif shape == "star":
                spikes = max(0.0, 1.0 - abs(dx) * 9) * max(0.0, 1.0 - abs(dy)) + \
                    max(0.0, 1.0 - abs(dy) * 9) * max(0.0, 1.0 - abs(dx))
                a = min(1.0, spikes + max(0.0, 1.0 - r * 2.2) ** 2)
                t = min(1.0, r * 1.5)
            elif shape == "ring":
                a = max(0.0, 1.0 - abs(r - 0.78) * 7.0) ** 1.5
                t = 1.0 - a
            elif shape == "smoke":
                n = draw.smooth_noise(seed, x, y, max(2, w // 5))
                a = max(0.0, 1.0 - r) ** 1.5 * (0.45 + 0.55 * n)
                t = r
            else:
                a = max(0.0, 1.0 - r) ** 2
                t = r
            if a <= 0.004:
                continue
            rgb = draw.mix(inner, outer, min(1.0, t))
            i = (y * w + x) * 4
            c["px"][i:i + 4] = bytes(rgb + (int(round(min(1.0, a) * 255)),))
    return c
