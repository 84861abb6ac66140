"""The music: every song of content/music compiled to an S3M module."""
import os

from . import instruments, s3m, score

# content/music/NAME.txt -> the game's file name
SONGS = [("%d" % n, "snd\\%d.s3m" % n) for n in range(1, 8)] + [("demos", "snd\\demos.s3m"),
                                                              ("hiscore", "snd\\hiscore.s3m")]
MIN_SECONDS = 60.0


def build(music_dir, fail):
    """({game name: module bytes}, {game name: seconds before it loops})."""
    path = os.path.join(music_dir, "instruments.txt")
    try:
        specs = instruments.parse(path, open(path, encoding="ascii").read())
    except instruments.InstrumentError as e:
        fail(str(e))
    cache = {}
    made, lengths = {}, {}
    for stem, name in SONGS:
        spath = os.path.join(music_dir, stem + ".txt")
        used = []

        def index(inst, spath=spath, used=used):
            if inst not in specs:
                raise ValueError("no instrument %s in instruments.txt" % inst)
            if inst not in used:
                used.append(inst)
            return used.index(inst) + 1

        try:
            song = score.parse(spath, open(spath, encoding="ascii").read())
            settings, patterns, orders, seconds = score.compile_song(spath, song, index)
            ins = [instruments.render(n, specs[n], cache) for n in used]
        except (score.ScoreError, instruments.InstrumentError) as e:
            fail(str(e))
        if seconds < MIN_SECONDS:
            fail("%s plays %.1f s before it loops, at least %d s are wanted" % (spath, seconds, MIN_SECONDS))
        made[name] = s3m.write(song.title, song.speed, song.tempo, song.volume, song.master,
                               settings, orders, ins, patterns)
        lengths[name] = seconds
    return made, lengths
