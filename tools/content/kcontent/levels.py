"""Levels: a layout of text (a character per cell) becomes a map file of the game.

The hero, the enemies and the stunned enemies move in one slanted plane: a
height h lies at the depth z = K - h, so each row of the map is a band of
heights, the top line of a layout the highest. A layout is therefore drawn
as the player sees the level, from the side:

- a solid cell's floor is the top of the run of solid cells it belongs to
  (the slab that the hero stands on or runs into), at the middle of that
  top row's band, so that the hero standing on it stays in that row;
- an air cell shows the floor of the solid run below it (seen through the
  air; shadows fall on it) and is never solid to the rules;
- objects stand in air cells: walkers on the ground below them, the hero's
  start on the pad that replaces the ground cell below "S", gems and keys
  floating in the lower part of their row, fliers swaying over two rows.

The legend (content/levels/legend.txt) says what each character is.
"""
import struct

CELL = 12            # world units a cell ("@c" of the definition file)
DOOR_ROWS = 3        # a door is three cells high over the ground: sinking 40 units opens it
LIFT_ROWS = 4        # a lift moves 40 units: the cells of its shaft move together
MAP_TAG = -1100

OBJ_FMT = "<hhhhhBBB8hdddhhbb"
CELL_FMT = "<hh4h4hbb"
assert struct.calcsize(OBJ_FMT) == 59 and struct.calcsize(CELL_FMT) == 22


def load_legend(path):
    """{char: {"kind": ..., "tile" or "sprite": int, ...}} from lines "C kind key=value ...";
    lines starting with ";" and blank lines are comments."""
    legend = {}
    for raw in open(path, encoding="ascii").read().splitlines():
        line = raw.strip("\r")
        if not line or line.startswith(";"):
            continue
        ch = line[0]
        parts = line[1:].split()
        entry = {"kind": parts[0]}
        for kv in parts[1:]:
            k, v = kv.split("=", 1)
            entry[k] = int(v) if v.lstrip("-").isdigit() else v
        if ch in legend:
            raise ValueError("legend character %r listed twice" % ch)
        legend[ch] = entry
    return legend


def load_layout(path, rows, cols):
    """The grid of a layout file: exactly `rows` lines of `cols` characters
    (lines starting with ";" are comments); errors name the file and line."""
    grid = []
    for n, raw in enumerate(open(path, encoding="ascii").read().split("\n"), 1):
        line = raw.rstrip("\r")
        if line.startswith(";") or (line == "" and (not grid or len(grid) == rows)):
            continue
        if len(line) != cols:
            raise ValueError("%s:%d: a layout line has %d characters, the world %d columns" % (path, n, len(line), cols))
        grid.append(list(line))
    if len(grid) != rows:
        raise ValueError("%s: %d layout lines, the world has %d rows" % (path, len(grid), rows))
    return grid


class LevelError(ValueError):
    pass


