"""A small RGBA canvas and the drawing operations the pictures are made of.

A canvas is a plain dict {"w", "h", "px"} with px a bytearray of w * h RGBA
pixels, rows top to bottom. All randomness comes from `noise`, a hash of its
arguments, so every picture is the same on every run and every machine.
"""
import math


def new(w, h, rgba=(0, 0, 0, 0)):
    return {"w": w, "h": h, "px": bytearray(bytes(rgba) * (w * h))}


def get(c, x, y):
    i = (y * c["w"] + x) * 4
    return tuple(c["px"][i:i + 4])


def put(c, x, y, rgba):
    if 0 <= x < c["w"] and 0 <= y < c["h"]:
        i = (y * c["w"] + x) * 4
        c["px"][i:i + 4] = bytes(rgba)


def blend(c, x, y, rgb, a):
    """Paint rgb over the pixel with coverage a (0..1); alpha grows to cover it."""
    if not (0 <= x < c["w"] and 0 <= y < c["h"]) or a <= 0:
        return
    a = min(a, 1.0)
    i = (y * c["w"] + x) * 4
    p = c["px"]
    da = p[i + 3] / 255.0
    oa = a + da * (1 - a)
    for k in range(3):
        src = rgb[k]
        dst = p[i + k]
        p[i + k] = int(round((src * a + dst * da * (1 - a)) / oa)) if oa > 0 else 0
    p[i + 3] = int(round(oa * 255))


def noise(seed, x, y):
    """A value in 0..1 from a 32-bit integer hash of (seed, x, y)."""
    h = (seed * 374761393 + x * 668265263 + y * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFF) / 65535.0


def smooth_noise(seed, x, y, cell):
    """Value noise: the hash on a grid of the given cell size, blended smoothly between."""
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    n00, n10 = noise(seed, x0, y0), noise(seed, x0 + 1, y0)
    n01, n11 = noise(seed, x0, y0 + 1), noise(seed, x0 + 1, y0 + 1)
    top = n00 + (n10 - n00) * fx
    bot = n01 + (n11 - n01) * fx
    return top + (bot - top) * fy


def tiling_noise(seed, x, y, cell, period):
    """Value noise that repeats every `period` pixels (for textures that tile)."""
    n = period // cell
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    def v(i, j):
        return noise(seed, i % n, j % n)
    top = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx
    bot = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx
    return top + (bot - top) * fy


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(len(a)))


def shade(rgb, f):
    return tuple(max(0, min(255, int(round(v * f)))) for v in rgb[:3])


def rect(c, x0, y0, x1, y1, rgb, a=1.0):
    """Fill the pixels x0 <= x < x1, y0 <= y < y1."""
    for y in range(max(0, y0), min(c["h"], y1)):
        for x in range(max(0, x0), min(c["w"], x1)):
            blend(c, x, y, rgb, a)


def ellipse(c, cx, cy, rx, ry, rgb, a=1.0):
    """A filled ellipse with a one-pixel soft edge."""
    for y in range(max(0, int(cy - ry - 1)), min(c["h"], int(cy + ry + 2))):
        for x in range(max(0, int(cx - rx - 1)), min(c["w"], int(cx + rx + 2))):
            dx, dy = (x + 0.5 - cx) / max(rx, 0.01), (y + 0.5 - cy) / max(ry, 0.01)
            d = math.sqrt(dx * dx + dy * dy)
            edge = (1.0 - d) * min(rx, ry) + 0.5
            if edge > 0:
                blend(c, x, y, rgb, a * min(1.0, edge))


