#!/usr/bin/env python3
"""Remakes the seed inputs of the fuzz targets that have no fixtures elsewhere
(run from anywhere; writes beside this script)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


def pack(items, table_key=0x3C):
    data, table = b"", b""
    for name1, name2, body, key in items:
        table += name1 + b"\0" + name2 + b"\0" + struct.pack("<III", len(data), len(body), 0) + bytes([key])
        data += bytes(c ^ key for c in body)
    return (data + bytes(c ^ table_key for c in table) +
            struct.pack("<III", 0xBABEFACE, len(data), len(items)) + bytes([table_key]))


write("pack", "two_entries.dat", pack([
    (b"DATA\\TEXTS.TXT", b"DATA\\TEXTS.TXT", b"[Application]\r\nTitle=Kelmora\r\nINIFile=Kelmora.ini\r\n", 0x21),
    (b"LEVEL\\LEVEL1.MAP", b"LEVEL1.MAP", bytes(range(64)), 0x5A)]))
write("pack", "empty_table.dat", pack([]))

write("ini", "mixed_line_ends.ini", b"[Display]\r\nResolution=800x600x32\nFullscreen=1\r\n\r\n[Sound]\nMusic=1\rFx= 7 \n")
write("ini", "kept_open.ini", b"[English]\r\nName=English\r\nNumber=1\r\n[Deutsch]\r\nName=Deutsch\r\nNumber=2\r\n")

write("ini_write", "lone_cr.bin", b"S\0B\0002\0[S]\r\nA=1\r")
write("ini_write", "new_section.bin", b"Display\0Width\0800\0[Sound]\nMusic=1\n\n[Other]\nx=1")
write("ini_write", "replace.bin", b"S\0K\0 new value \0[S]\r\nK=1\r\nL=2\r\n")

write("palette", "grey.pal", bytes(v for i in range(256) for v in (i, i, i)))
write("palette", "short.pal", bytes(range(100)))

write("display", "full.ini", b"[Display]\r\nResolution=800x600x32\r\nWindowPosition=112,84,800,600\r\n"
      b"Fullscreen=1\r\nFullPosition=0,0,800,600\r\nSkipMessageBox=1\r\n")
write("display", "odd.ini", b"[Display]\nResolution=640x480\nWindowPosition=-5,99999,0,-1\nFullscreen=x\n")

tiny = os.path.join(here, "..", "..", "world", "data")
with open(os.path.join(tiny, "tiny.def"), "rb") as f:
    definition = f.read()
with open(os.path.join(tiny, "tiny.map"), "rb") as f:
    level_map = f.read()
write("level", "tiny_with_map.bin", definition + b"\0" + level_map)