def compile_level(name, grid, legend, sprites):
    """(cells, objects): cells a rows x cols list of dicts, objects a list of
    (sprite, x, y, z) tuples. `sprites` is {number: (height, width)} from the
    definition file, used for the checks only."""
    rows, cols = len(grid), len(grid[0])
    K = CELL * rows + CELL          # h + z on the movement plane
    top = lambda r: K - CELL * r    # the highest height of row r's band
    mid = lambda r: top(r) - CELL // 2

    def kind(r, c):
        ch = grid[r][c]
        if ch not in legend:
            raise LevelError("%s: row %d column %d: %r is not in the legend" % (name, r + 1, c + 1, ch))
        return legend[ch]

    def solid(r, c):
        return kind(r, c)["kind"] in ("solid", "liquid", "lift", "door", "pad")

    cells = [[None] * cols for _ in range(rows)]
    objects = []
    starts = []
    air_tile = next(e["tile"] for e in legend.values() if e["kind"] == "air")
    start_tile = next(e["tile"] for e in legend.values() if e["kind"] == "start")

    for c in range(cols):
        if not solid(rows - 1, c):
            raise LevelError("%s: column %d: the bottom row must be solid ground, water or lava" % (name, c + 1))

    # Lifts and doors claim the cells above or below them first.
    special = {}
    for r in range(rows):
        for c in range(cols):
            e = kind(r, c)
            if e["kind"] == "lift":
                for k in range(1, LIFT_ROWS):
                    if r - k < 0 or kind(r - k, c)["kind"] != "air":
                        raise LevelError("%s: the lift at row %d column %d needs %d air cells above it" % (name, r + 1, c + 1, LIFT_ROWS - 1))
                start = mid(r) + (40 if e.get("starts") == "high" else 0)
                for k in range(LIFT_ROWS):
                    special[(r - k, c)] = {"tile": e["tile"], "floor": start, "ceiling": start - 6}
            elif e["kind"] == "door" and (r == 0 or kind(r - 1, c)["kind"] != "door"):
                run = 0
                while r + run < rows and kind(r + run, c)["kind"] == "door":
                    if kind(r + run, c)["tile"] != e["tile"]:
                        raise LevelError("%s: column %d mixes two doors" % (name, c + 1))
                    run += 1
                g = r + run
                if run != DOOR_ROWS or g >= rows or not solid(g, c) or kind(g, c)["kind"] != "solid":
                    raise LevelError("%s: the door at row %d column %d must be %d cells high and stand on solid ground"
                                     % (name, r + 1, c + 1, DOOR_ROWS))
                for k in range(DOOR_ROWS + 1):
                    special[(r + k, c)] = {"tile": e["tile"], "floor": mid(r), "ceiling": top(g) - CELL}
            elif e["kind"] == "bridge":
                for k in range(1, 4):
                    if r + k >= rows or kind(r + k, c)["kind"] != "air":
                        raise LevelError("%s: the bridge at row %d column %d needs a pit of 3 air cells below it" % (name, r + 1, c + 1))
                special[(r, c)] = {"tile": e["tile"], "floor": mid(r) - 40, "ceiling": mid(r) - 46}

    for c in range(cols):
        r = 0
        while r < rows:
            if not solid(r, c) or (r, c) in special:
                r += 1
                continue
            # a run of solid cells from r down to u: one slab, its floor at the run's top
            u = r
            while u + 1 < rows and solid(u + 1, c) and (u + 1, c) not in special:
                u += 1
            for k in range(r, u + 1):
                e = kind(k, c)
                cells[k][c] = {"tile": e["tile"], "floor": mid(r), "ceiling": top(u) - CELL, "light": 15}
            r = u + 1
        # under a door the ground keeps its own height
        for r in range(rows):
            if (r, c) in special and kind(r, c)["kind"] in ("solid", "lift"):
                u = r + 1
                while u < rows and cells[u][c] is not None and (u, c) not in special:
                    cells[u][c]["floor"] = mid(r)
                    u += 1
        for r in range(rows):
            if (r, c) in special:
                s = special[(r, c)]
                cells[r][c] = {"tile": s["tile"], "floor": s["floor"], "ceiling": s["ceiling"], "light": 15}

    def ground_below(r, c):
        for k in range(r + 1, rows):
            if cells[k][c] is not None and solid(k, c) or (k, c) in special:
                return k
        raise LevelError("%s: nothing below row %d column %d" % (name, r + 1, c + 1))

    for c in range(cols):
        for r in range(rows):
            if cells[r][c] is not None:
                continue
            g = ground_below(r, c)
            f = cells[g][c]["floor"] if (g, c) not in special else special[(g, c)]["floor"]
            cells[r][c] = {"tile": air_tile, "floor": f, "ceiling": f - 2, "light": 11}

    x_of = lambda c: c * CELL + CELL / 2
    for r in range(rows):
        for c in range(cols):
            e = kind(r, c)
            k = e["kind"]
            if k == "start":
                g = ground_below(r, c)
                if g != r + 1 or kind(g, c)["kind"] != "solid":
                    raise LevelError("%s: the start at row %d column %d must stand on solid ground" % (name, r + 1, c + 1))
                cells[g][c]["tile"] = start_tile
                starts.append((r, c))
            elif k == "walker":
                g = ground_below(r, c)
                if g != r + 1 or (g, c) in special or kind(g, c)["kind"] != "solid":
                    raise LevelError("%s: the walker at row %d column %d must stand on solid ground" % (name, r + 1, c + 1))
                y = cells[g][c]["floor"]   # a walker's height is its floor: the ledge test compares them
                objects.append((e["sprite"], x_of(c), float(y), float(K - y)))
            elif k == "flier":
                if r == 0 or kind(r - 1, c)["kind"] != "air":
                    raise LevelError("%s: the flier at row %d column %d needs air above it" % (name, r + 1, c + 1))
                y = top(r) - CELL + 1      # it sways 20 units up from its base
                objects.append((e["sprite"], x_of(c), float(y), float(K - y)))
            elif k == "thing":
                y = top(r) - CELL + 4
                objects.append((e["sprite"], x_of(c), float(y), float(K - y)))
    # The game records at most 6 door cells of each kind and 20 lift cells.
    counts = {}
    for row in cells:
        for cl in row:
            counts[cl["tile"]] = counts.get(cl["tile"], 0) + 1
    for tile in range(140, 145):
        if counts.get(tile, 0) > 6:
            raise LevelError("%s: %d cells of door tile %d, the game keeps 6 of a kind" % (name, counts[tile], tile))
    lifts = sum(counts.get(t, 0) for t in range(130, 140))
    if lifts > 20:
        raise LevelError("%s: %d lift cells, the game moves at most 20" % (name, lifts))
    if len(starts) != 1:
        raise LevelError("%s: a level needs exactly one start \"S\", this one has %d" % (name, len(starts)))
    for sp, *_ in objects:
        if sp not in sprites:
            raise LevelError("%s: sprite %d is not defined in the definition file" % (name, sp))
    return cells, objects, starts[0]


