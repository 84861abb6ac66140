#!/usr/bin/env python3
"""Writes the tiny level fixtures of tests/world/data (run from this folder).

An outside writer of the map format: Python's struct module packs the
records little-endian with no padding, independently of the game's codec.
"""
import os
import struct

DEF = [
    "; tiny level: 5 columns, 3 rows",
    "@a5", "@b3", "@c12", "@d32", "@e32", "@f64",
    "#FLOOR=tex\\floor.png",
    "$WALL=tex\\wall.tga",
    "^HERO=spr\\hero.pcx",
    "^GHOST=spr\\missing.png",
    ">FLOW=FLOOR,4,FLOOR,8",
    "%1=FLOOR,NULL,WALL,NULL,WALL!,NULL",
    "%2=FLOW,FLOOR,NULL,NULL,NULL,NULL",
    "&1=HERO,-100,-50,0,0,0,0,0,0,0,0,0",
    "*1,4=2,10,0,0,10,1,50,0,1,50",
    "+1=12,0,30,2,10,48,0,30,2,10",
]

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

def obj(t, x, y, z):
    return struct.pack("<5h3B8h3d2h2b", t, 0, 0, 0, 0, 0, 0, 0, *([0] * 8), x, y, z, -9999, 0, 0, 15)

def cell(tile, light=15):
    return struct.pack("<2h4h4h2b", tile, 0, 0, 0, 0, 0, -4, -4, -4, -4, 0, light)

def grid():
    tiles = [1, 1, 1, 1, 1,
             1, 2, 2, 0, 2,
             1, 0, 0, 0, 1]
    return struct.pack("<2h", 3, 5) + b"".join(cell(t) for t in tiles)

write("tiny.def", ("\r\n".join(DEF) + "\r\n").encode())
write("tiny_lf.def", ("\n".join(DEF) + "\n").encode())
# Old format: N, then objects 0..N, rows, columns, cells.
write("tiny_old.map", struct.pack("<h", 1) + obj(0, 0, 0, 0) + obj(1, 18.0, 2.0, 6.0) + grid())
# New format with scale 24: coordinates are halved at cell size 12.
write("tiny.map", struct.pack("<hih", -1100, 24, 1) + obj(0, 0, 0, 0) + obj(1, 36.0, 2.0, 12.0) + grid())
os.makedirs("tex", exist_ok=True)
os.makedirs("spr", exist_ok=True)
# Headers only: the level dump reads sizes, not pixels.
write("tex/floor.png", b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 32, 32, 8, 6, 0, 0, 0))
write("tex/wall.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 32, 64, 32, 0))
write("spr/hero.pcx", struct.pack("<BBBBHHHH", 10, 5, 1, 8, 0, 0, 47, 19) + bytes(116))
