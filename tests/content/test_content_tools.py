#!/usr/bin/env python3
"""The content tools' own rules for sounds, music, particle effects and demo scripts: what
they write for small sources, and that a source which breaks a rule is refused
with its file and line."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "content"))
from kcontent import demos, effects, particles, s3m, score, synth  # noqa: E402


def crlf(text):
    return text.replace("\n", "\r\n").encode("ascii")


class Synthesis(unittest.TestCase):
    def test_note_names(self):
        for name, midi in (("C4", 60), ("A4", 69), ("F#5", 78), ("Bb3", 58), ("C0", 12)):
            self.assertEqual(synth.note_number(name), midi)
        self.assertAlmostEqual(synth.note_freq("A4"), 440.0)

    def test_wave_file_is_pcm_with_data_right_after_fmt(self):
        w = synth.wave_file([0.0, 1.0, -1.0, 0.5], 22050)
        self.assertEqual(w[0:4] + w[8:16], b"RIFFWAVEfmt ")
        self.assertEqual(struct.unpack("<IHHIIHH", w[16:36]), (16, 1, 1, 22050, 44100, 2, 16))
        self.assertEqual(w[36:40], b"data")
        self.assertEqual(struct.unpack("<I", w[40:44])[0], 8)
        self.assertEqual(struct.unpack("<4h", w[44:]), (0, 32767, -32767, 16384))
        self.assertEqual(struct.unpack("<I", w[4:8])[0], len(w) - 8)

    def test_envelope_starts_and_ends_silent(self):
        e = synth.envelope(1000, 1000, attack=0.01, decay=0.1, sustain=0.5, release=0.05)
        self.assertEqual(e[0], 0.0)
        self.assertAlmostEqual(max(e), 1.0, 2)
        self.assertLess(e[-1], 0.03)
        self.assertAlmostEqual(e[700], 0.5, 2)


class Recipes(unittest.TestCase):
    def test_an_effect_is_scaled_to_its_peak(self):
        made = effects.build("t", "effect snd\\t.wav length=0.1 peak=-6\n  tone freq=440 len=0.1 gain=3\n")
        pcm = made["snd\\t.wav"][44:]
        peak = max(abs(v) for v in struct.unpack("<%dh" % (len(pcm) // 2), pcm)) / 32767.0
        self.assertAlmostEqual(peak, synth.db(-6), 3)

    def test_refused_recipes_name_their_line(self):
        for text, what in (("effect snd\\a.wav length=1 peak=-1\n", "-3 dBFS"),
                           ("effect snd\\a.wav length=1\n", "peak="),
                           ("  tone freq=440\n", "before any effect"),
                           ("effect snd\\a.wav length=1 peak=-6\n  hum freq=1\n", "unknown layer"),
                           ("effect snd\\a.wav length=1 peak=-6\n\n  tone len=1\n", "t:3")):
            with self.assertRaises(effects.RecipeError) as e:
                effects.build("t", text)
            self.assertIn(what, str(e.exception))


class Modules(unittest.TestCase):
    def test_note_bytes_put_middle_c_in_octave_4(self):
        self.assertEqual(s3m.note_byte(60), 0x40)
        self.assertEqual(s3m.note_byte(72 + 7), 0x57)
        with self.assertRaises(ValueError):
            s3m.note_byte(11)

    def test_pattern_packing(self):
        rows = [[None] * 32 for _ in range(64)]
        c = rows[0][3] = s3m.Cell()
        c.note, c.instrument, c.volume, c.cmd, c.info = 0x40, 2, 40, "J", 0x37
        d = rows[1][0] = s3m.Cell()
        d.note = s3m.NOTE_CUT
        p = s3m.pack_pattern(rows)
        self.assertEqual(struct.unpack("<H", p[:2])[0], len(p))
        self.assertEqual(p[2:10], bytes((0xE3, 0x40, 2, 40, 10, 0x37, 0, 0x20)))
        self.assertEqual(p[10:13], bytes((254, 0, 0)))
        self.assertEqual(len(p), 13 + 62)

    SONG = """title t
