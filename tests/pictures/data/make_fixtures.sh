#!/usr/bin/env bash
# Remakes the small committed picture fixtures (also the fuzzers' seed corpus)
# with netpbm, ImageMagick and PIL; each picture gets a .rgb file beside it:
# its pixels as PIL decodes them (RGB, or RGBA for pictures with alpha).
# Run from this folder; needs netpbm, imagemagick and python3-pil.
set -euo pipefail
py=/usr/bin/python3
im=$(command -v convert-im6.q16 || command -v convert)
# Two sources of 7 x 5 and 4 x 3 pixels with at most 16 colours.
$py - <<'PY'
import random
random.seed(11)
colours = [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(16)]
for w, h in ((7, 5), (4, 3)):
    with open('src_%dx%d.ppm' % (w, h), 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        for i in range(w * h):
            f.write(bytes(colours[random.randrange(16)]))
PY
ppmtopcx -8bit src_7x5.ppm > p8_7x5.pcx 2>/dev/null
ppmtopcx -24bit src_7x5.ppm > p24_7x5.pcx 2>/dev/null
ppmtopcx -planes=4 src_7x5.ppm > p4_7x5.pcx 2>/dev/null
$im src_4x3.ppm -type Palette p8_4x3.pcx
ppmtotga -rgb -norle src_7x5.ppm > t2_7x5.tga 2>/dev/null
ppmtotga -rgb src_7x5.ppm > t10_7x5.tga 2>/dev/null
ppmtotga -cmap -norle src_4x3.ppm > t1_4x3.tga 2>/dev/null
$im src_4x3.ppm -alpha set -channel A -fx 'i/w' +channel t32_4x3.tga
$im src_7x5.ppm -alpha set -channel A -fx 'j/h' +channel -define png:color-type=6 -interlace PNG rgba_7x5.png
pnmtopng -interlace src_7x5.ppm > pal4_7x5.png 2>/dev/null
$py -c "from PIL import Image; Image.open('src_4x3.ppm').convert('L').save('grey_4x3.png'); Image.open('src_4x3.ppm').save('rgb_4x3.png')"
rm src_7x5.ppm src_4x3.ppm
for f in *.pcx *.tga *.png; do
  $py -c "
from PIL import Image
im = Image.open('$f')
mode = 'RGBA' if 'A' in im.mode or ('transparency' in im.info) else 'RGB'
open('${f%.*}.rgb', 'wb').write(im.convert(mode).tobytes())"
done
