"""A writer of Scream Tracker 3 modules (S3M), the game's music format.

Layout written (little-endian; every block starts on a 16-byte boundary,
because the file addresses blocks by "parapointers", offset / 16):

    0x00  title (28 bytes), 0x1A, type 16, two zero bytes
    0x20  order count (even), instrument count, pattern count, flags 0,
          tracker version 0x1320, sample format 2 (unsigned), "SCRM"
    0x30  global volume, speed, tempo, master volume (bit 7: stereo),
          click removal 16, 252 (a default-pan table follows), 8 + 2 zeros
    0x40  32 channel settings: type 0-7 left, 8-15 right, 255 unused
    0x60  orders, instrument and pattern parapointers (16-bit each), 32 pans
    then  instrument headers (80 bytes, "SCRS"), patterns, sample data.

A pattern is a 16-bit packed length and 64 rows of packed entries, each row
ending with a 0 byte. An entry's first byte is the channel (bits 0-4) with
bit 5 (a note and an instrument follow), bit 6 (a volume) and bit 7 (a
command and its info).
"""
import struct

VERSION = 0x1320
ROWS = 64
NOTE_CUT = 254
NO_NOTE = 255


def command(letter):
    """The command byte of an effect letter: A = 1 ... Z = 26."""
    return ord(letter) - ord("A") + 1


def note_byte(midi):
    """A MIDI note number (60 = middle C) as the S3M note byte: octave << 4 | semitone,
    with middle C in octave 4 (the sample's middle-C rate)."""
    octave, semitone = divmod(midi - 12, 12)
    if not 0 <= octave <= 7:
        raise ValueError("note %d is outside the eight octaves of the format" % midi)
    return octave << 4 | semitone


class Cell:
    __slots__ = ("note", "instrument", "volume", "cmd", "info")

    def __init__(self):
        self.note = None        # note byte or NOTE_CUT
        self.instrument = 0     # 1-based
        self.volume = None      # 0..64
        self.cmd = None         # letter
        self.info = 0


def pack_pattern(rows):
    """rows: 64 lists of 32 cells (None for an empty cell) -> the packed pattern bytes."""
    out = bytearray()
    for row in rows:
        for ch, c in enumerate(row):
            if c is None:
                continue
            flags = ch
            body = bytearray()
            if c.note is not None or c.instrument:
                flags |= 0x20
                body += bytes((c.note if c.note is not None else NO_NOTE, c.instrument))
            if c.volume is not None:
                flags |= 0x40
                body.append(max(0, min(64, c.volume)))
            if c.cmd is not None:
                flags |= 0x80
                body += bytes((command(c.cmd), c.info & 0xFF))
            if flags & 0xE0:
                out.append(flags)
                out += body
        out.append(0)
    return struct.pack("<H", len(out) + 2) + bytes(out)


def _pad16(buf):
    buf += bytes(-len(buf) % 16)


def write(title, speed, tempo, global_volume, master_volume, channels, orders, instruments, patterns):
    """channels: list of (setting, pan 0..15); orders: pattern numbers;
    instruments: dicts {name, data (signed floats -1..1), loop (start, end) or None,
    volume 0..64, c2spd}; patterns: packed pattern bytes. Returns the file's bytes."""
    ords = list(orders) + [255]
    if len(ords) % 2:
        ords.append(255)
    head = bytearray(0x60)
    head[0:28] = title.encode("ascii")[:27].ljust(28, b"\0")
    head[0x1C] = 0x1A
    head[0x1D] = 16
    struct.pack_into("<HHHHHH", head, 0x20, len(ords), len(instruments), len(patterns), 0, VERSION, 2)
    head[0x2C:0x30] = b"SCRM"
    head[0x30:0x36] = bytes((global_volume, speed, tempo, master_volume | 0x80, 16, 252))
    settings = [255] * 32
    pans = [0] * 32
    for i, (setting, pan) in enumerate(channels):
        settings[i] = setting
        pans[i] = 0x20 | (pan & 15)
    head[0x40:0x60] = bytes(settings)
    out = head + bytes(ords)
    table_at = len(out)
    out += bytes(2 * (len(instruments) + len(patterns)))
    out += bytes(pans)
    _pad16(out)

    ins_at = []
    for ins in instruments:
        ins_at.append(len(out))
        out += bytes(80)
    pat_at = []
    for p in patterns:
        _pad16(out)
        pat_at.append(len(out))
        out += p
    for ins, at in zip(instruments, ins_at):
        _pad16(out)
        data_at = len(out)
        pcm = bytes(max(0, min(255, int(round(v * 127.0)) + 128)) for v in ins["data"])
        out += pcm
        h = bytearray(80)
        h[0] = 1
        h[1:13] = ins["name"][:12].encode("ascii").ljust(12, b"\0")
        seg = data_at >> 4
        h[13] = seg >> 16
        struct.pack_into("<H", h, 14, seg & 0xFFFF)
        loop = ins.get("loop")
        struct.pack_into("<III", h, 16, len(pcm), loop[0] if loop else 0, loop[1] if loop else 0)
        h[28] = ins["volume"]
        h[31] = 1 if loop else 0
        struct.pack_into("<I", h, 32, ins["c2spd"])
        h[48:76] = ins["name"].encode("ascii")[:27].ljust(28, b"\0")
        h[76:80] = b"SCRS"
        out[at:at + 80] = h
    for k, at in enumerate(ins_at + pat_at):
        struct.pack_into("<H", out, table_at + 2 * k, at >> 4)
    _pad16(out)
    return bytes(out)