def polygon(c, pts, rgb, a=1.0):
    """A filled polygon (even-odd rule), sampled at pixel centres."""
    ys = [p[1] for p in pts]
    for y in range(max(0, int(min(ys))), min(c["h"], int(max(ys)) + 1)):
        yc = y + 0.5
        xs = []
        for i in range(len(pts)):
            (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
            if (y1 <= yc < y2) or (y2 <= yc < y1):
                xs.append(x1 + (yc - y1) * (x2 - x1) / (y2 - y1))
        xs.sort()
        for k in range(0, len(xs) - 1, 2):
            for x in range(max(0, int(math.ceil(xs[k] - 0.5))), min(c["w"], int(math.ceil(xs[k + 1] - 0.5)))):
                blend(c, x, y, rgb, a)


def line(c, x0, y0, x1, y1, rgb, width=1.0, a=1.0):
    """A line of the given width with soft ends."""
    minx, maxx = int(min(x0, x1) - width - 1), int(max(x0, x1) + width + 2)
    miny, maxy = int(min(y0, y1) - width - 1), int(max(y0, y1) + width + 2)
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy
    for y in range(max(0, miny), min(c["h"], maxy)):
        for x in range(max(0, minx), min(c["w"], maxx)):
            px, py = x + 0.5, y + 0.5
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
            qx, qy = x0 + t * dx, y0 + t * dy
            d = math.hypot(px - qx, py - qy)
            cov = width / 2 + 0.5 - d
            if cov > 0:
                blend(c, x, y, rgb, a * min(1.0, cov))


def outline(c, rgb, a=1.0):
    """Give every transparent pixel next to an opaque one the outline colour."""
    w, h = c["w"], c["h"]
    src = bytes(c["px"])
    for y in range(h):
        for x in range(w):
            if src[(y * w + x) * 4 + 3] >= 128:
                continue
            near = 0
            for ox, oy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + ox, y + oy
                if 0 <= nx < w and 0 <= ny < h and src[(ny * w + nx) * 4 + 3] >= 128:
                    near = 1
                    break
            if near:
                put(c, x, y, tuple(rgb) + (int(255 * a),))


def mirror_x(c):
    out = new(c["w"], c["h"])
    for y in range(c["h"]):
        for x in range(c["w"]):
            put(out, c["w"] - 1 - x, y, get(c, x, y))
    return out


def paste(dst, src, ox, oy):
    """Paint src over dst with its alpha (opaque runs are copied as they are)."""
    sw, dw = src["w"], dst["w"]
    sp, dp = src["px"], dst["px"]
    for y in range(src["h"]):
        ty = oy + y
        if not 0 <= ty < dst["h"]:
            continue
        x0, x1 = max(0, -ox), min(sw, dw - ox)
        if x0 >= x1:
            continue
        row = sp[(y * sw + x0) * 4:(y * sw + x1) * 4]
        if all(a == 255 for a in row[3::4]):
            dp[(ty * dw + ox + x0) * 4:(ty * dw + ox + x1) * 4] = row
            continue
        for x in range(x0, x1):
            i = (y * sw + x) * 4
            a = sp[i + 3]
            if a:
                blend(dst, ox + x, ty, (sp[i], sp[i + 1], sp[i + 2]), a / 255.0)


def fill_row(c, y, rgba):
    """Set the whole row y to one colour."""
    w = c["w"]
    c["px"][y * w * 4:(y + 1) * w * 4] = bytes(rgba) * w


def crisp_alpha(c, threshold=128):
    """Make every pixel fully opaque or fully transparent (for pictures whose
    transparency is read as a key: only alpha 0 is transparent)."""
    p = c["px"]
    for i in range(3, len(p), 4):
        p[i] = 255 if p[i] >= threshold else 0
    for i in range(0, len(p), 4):
        if p[i + 3] == 0:
            p[i:i + 3] = b"\0\0\0"


def to_rgb(c, key=None):
    """RGB bytes; transparent pixels become the key colour when one is given."""
    p = c["px"]
    n = c["w"] * c["h"]
    out = bytearray(n * 3)
    out[0::3], out[1::3], out[2::3] = p[0::4], p[1::4], p[2::4]
    if key is not None:
        alpha = p[3::4]
        for i in range(n):
            if alpha[i] < 128:
                out[i * 3:i * 3 + 3] = bytes(key)
    return out


def to_palette(c, colours=255):
    """Indexed pixels and a palette; index 0 is the transparent (key) colour,
    magenta, and the others are the picture's colours reduced to a cube when
    there are more than fit."""
    p = c["px"]
    n = c["w"] * c["h"]
    found = {}
    for i in range(n):
        if p[i * 4 + 3] >= 128:
            found.setdefault(bytes(p[i * 4:i * 4 + 3]), 0)
    quant = len(found) > colours
    if quant:
        # 6 x 7 x 6 = 252 levels: a fixed cube, enough for drawn art.
        def q(rgb):
            return (int(rgb[0] * 5 / 255 + 0.5), int(rgb[1] * 6 / 255 + 0.5), int(rgb[2] * 5 / 255 + 0.5))
        cube = sorted({q(k) for k in found})
        palette = [(255, 0, 255)] + [(int(r * 255 / 5 + 0.5), int(g * 255 / 6 + 0.5), int(b * 255 / 5 + 0.5)) for r, g, b in cube]
        index = {k: i + 1 for i, k in enumerate(cube)}
        lookup = lambda rgb: index[q(rgb)]
    else:
        keys = sorted(found)
        palette = [(255, 0, 255)] + [tuple(k) for k in keys]
        index = {k: i + 1 for i, k in enumerate(keys)}
        lookup = lambda rgb: index[bytes(rgb)]
    out = bytearray(n)
    for i in range(n):
        if p[i * 4 + 3] >= 128:
            out[i] = lookup(bytes(p[i * 4:i * 4 + 3]))
    return out, palette
