"""PNG files written with zlib only: palette, grey, RGB and RGBA, 8 bits a sample.

Every picture of the game is written here, so the choice of filter and
compression level is fixed: the same pixels always give the same bytes.
"""
import struct
import zlib

COLOUR_TYPE = {"L": 0, "RGB": 2, "P": 3, "RGBA": 6}
CHANNELS = {"L": 1, "RGB": 3, "P": 1, "RGBA": 4}


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(w, h, mode, pixels, palette=None):
    """PNG bytes for w x h pixels of the given mode; palette: list of (r, g, b) for mode "P"."""
    bpp = CHANNELS[mode]
    if len(pixels) != w * h * bpp:
        raise ValueError("pixel buffer is %d bytes, expected %d" % (len(pixels), w * h * bpp))
    # Rows are stored unfiltered: simple, fast in Python, and zlib still
    # packs the flat areas of the drawn pictures well.
    stride = w * bpp
    data = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(h))
    out = b"\x89PNG\r\n\x1a\n"
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, COLOUR_TYPE[mode], 0, 0, 0))
    if mode == "P":
        if not palette or len(palette) > 256:
            raise ValueError("a palette picture needs 1 to 256 colours")
        out += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    out += _chunk(b"IDAT", zlib.compress(data, 9))
    out += _chunk(b"IEND", b"")
    return out