speed 6
tempo 125
channel lead pulse vol=40
channel bass bass mode=bass octave=2
channel arp chip mode=arp octave=5
channel beat kit k=kick r=snare/roll
pattern A rows=32
  chords C:16 Am:16
  lead C5:4~ E5:4^ G5:8> -:16
  bass 1:4 5:4
  beat k...r...
order A A
"""

    def compile(self, text):
        used = []

        def index(name):
            if name not in used:
                used.append(name)
            return used.index(name) + 1
        song = score.parse("song.txt", text)
        return score.compile_song("song.txt", song, index), used

    def test_a_song_becomes_events_and_commands(self):
        (settings, patterns, orders, seconds), used = self.compile(self.SONG)
        self.assertEqual(orders, [0, 0])
        self.assertAlmostEqual(seconds, 2 * 32 * 6 * 2.5 / 125)
        self.assertEqual(len({s for s, _ in settings}), len(settings), "one channel type per channel")
        self.assertEqual(used, ["pulse", "bass", "chip", "kick", "snare"])
        p = patterns[0]
        # Walk the packed rows: collect (row, channel, note, command, info).
        events, row, q = [], 0, 2
        while q < len(p):
            w = p[q]
            q += 1
            if w == 0:
                row += 1
                continue
            note = cmd = info = None
            if w & 0x20:
                note = p[q]
                q += 2
            if w & 0x40:
                q += 1
            if w & 0x80:
                cmd, info = chr(64 + p[q]), p[q + 1]
                q += 2
            events.append((row, w & 31, note, cmd, info))
        self.assertEqual(row, 64)
        self.assertIn((0, 0, 0x50, None, None), events)                   # C5 on the lead
        self.assertIn((2, 0, None, "H", 0x35), events)                    # its vibrato
        self.assertIn((4, 0, 0x54, "G", 24), events)                      # E5 slid to
        self.assertIn((9, 0, None, "D", 2), events)                       # G5 fading
        self.assertIn((16, 0, 254, None, None), events)                   # the rest cuts
        self.assertIn((4, 1, 0x27, None, None), events)                   # bass: the fifth of C2
        self.assertIn((16, 1, 0x29, None, None), events)                  # bass: A2 under Am
        self.assertIn((16, 2, 0x59, "J", 0x37), events)                   # Am as an arpeggio
        self.assertIn((4, 3, 0x40, "Q", 3), events)                       # the snare roll
        self.assertIn((31, 4, None, "C", 0), events)                      # 32 rows end with a break

    def test_a_looped_pattern_plays_again(self):
        text = self.SONG.replace("pattern A rows=32", "pattern A loop=2").replace("order A A", "order A")
        (settings, patterns, orders, seconds), _ = self.compile(text)
        self.assertAlmostEqual(seconds, 3 * 64 * 6 * 2.5 / 125)

    def test_refused_scores_name_their_line(self):
        for old, new, what in (("lead C5:4~ E5:4^ G5:8> -:16", "lead C5:5", "song.txt:10"),
                               ("beat k...r...", "beat k..x", "not mapped"),
                               ("  bass 1:4 5:4", "  drums 1:4", "no channel drums"),
                               ("order A A", "order A B", "pattern B"),
                               ("chords C:16 Am:16", "chords H:32", "song.txt:9")):
            with self.assertRaises(score.ScoreError) as e:
                self.compile(self.SONG.replace(old, new))
            self.assertIn(what, str(e.exception))


class ParticleFile(unittest.TestCase):
    GOOD = """@7
