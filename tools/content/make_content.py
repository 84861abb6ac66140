#!/usr/bin/env python3
"""Build the game folder's content from the readable sources in content/.

    make_content.py --src content --out build/kelmora --fontgen PATH [--fonts DIR]
                    [--pack PATH] [--sheet DIR] [--leveldump PATH] [--headless PATH]

Writes the folders data, level, gfx, font and snd (each made anew) and the files
Default.ini, JXSetup.ini and content.lst (the list of everything made) into
--out; with --pack (the jxpack tool), the data pack resource.dat holding the
files of those folders; with --sheet, a contact sheet of every picture and a text picture
of every level (with --leveldump, also that tool's picture of each level).
With --headless (kelmora_headless) the demos that data\\demos.txt names are
recorded from their scripts in content/demos (kcontent/demos.py).
The same sources always give the same bytes.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kcontent import demos, dots, draw, effects, levels, music, particles, pictures, png, texts  # noqa: E402

FOLDERS = ("data", "level", "gfx", "font", "snd")
LANGS = ("en", "fr", "es", "de", "it", "pt")


def fail(msg):
    sys.stderr.write("make_content: %s\n" % msg)
    sys.exit(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def disk(name):
    """A game name ("gfx\\tiles\\rock.png") as a path under the game folder."""
    return name.replace("\\", "/")


def list_entries(path):
    """(line number, words) of each line of a list file, skipping blank lines and ";" comments."""
    for n, raw in enumerate(open(path, encoding="ascii").read().splitlines(), 1):
        line = raw.strip()
        if line and not line.startswith(";"):
            yield n, line.split()


# ------------------------------------------------------------------ pictures

def parse_picture_list(path):
    out = []
    for n, parts in list_entries(path):
        if len(parts) < 3 or "x" not in parts[2]:
            fail("%s:%d: expected FILE KIND WIDTHxHEIGHT [key=value ...]" % (path, n))
        w, h = (int(v) for v in parts[2].split("x"))
        params = dict(kv.split("=", 1) for kv in parts[3:])
        if parts[1] not in pictures.KINDS:
            fail("%s:%d: unknown kind %s" % (path, n, parts[1]))
        out.append((parts[0], parts[1], w, h, params))
    return out


def encode_picture(name, canvas, params, kind):
    mode = params.get("mode")
    if mode is None:
        mode = "rgb" if kind in ("rock", "bricks", "grass", "earth", "liquid", "metal", "pad", "door",
                                 "planks", "void", "flag", "sky", "panel", "splash") else "rgba"
    w, h = canvas["w"], canvas["h"]
    if mode == "rgb":
        return png.encode(w, h, "RGB", draw.to_rgb(canvas, key=(255, 0, 255)))
    if mode == "rgba":
        return png.encode(w, h, "RGBA", canvas["px"])
    if mode == "p8":
        idx, pal = draw.to_palette(canvas)
        return png.encode(w, h, "P", idx, pal)
    fail("%s: unknown mode %s" % (name, mode))


def build_pictures(src, glyphs, made, canvases):
    for name, kind, w, h, params in parse_picture_list(os.path.join(src, "gfx", "pictures.txt")):
        c = pictures.KINDS[kind](w, h, params, glyphs)
        if (c["w"], c["h"]) != (w, h):
            fail("%s: drawn %dx%d, listed %dx%d" % (name, c["w"], c["h"], w, h))
        if name in made:
            fail("%s is listed twice" % name)
        made[name] = encode_picture(name, c, params, kind)
        canvases.append((name, c))


# ------------------------------------------------------------------ fonts

def parse_font_list(path):
    out = []
    for _, parts in list_entries(path):
        params = dict(kv.split("=", 1) for kv in parts[1:])
        out.append((parts[0], params))
    return out


def read_pgm(path):
    data = read(path)
    parts = data.split(b"\n", 3)
    w, h = (int(v) for v in parts[1].split())
    return w, h, parts[3]


def build_fonts(src, fontgen, font_dir, charsets, made, canvases):
    """Each font: a grid of DejaVu glyphs rendered by jx_fontgen, coloured here,
    and its .fnt file naming the characters of each row."""
    for name, p in parse_font_list(os.path.join(src, "font", "fonts.txt")):
        cell_w, cell_h = (int(v) for v in p["cell"].split("x"))
        # Printable ASCII always, and every other character the texts use; the
        # space is left to the font loader, which adds an empty one.
        wanted = set(charsets[p["chars"]]) | {chr(c) for c in range(33, 127)}
        chars = "".join(sorted(wanted - {" "}))
        cols = int(p.get("columns", "16"))
        with tempfile.TemporaryDirectory() as tmp:
            cf = os.path.join(tmp, "chars.txt")
            with open(cf, "wb") as f:
                f.write(chars.encode("utf-8"))
            pgm = os.path.join(tmp, "grid.pgm")
            ttf = os.path.join(font_dir, p["ttf"])
            r = subprocess.run([fontgen, ttf, p["pixels"], str(cell_w), str(cell_h), str(cols), cf, pgm],
                               capture_output=True, text=True)
            if r.returncode != 0 or "not in the font" in r.stderr:
                fail("%s: %s" % (name, r.stderr.strip()))
            w, h, cov = read_pgm(pgm)
        fill = pictures.colour(p["fill"])
        edge = pictures.colour(p["edge"])
        c = draw.new(w, h)
        if p["mode"] == "rgba":
            # Only alpha 0 counts as transparent where these are drawn, so every
            # pixel is either clear or opaque, its colour shading the edge.
            for i, v in enumerate(cov):
                if v >= 24:
                    c["px"][i * 4:i * 4 + 4] = bytes(draw.mix(edge, fill, v / 255.0) + (255,))
            data = png.encode(w, h, "RGBA", c["px"])
        else:
            # 8 bits: index 0 is the key colour, 1..16 the ramp from edge to fill.
            pal = [(255, 0, 255)] + [draw.mix(edge, fill, k / 16.0) for k in range(1, 17)]
            idx = bytearray((v * 16 + 127) // 255 if v >= 24 else 0 for v in cov)
            for i, v in enumerate(idx):
                if v:
                    c["px"][i * 4:i * 4 + 4] = bytes(pal[v] + (255,))
            data = png.encode(w, h, "P", idx, pal)
        pic = name[:-4] + ".png"
        made[pic] = data
        canvases.append((pic, c))
        lines = [chars[k:k + cols] for k in range(0, len(chars), cols)]
        ini = ["[Font Properties]", "Name=%s" % p["title"].replace("_", " "), "Version=2",
               "Width=%d" % cell_w, "Height=%d" % cell_h, "NumFiles=1", "",
               "[File000001]", "Name=%s" % pic.split("\\")[-1], "Type=1", "NumLines=%d" % len(lines)]
        ini += ["Line%03d=%s" % (k + 1, l) for k, l in enumerate(lines)]
        text = ("\r\n".join(ini) + "\r\n").encode("utf-8")
        texts.parse_ini(name, text, "utf-8")
        made[name] = text


# ------------------------------------------------------------------ levels

def parse_sprites(def_text):
    """{sprite number: (height, width, [8 game values])} from the "&" lines."""
    out = {}
    for line in def_text.split("\r\n"):
        if line.startswith("&"):
            num, rest = line[1:].split("=", 1)
            vals = [v.strip() for v in rest.split(",")]
            out[int(num)] = (int(vals[1]), int(vals[2]), [int(v) for v in vals[4:12]])
    return out


def def_files(def_text):
    """Every picture file the definition names (with its "]" sequences expanded)."""
    files = []
    for line in def_text.split("\r\n"):
        if line[:1] in ("#", "$", "^") and "=" in line:
            files.append(line.split("=", 1)[1].strip())
        elif line.startswith("]"):
            prefix, count, _ = [v.strip() for v in line.split("=", 1)[1].split(",")]
            files += ["%s%02d.png" % (prefix, i) for i in range(int(count))]
    clean = []
    for f in files:
        f = f.split("%")[0].split("#")[0]
        clean.append(f[:-1] if f.endswith("!") else f)
    return clean


def build_levels(src, made, sheet):
    def_data = read(os.path.join(src, "level", "vandrel.def"))
    texts.crlf_lines("level\\vandrel.def", def_data)
    def_text = def_data.decode("ascii")
    for f in def_files(def_text):
        if f not in made:
            fail("level\\vandrel.def names %s, which no picture line makes" % f)
    made["level\\vandrel.def"] = def_data
    sprites = parse_sprites(def_text)
    params = {l[1]: int(l[2:]) for l in def_text.split("\r\n") if l.startswith("@") and l[1:2] in "abc"}
    rows, cols = params["b"], params["a"]
    if params["c"] != levels.CELL:
        fail("the level compiler places objects for cells of %d units" % levels.CELL)
    legend = levels.load_legend(os.path.join(src, "levels", "legend.txt"))
    names = sorted(f for f in os.listdir(os.path.join(src, "levels")) if f.startswith("level") and f.endswith(".txt"))
    dumps = []
    for n in range(1, len(names) + 1):
        fname = "level%d.txt" % n
        if fname not in names:
            fail("content/levels: %s is missing (levels are numbered from 1)" % fname)
        path = os.path.join(src, "levels", fname)
        grid = levels.load_layout(path, rows, cols)
        try:
            cells, objects, start = levels.compile_level(fname, grid, legend, sprites)
            levels.check_playable(fname, grid, legend, objects, start, sprites)
            levels.check_start(fname, cells, start, sprites[1])
        except levels.LevelError as e:
            fail(str(e))
        made["level\\level%d.map" % n] = levels.encode_map(cells, objects)
        dumps.append("level%d.map\n%s" % (n, levels.dump(cells, objects)))
    # Background shows: the definition with the show's background, a level's map.
    for raw in open(os.path.join(src, "level", "shows.txt"), encoding="ascii").read().splitlines():
        if not raw.strip() or raw.startswith(";"):
            continue
        show, background, level = raw.split()
        pic = "gfx\\backgrou\\%s.png" % background
        if pic not in made or "level\\level%s.map" % level not in made:
            fail("shows.txt: %s needs %s and level %s" % (show, pic, level))
        made["level\\%s.def" % show] = def_data + ("; the background of the show\r\n@j %s, 100, 100\r\n" % pic).encode("ascii")
        made["level\\%s.map" % show] = made["level\\level%s.map" % level]
    if sheet:
        with open(os.path.join(sheet, "levels.txt"), "w") as f:
            f.write("\n".join(dumps))
    return len(names)


# ------------------------------------------------------------------ texts

def build_texts(src, made, level_count):
    """Copy the text sources (already in the game's form) after checking them."""
    data_dir = os.path.join(src, "data")
    for f in sorted(os.listdir(data_dir)):
        made["data\\" + f] = read(os.path.join(data_dir, f))
    for f in ("Default.ini", "JXSetup.ini"):
        made[f] = read(os.path.join(src, f))

    tx = texts.ini_dict(texts.parse_ini("data\\texts.txt", made["data\\texts.txt"], "latin-1"))
    app = tx.get("Application", {})
    for k in ("StartSplash", "INIFile", "Title", "LNGFile", "Class", "HLPFile", "Version"):
        if k not in app:
            fail("data\\texts.txt: [Application] %s is missing" % k)
        if k != "Version" and len(app[k]) > 49:
            fail("data\\texts.txt: [Application] %s is longer than 49 characters" % k)
    if "\\" in app["INIFile"] or "/" in app["INIFile"]:
        fail("data\\texts.txt: [Application] INIFile must be a bare name")
    lng_name = app["LNGFile"]
    if lng_name not in made:
        fail("data\\texts.txt: the languages file %s is not in content/data" % lng_name)
    lng = texts.ini_dict(texts.parse_ini(lng_name, made[lng_name], "utf-8"))
    charsets = {"title": "Select a Language:", "names": "", "help": ""}
    deferred = []  # files named here that are made later (the fonts)
    abbrs = []
    for i in range(1, 7):
        if int(lng["Languages"].get("Included_%02d" % i, "0")) == 0:
            fail("%s: all six languages must be included" % lng_name)
        sec = lng["Languages"]["Language_%02d" % i]
        entry = lng.get(sec, {})
        for k in ("Name", "Abbreviation", "Number", "Fullscreen", "Window", "Characters"):
            if k not in entry:
                fail("%s: [%s] %s is missing" % (lng_name, sec, k))
        if len(sec) > 19 or len(entry["Name"].encode("utf-8")) > 19:
            fail("%s: [%s] the section name and Name must fit 19 bytes" % (lng_name, sec))
        charsets["names"] += entry["Name"]
        abbrs.append(entry["Abbreviation"])
    if tuple(abbrs) != LANGS:
        fail("%s: the languages must be, in order, %s (the menu templates follow the positions)" % (lng_name, LANGS))

    for a in abbrs:
        for sect, keys in (("AboutBox_" + a, ("Title", "Memory", "Copyright1", "Copyright2", "Reserved", "License")),
                           ("%s_%s" % (app["StartSplash"], a), ("Bitmap", "Text", "PosX", "PosY", "ColorR", "ColorG", "ColorB"))):
            for k in keys:
                if k not in tx.get(sect, {}):
                    fail("data\\texts.txt: [%s] %s is missing" % (sect, k))
                if sect.startswith("AboutBox") and len(tx[sect][k]) > 80:
                    fail("data\\texts.txt: [%s] %s is longer than 80 characters" % (sect, k))
        about = tx["AboutBox_" + a]
        if about["Title"].count("%s") != 1 or about["Title"].count("%") != 1:
            fail("data\\texts.txt: [AboutBox_%s] Title must hold one %%s" % a)
        if about["Memory"].count("%") != 1 or about["Memory"].count("%d") + about["Memory"].count("%u") != 1:
            fail("data\\texts.txt: [AboutBox_%s] Memory must hold one integer conversion" % a)
        if tx["%s_%s" % (app["StartSplash"], a)]["Bitmap"] not in made:
            fail("data\\texts.txt: the splash picture of %s is not made" % a)
        msg = tx["Messages"].get("Messages_" + a)
        cred = tx["Messages"].get("Credits_" + a)
        hlp = tx["Help"].get("Help_" + a)
        for f in (msg, cred, hlp):
            if f is None or f not in made:
                fail("data\\texts.txt: a text file of %s is missing: %s" % (a, f))
        if len(hlp) > 63:
            fail("data\\texts.txt: [Help] Help_%s is longer than 63 characters" % a)
        m = texts.hash_entries(msg, made[msg], 69, texts.SPRITE_FONT)
        if len(m) < 54:
            fail("%s: %d messages, the game shows entries 0 to 53" % (msg, len(m)))
        for k in (24, 26):
            d = m[k].find("-")
            if d < 0 or len(m[k]) - d - 1 < 9:
                fail("%s: message %d is a volume bar: a \"-\" and at least 9 characters after it" % (msg, k))
        texts.hash_entries(cred, made[cred], 149, texts.SPRITE_FONT)
        h = texts.ini_dict(texts.parse_ini(hlp, made[hlp], "utf-8"))
        for k in ("Background", "Font", "Text_X", "Text_Y", "Timeout"):
            if k not in h.get("Help", {}):
                fail("%s: [Help] %s is missing" % (hlp, k))
        for k in ("Background", "Font"):
            deferred.append((hlp, k, h["Help"][k]))
        lines = [v for s, k, v, _ in texts.parse_ini(hlp, made[hlp], "utf-8") if s == "Text" and k == "Text"]
        if len(lines) != int(h["Text"]["NumberOfLines"]):
            fail("%s: NumberOfLines is %s, the file has %d Text lines" % (hlp, h["Text"]["NumberOfLines"], len(lines)))
        charsets["help"] += "".join(lines)

    setup = texts.ini_dict(texts.parse_ini("JXSetup.ini", made["JXSetup.ini"], "latin-1"))
    if setup["Application"].get("Name") != app["Title"] or setup["Application"].get("INIFile") != app["INIFile"]:
        fail("JXSetup.ini: [Application] Name and INIFile must equal data\\texts.txt's Title and INIFile")
    defaults = texts.ini_dict(texts.parse_ini("Default.ini", made["Default.ini"], "latin-1"))
    if "Language" in defaults.get("Application", {}):
        fail("Default.ini: no [Application] Language, so that the first start shows the language screen")
    blocks = texts.first_block_keys("Default.ini", made["Default.ini"])
    for sec, keys in defaults.items():
        for k in keys:
            if k not in blocks.get(sec, set()):
                fail("Default.ini: [%s] %s must stand before any empty line of its section" % (sec, k))

    for n, l in enumerate(texts.crlf_lines("data\\demos.txt", made["data\\demos.txt"]), 1):
        if l.startswith(b"$"):
            if not l[1:4].isdigit() or l[5:].decode("ascii") not in made:
                fail("data\\demos.txt:%d: \"$\", three digits, a separator and a map file that is made" % n)
            stem = l[5:].decode("ascii").split(".")[0]
            if stem + ".def" not in made:
                fail("data\\demos.txt:%d: the show needs %s.def" % (n, stem))
    records = [l for l in texts.crlf_lines("data\\levels.txt", made["data\\levels.txt"]) if l.startswith(b"}")]
    if len(records) != level_count:
        fail("data\\levels.txt describes %d levels, content/levels has %d" % (len(records), level_count))
    return charsets, deferred


# ------------------------------------------------------------------ tables

def build_tables(src, glyphs, made):
    # Editor font: 224 glyphs of 7 row bytes, in the order of the editor's character map.
    order = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    order += [chr(c) for c in range(ord("0"), ord("9") + 1)]
    order += list(".,;:") + ["\u00bf", "?", "\u00a1", "!", "(", ")", "\u00f1", "\u00d1"]
    order += ["\u00e1", "\u00e9", "\u00ed", "\u00f3", "\u00fa", "-", "$", "%", "/"]
    font = b"".join(dots.row_bits(glyphs[ch]) for ch in order)
    made["data\\font.dat"] = font + bytes(224 * 7 - len(font))

    # Transparency tables: five 256 x 256 blends of a over b, a fifth more of a in each.
    tables = bytearray([5])
    for k in range(5):
        wa = k + 1
        tables += bytes(((wa * a + (6 - wa) * b) // 6) for a in range(256) for b in range(256))
    made["data\\transp.tab"] = bytes(tables)

    # High scores: ten "score NAME" lines, best first.
    rows = []
    alphabet = set(" ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=")
    for raw in open(os.path.join(src, "highscores.txt"), encoding="ascii").read().splitlines():
        if not raw.strip() or raw.startswith(";"):
            continue
        score, name = raw.split(None, 1)
        name = name.rstrip("\r").ljust(3)[:3]
        if not set(name) <= alphabet:
            fail("highscores.txt: %r uses characters outside the name-entry alphabet" % name)
        rows.append((int(score), name))
    if len(rows) != 10 or rows != sorted(rows, key=lambda r: -r[0]):
        fail("highscores.txt: ten entries, best first")
    made["data\\highscor.ori"] = b"".join(struct.pack("<i", s) + n.encode("ascii") + b"\0" for s, n in rows)


# ------------------------------------------------------------------ sound and music

def build_sounds(src, made, sheet):
    path = os.path.join(src, "snd", "effects.txt")
    try:
        made.update(effects.build(path, open(path, encoding="ascii").read()))
    except effects.RecipeError as e:
        fail(str(e))
    missing = [n for n in effects.GAME_EFFECTS if n not in made]
    extra = [n for n in made if n.startswith("snd\\") and n not in effects.GAME_EFFECTS]
    if missing or extra:
        fail("%s: the game plays %s; missing %s, not played %s" % (path, len(effects.GAME_EFFECTS), missing, extra))
    songs, seconds = music.build(os.path.join(src, "music"), fail)
    made.update(songs)
    if sheet:
        with open(os.path.join(sheet, "music.txt"), "w") as f:
            f.write("".join("%s %.3f s before it loops\n" % (n, seconds[n]) for n in sorted(seconds)))


# ------------------------------------------------------------------ sheet

def contact_sheet(canvases, path):
    """One picture showing every picture of the content at its size, on a grey check."""
    width = 1960
    x = y = 4
    row_h = 0
    places = []
    for name, c in canvases:
        if x + c["w"] + 4 > width and x > 4:
            x, y = 4, y + row_h + 4
            row_h = 0
        places.append((x, y, c))
        x += c["w"] + 4
        row_h = max(row_h, c["h"])
    height = y + row_h + 4
    sheet = draw.new(width, height, (0, 0, 0, 255))
    dark, light = bytes((96, 96, 96, 255)) * 8, bytes((128, 128, 128, 255)) * 8
    rows = [(dark + light) * (width // 16) + dark * ((width % 16) // 8), (light + dark) * (width // 16) + light * ((width % 16) // 8)]
    for yy in range(height):
        sheet["px"][yy * width * 4:(yy + 1) * width * 4] = rows[(yy // 8) % 2]
    for px, py, c in places:
        draw.paste(sheet, c, px, py)
    with open(path, "wb") as f:
        f.write(png.encode(width, height, "RGB", draw.to_rgb(sheet)))


# ------------------------------------------------------------------ main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--src", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--fontgen", required=True)
    ap.add_argument("--fonts", default="/usr/share/fonts/truetype/dejavu")
    ap.add_argument("--pack")
    ap.add_argument("--sheet")
    ap.add_argument("--leveldump")
    ap.add_argument("--headless")
    a = ap.parse_args()

    glyphs = dots.load(os.path.join(a.src, "font", "dots5x7.txt"))
    made = {}
    canvases = []
    if a.sheet:
        os.makedirs(a.sheet, exist_ok=True)
    build_pictures(a.src, glyphs, made, canvases)
    level_count = build_levels(a.src, made, a.sheet)
    charsets, deferred = build_texts(a.src, made, level_count)
    build_fonts(a.src, a.fontgen, a.fonts, charsets, made, canvases)
    for where, key, name in deferred:
        if name not in made:
            fail("%s: %s names %s, which is not made" % (where, key, name))
    build_tables(a.src, glyphs, made)
    build_sounds(a.src, made, a.sheet)
    particles.build(a.src, made, canvases, fail)
    try:
        demos.check_sources(a.src, made)
    except demos.DemoError as e:
        fail(str(e))
    if demos.entries(made) and not a.headless:
        fail("data\\demos.txt names recorded demos: give the headless driver (--headless)")

    for d in FOLDERS:
        shutil.rmtree(os.path.join(a.out, d), ignore_errors=True)
    for name in sorted(made):
        path = os.path.join(a.out, disk(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(made[name])
    # The demos are played in the folder just written; a pack left from an
    # earlier build would be read in its place.
    pack_path = os.path.join(a.out, "resource.dat")
    if os.path.exists(pack_path):
        os.remove(pack_path)
    try:
        demo_summary = demos.record(a.src, a.out, a.headless, made) if a.headless else []
    except demos.DemoError as e:
        fail(str(e))
    with open(os.path.join(a.out, "content.lst"), "w", newline="\n") as f:
        f.write("".join(n + "\n" for n in sorted(made)))

    if a.pack:
        # Only files under folders go into the pack: a bare name there would be
        # written to the start folder instead of the per-user folder.
        r = subprocess.run([a.pack, "create", pack_path, a.out] + list(FOLDERS),
                           capture_output=True, text=True)
        if r.returncode != 0:
            fail("the pack tool failed: %s" % r.stderr.strip())
    if a.sheet:
        contact_sheet(canvases, os.path.join(a.sheet, "contact.png"))
        with open(os.path.join(a.sheet, "demos.txt"), "w", newline="\n") as f:
            f.write("".join(line + "\n" for line in demo_summary))
    if a.sheet and a.leveldump:
        # The level dump tool loads each level as the game does and draws its grid.
        for n in range(1, level_count + 1):
            r = subprocess.run([a.leveldump, "-C", a.out, "level\\vandrel.def", "level\\level%d.map" % n],
                               capture_output=True, text=True)
            with open(os.path.join(a.sheet, "level%d.txt" % n), "w") as f:
                f.write(r.stdout + r.stderr)
            if r.returncode != 0:
                fail("leveldump refuses level %d:\n%s" % (n, r.stdout + r.stderr))


if __name__ == "__main__":
    main()