def check_playable(name, grid, legend, objects, start, sprites):
    """The hero can fly, so a level is playable when every enemy, gem and key can be
    reached through the air from the start, doors opening once their key is
    reached, and when at least one enemy can be defeated (or the level never ends)."""
    rows, cols = len(grid), len(grid[0])
    kind = lambda r, c: legend[grid[r][c]]
    keys_of_door = {e["tile"]: e["key"] for e in legend.values() if e["kind"] in ("door", "bridge")}
    passable_kinds = ("air", "start", "walker", "flier", "thing")

    def reach(held):
        seen = {start}
        todo = [start]
        while todo:
            r, c = todo.pop()
            for nr, nc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
                if not (0 <= nr < rows and 0 <= nc < cols) or (nr, nc) in seen:
                    continue
                e = kind(nr, nc)
                if e["kind"] in passable_kinds or (e["kind"] in ("door", "bridge") and keys_of_door[e["tile"]] in held):
                    seen.add((nr, nc))
                    todo.append((nr, nc))
        return seen

    held = set()
    while True:
        seen = reach(held)
        new = {kind(r, c)["sprite"] for (r, c) in seen if kind(r, c)["kind"] == "thing" and 20 <= kind(r, c)["sprite"] <= 24}
        if new <= held:
            break
        held |= new
    # A door the hero can fly around guards nothing (bridges only save a flight).
    for tile, key in sorted(keys_of_door.items()):
        doors = {(r, c) for r in range(rows) for c in range(cols) if kind(r, c).get("tile") == tile and kind(r, c)["kind"] == "door"}
        if doors and key in held and reach(held - {key}) >= seen - doors:
            raise LevelError("%s: the hero can go round door tile %d, so its key changes nothing" % (name, tile))
    missing = [(r + 1, c + 1) for r in range(rows) for c in range(cols)
               if kind(r, c)["kind"] in ("walker", "flier", "thing") and (r, c) not in seen]
    if missing:
        raise LevelError("%s: cannot reach the objects at (row, column) %s" % (name, missing[:5]))
    defeatable = [o for o in objects if 60 <= o[0] <= 99 and (sprites[o[0]][2][3] & 6)]
    if not defeatable:
        raise LevelError("%s: no enemy can be defeated, so the level cannot be finished" % name)
    enemies = [o for o in objects if 60 <= o[0] <= 99]
    if len(enemies) > 30:
        raise LevelError("%s: %d enemies, at most 30 have shadows" % (name, len(enemies)))
    if len(objects) > 894:
        raise LevelError("%s: %d objects, at most 894 leave room for the game's own" % (name, len(objects)))