%1=gfx\\a.png
%2=gfx\\a.png,50,gfx\\b.png,60
""" + "".join("""!2
## 0
#A -2
#C 4
#D 4
#J 1
## 1
#A 100#200
#G 1 0#359 100 0 0 -10
#I 1#2 10 0 -1 0 100 -100 0 0 0 0
""" for _ in range(7))
    MADE = {"gfx\\a.png": b"", "gfx\\b.png": b""}

    def test_the_good_file_passes(self):
        particles.check(crlf(self.GOOD), self.MADE)
        count, fxs, textures = particles.parse(crlf(self.GOOD))
        self.assertEqual((count, len(fxs), textures[2]), (7, 7, ["gfx\\a.png", "gfx\\b.png"]))
        self.assertEqual(particles.value("5#2"), (5, 2))
        self.assertEqual(particles.value("-7"), (-7, -7))

    def test_faults_are_refused(self):
        for old, new, what in (("#J 1", "#J 2", "outside its effect"),
                               ("#C 4", "#C 0", "without particle slots"),
                               ("#G 1 0#359 100 0 0 -10", "#G 1 0 100", "wrong number of parameters"),
                               ("#G 1 0#359 100 0 0 -10", "#G 2 0 0 0", "not played"),
                               ("#I 1#2 10", "#I 3 10", "texture 3 is not defined"),
                               ("%1=gfx\\a.png", "%1=gfx\\c.png", "no picture line makes"),
                               ("%1=gfx\\a.png", "%1=gfx\\a.png,50", "doesnt need the time"),
                               ("@7", "@8", "8 effects counted"),
                               ("#A 100#200", "#A", "needs 1 value"),
                               ("## 1", "#B 1 2\n## 1", None)):
            text = self.GOOD.replace(old, new, 1)
            if what is None:    # harmless: sets a field of the emitter
                particles.check(crlf(text), self.MADE)
                continue
            with self.assertRaises(particles.FxError, msg=new) as e:
                particles.check(crlf(text), self.MADE)
            self.assertIn(what, str(e.exception))
        with self.assertRaises(particles.FxError) as e:
            particles.check(crlf(self.GOOD.replace("!2\n## 0", "!3\n## 0", 1)), self.MADE)
        self.assertIn("counts 3 definitions and gives 2", str(e.exception))



class DemoScripts(unittest.TestCase):
    """The demo list's entries and their scripts in content/demos."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = self.tmp.name
        os.makedirs(os.path.join(self.src, "demos"))

    def tearDown(self):
        self.tmp.cleanup()

    def script(self, name, text):
        with open(os.path.join(self.src, "demos", name), "w") as f:
            f.write(text)

    def made(self, lines):
        return {demos.LIST: crlf("".join(line + "\n" for line in lines))}

    def test_a_script_gives_its_level_and_steps(self):
        self.script("level2.txt", "# kelmora_headless --level 2 --autopilot\n# a comment\n275 -\n30 ur\n5 f\n")
        self.assertEqual(demos.read_script(os.path.join(self.src, "demos", "level2.txt")), (2, 310))
        demos.check_sources(self.src, self.made(["; list", "#level\\level2.dem", "$600 level\\show1.map"]))

    def test_refusals_name_the_file(self):
        cases = (
            ("no level line", "275 -\n", "the first line"),
            ("a key the driver does not know", "# kelmora_headless --level 1\n10 x\n", ":2:"),
            ("a count of 0", "# kelmora_headless --level 1\n0 r\n", ":2:"),
            ("no steps", "# kelmora_headless --level 1\n", "no steps"),
        )
        for what, text, said in cases:
            with self.subTest(what):
                self.script("level1.txt", text)
                with self.assertRaises(demos.DemoError) as e:
                    demos.read_script(os.path.join(self.src, "demos", "level1.txt"))
                self.assertIn(said, str(e.exception))

    def test_every_entry_has_a_script_and_every_script_an_entry(self):
        self.script("level1.txt", "# kelmora_headless --level 1\n10 r\n")
        for lines, said in ((["#level\\level1.dem", "#level\\level2.dem"], "has no script"),
                            (["$600 level\\show1.map"], "no \"#\" line"),
                            (["#gfx\\level1.dem"], "level\\NAME.dem")):
            with self.subTest(lines):
                with self.assertRaises(demos.DemoError) as e:
                    demos.check_sources(self.src, self.made(lines))
                self.assertIn(said, str(e.exception))


if __name__ == "__main__":
    unittest.main()
