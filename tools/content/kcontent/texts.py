"""The game's text files: INI rules, Read_Line files, the sprite-font alphabet.

The sources in content/ are already in the game's own form (CR LF, Latin-1 or
UTF-8); these checks keep them there, so that an edit that breaks a rule the
game relies on fails the build with the file and line.
"""

# Characters the sprite text can draw (everything else shows as a blank).
SPRITE_FONT = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -!#$%&'()@*\\:,=.+?\";/") \
    | {"\u00c7", "\u00d5", "\u00c3", "\u00c9", "\u00cd", "\u00da", "\u00c1", "\u00ff"}


class TextError(ValueError):
    pass


def crlf_lines(path, data):
    """The lines of a file that must end every line with CR LF (the last one too)."""
    if not data.endswith(b"\r\n"):
        raise TextError("%s: the file must end with CR LF" % path)
    body = data[:-2]
    lines = body.split(b"\r\n")
    for n, l in enumerate(lines, 1):
        if b"\r" in l or b"\n" in l:
            raise TextError("%s:%d: a line end other than CR LF" % (path, n))
    return lines


def parse_ini(path, data, encoding):
    """[(section, key, value, line number)] of an INI file, checked against the rules of
    the game's INI reader: sections and keys from column 1, no blank around "=",
    no trailing blank, lines of 254 characters at most, CR LF line ends."""
    out = []
    section = None
    for n, raw in enumerate(crlf_lines(path, data), 1):
        if len(raw) > 254:
            raise TextError("%s:%d: a line longer than 254 bytes" % (path, n))
        line = raw.decode(encoding)
        if line == "":
            continue
        if line != line.rstrip(" \t"):
            raise TextError("%s:%d: a trailing blank (the reader keeps it in the value)" % (path, n))
        if line.startswith("["):
            if not line.endswith("]"):
                raise TextError("%s:%d: a section line must end with ]" % (path, n))
            section = line[1:-1]
            continue
        if "=" not in line or line[0] in " \t":
            raise TextError("%s:%d: neither [Section] nor Key=Value" % (path, n))
        key, value = line.split("=", 1)
        if key != key.strip() or (value and value[0] in " \t"):
            raise TextError("%s:%d: a blank around \"=\"" % (path, n))
        if section is None:
            raise TextError("%s:%d: a key before any section" % (path, n))
        out.append((section, key, value, n))
    return out


def ini_dict(entries):
    """{section: {key: value}}, the first of repeated keys winning as in the game's reader."""
    d = {}
    for s, k, v, _ in entries:
        d.setdefault(s, {}).setdefault(k, v)
    return d


def first_block_keys(path, data):
    """{section: set of keys before the first empty line of the section}: the keys the
    game may rewrite in place (a key after an empty line gets a second line instead)."""
    out = {}
    section, open_block = None, False
    for raw in crlf_lines(path, data):
        line = raw.decode("latin-1")
        if line.startswith("["):
            section, open_block = line[1:-1], True
            out.setdefault(section, set())
        elif line == "":
            open_block = False
        elif section is not None and open_block and "=" in line:
            out[section].add(line.split("=", 1)[0])
    return out


def hash_entries(path, data, limit, alphabet=None):
    """The "#" entries of a messages or credits file (Latin-1, CR LF)."""
    entries = []
    for n, raw in enumerate(crlf_lines(path, data), 1):
        if len(raw) > 999:
            raise TextError("%s:%d: longer than the game's 999-byte line" % (path, n))
        if raw.startswith(b"#"):
            text = raw[1:].decode("latin-1")
            if alphabet is not None:
                bad = sorted({ch for ch in text if ch not in alphabet})
                if bad:
                    raise TextError("%s:%d: characters the sprite font cannot draw: %r" % (path, n, "".join(bad)))
            entries.append(text)
    if len(entries) > limit:
        raise TextError("%s: %d entries, the game keeps at most %d" % (path, len(entries), limit))
    return entries