def check_start(name, cells, start, hero):
    """The hero placed on its start, with no key held, lands on the pad and
    stays there; holding "up" it rises. The steps follow the game's own
    movement rules for the hero (gravity, thrust, the floor probes)."""
    rows, cols = len(cells), len(cells[0])
    sr, sc = start
    pad = cells[sr + 1][sc]
    x0, z0 = sc * CELL + CELL // 2, (sr + 1) * CELL + CELL // 2
    y0 = pad["floor"]
    w = hero[1] // 2

    def floor(x, z):
        c, r = int(x / CELL), int(z / CELL)
        if not (0 <= c < cols and 0 <= r < rows) or cells[r][c]["tile"] == 0:
            return -9999
        return cells[r][c]["floor"]

    def run(steps, thrust_held):
        x, y, z = float(x0), float(y0), float(z0)
        vy, thrust, contact = 0, 0, 1
        for _ in range(steps):
            if thrust_held:
                thrust = 15
            if thrust > 0:
                thrust -= 1
                vy += 20
            else:
                vy -= 10
            vy = max(-500, min(500, vy))
            z2 = z - vy / 2000
            y2 = (z0 - z2) + y0
            contact = 0
            if vy <= 0:
                for px in (x - w // 2, x, x + w // 2):
                    f = floor(px, z2)
                    if y2 - 1 <= f < y2 + 5:
                        vy, y2 = 0, f + 1
                        z2 = (y0 - y2) + z0
                        contact = 1
                        break
            else:
                for px in (x - w, x, x + w):
                    f = floor(px, z2)
                    if f > y2 or f == -9999:
                        z2, vy = z, -abs(vy)
                        break
            z = z2
            y = (z0 - z) + y0
        return y, contact

    y, contact = run(100, False)
    if contact != 1 or abs(y - (y0 + 1)) > 1e-9:
        raise LevelError("%s: the hero does not stand on its start pad (height %.2f, pad %d)" % (name, y, y0))
    y, _ = run(60, True)
    if y < y0 + CELL:
        raise LevelError("%s: the hero cannot fly up from its start" % name)


def encode_map(cells, objects, scale=CELL, old_format=False):
    """The map file: tag, scale, last object index, objects 0..N, rows, columns, cells."""
    rows, cols = len(cells), len(cells[0])
    out = bytearray()
    n = len(objects)  # object 0 is a placeholder the game never uses
    if old_format:
        out += struct.pack("<h", n)
    else:
        out += struct.pack("<hih", MAP_TAG, scale, n)
    f = scale / CELL
    out += struct.pack(OBJ_FMT, -1, 0, 0, 0, 0, 0, 0, 0, *([0] * 8), 9999.0, 9999.0, 9999.0, -9999, 0, 0, 15)
    for sp, x, y, z in objects:
        out += struct.pack(OBJ_FMT, sp, 0, 0, 0, 0, 0, 0, 0, *([0] * 8), x * f, y, z * f, -9999, 0, 0, 15)
    out += struct.pack("<hh", rows, cols)
    for r in range(rows):
        for c in range(cols):
            cl = cells[r][c]
            fl, ce = cl["floor"], cl["ceiling"]
            out += struct.pack(CELL_FMT, cl["tile"], 0, fl, fl, fl, fl, ce, ce, ce, ce, 0, cl["light"])
    return bytes(out)


def dump(cells, objects):
    """A text picture of a compiled level: tile numbers by class, objects by sprite."""
    rows, cols = len(cells), len(cells[0])
    pic = [["." if cells[r][c]["tile"] == 4 else "#" for c in range(cols)] for r in range(rows)]
    for r in range(rows):
        for c in range(cols):
            t = cells[r][c]["tile"]
            if 130 <= t <= 139:
                pic[r][c] = "E"
            elif 140 <= t <= 144:
                pic[r][c] = "D"
            elif 175 <= t <= 179:
                pic[r][c] = "~"
            elif 190 <= t <= 199:
                pic[r][c] = "S"
    for sp, x, y, z in objects:
        c, r = int(x // CELL), int(z // CELL)
        if 0 <= r < rows and 0 <= c < cols:
            pic[r][c] = "o"
    return "\n".join("".join(row) for row in pic) + "\n"
