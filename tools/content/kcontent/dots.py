"""The game's own 5 x 7 dot font, read from its readable source (content/font/dots5x7.txt)."""
from . import draw


def load(path):
    """{character: [7 row strings of 5 "#"/"." dots]}."""
    glyphs = {}
    name = None
    rows = []
    for raw in open(path, encoding="ascii").read().split("\n"):
        line = raw.rstrip("\r")
        if line.startswith(";"):
            continue
        if line.startswith("= "):
            tok = line[2:].strip()
            name = chr(int(tok[2:], 16)) if tok.startswith("U+") else tok
            rows = []
            continue
        if name is not None and line and set(line) <= {"#", "."}:
            if len(line) != 5:
                raise ValueError("glyph %r: a row of %d dots" % (name, len(line)))
            rows.append(line)
            if len(rows) == 7:
                if name in glyphs:
                    raise ValueError("glyph %r defined twice" % name)
                glyphs[name] = rows
                name = None
    return glyphs


def row_bits(rows):
    """The 7 row bytes of a glyph: bit 4 the leftmost dot, bit 0 the rightmost."""
    return bytes(sum(1 << (4 - k) for k in range(5) if r[k] == "#") for r in rows)


def text(c, glyphs, s, x, y, scale, rgb, advance=6, a=1.0):
    """Draw s with dots of scale x scale pixels; characters missing from the font are skipped."""
    for ch in s:
        g = glyphs.get(ch)
        if g is not None:
            for r in range(7):
                for k in range(5):
                    if g[r][k] == "#":
                        draw.rect(c, x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, rgb, a)
        x += advance * scale


def text_width(s, scale, advance=6):
    return (len(s) * advance - 1) * scale if s else 0
