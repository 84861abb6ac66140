#!/usr/bin/env python3
"""Writes and reads the game's binary records independently of the game's own
code, so that the tests check the byte layout against a second writer.

  records.py hiscores PATH SCORE:NAME ...   10 records or fewer, '<i4s' each
  records.py hiscores-raw PATH HEX          any bytes (damaged files)
  records.py read-hiscores PATH             prints "SCORE NAME" per record
  records.py demo PATH LEVEL STEPS RANDS [MOVES_HEX [RAND,...]] [--short N]
"""
import struct
import sys


def hiscores(path, rows):
    with open(path, 'wb') as f:
        for row in rows:
            score, name = row.split(':', 1)
            f.write(struct.pack('<i4s', int(score), name.encode('latin-1')))


def read_hiscores(path):
    data = open(path, 'rb').read()
    if len(data) % 8:
        print('bad size', len(data))
        return
    for score, name in struct.iter_unpack('<i4s', data):
        print(score, name.rstrip(b'\0').decode('latin-1'))


def demo(path, level, steps, rands, moves=b'', values=(), short=0):
    body = struct.pack('<iii', level, steps, rands) + moves + b''.join(struct.pack('<i', v) for v in values)
    with open(path, 'wb') as f:
        f.write(body[:len(body) - short] if short else body)


def main(argv):
    cmd, path = argv[1], argv[2]
    if cmd == 'hiscores':
        hiscores(path, argv[3:])
    elif cmd == 'hiscores-raw':
        open(path, 'wb').write(bytes.fromhex(argv[3]))
    elif cmd == 'read-hiscores':
        read_hiscores(path)
    elif cmd == 'demo':
        args = argv[3:]
        short = 0
        if '--short' in args:
            i = args.index('--short')
            short = int(args[i + 1])
            del args[i:i + 2]
        level, steps, rands = (int(a) for a in args[:3])
        moves = bytes.fromhex(args[3]) if len(args) > 3 else b''
        values = [int(v) for v in args[4].split(',')] if len(args) > 4 and args[4] else []
        demo(path, level, steps, rands, moves, values, short)
    else:
        sys.exit('unknown command ' + cmd)


if __name__ == '__main__':
    main(sys.argv)
