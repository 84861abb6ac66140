#!/usr/bin/env bash
# Remakes the committed JPEG fixtures (also the JPEG fuzzer's seed corpus)
# with cjpeg (libjpeg-turbo-progs) from small photograph-like PPMs: smooth
# gradients, a disc with a hard edge and a little noise, at odd sizes (partial
# MCUs). The tests decode them with djpeg and PIL as references.
# Run from this folder; needs python3 and libjpeg-turbo-progs.
set -euo pipefail
/usr/bin/python3 - <<'PY'
import random
random.seed(25)
def picture(name, w, h, flat=None):
    with open(name, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        for y in range(h):
            for x in range(w):
                if flat:
                    f.write(bytes(flat))
                    continue
                inside = (x - w * 0.6) ** 2 + (y - h * 0.4) ** 2 < (min(w, h) * 0.3) ** 2
                n = random.randrange(-12, 13)
                r = 230 if inside else 40 + 180 * x // max(w - 1, 1)
                g = 60 if inside else 200 - 150 * y // max(h - 1, 1)
                b = 90 if inside else 120 + 60 * ((x // 5 + y // 3) % 2)
                f.write(bytes(max(0, min(255, v + n)) for v in (r, g, b)))
picture('src_13x11.ppm', 13, 11)
picture('src_33x19.ppm', 33, 19)
picture('src_40x16.ppm', 40, 16)
picture('src_16x16.ppm', 16, 16)
picture('src_flat.ppm', 24, 16, flat=(200, 120, 40))
PY
cjpeg -quality 90 -sample 1x1 src_13x11.ppm > j444_q90_13x11.jpg
cjpeg -quality 90 -sample 2x2 src_33x19.ppm > j420_q90_33x19.jpg
cjpeg -quality 75 -sample 2x1 src_13x11.ppm > j422_q75_13x11.jpg
cjpeg -quality 90 -sample 3x1 src_33x19.ppm > j311_q90_33x19.jpg
cjpeg -quality 50 -sample 2x2 src_13x11.ppm > j420_q50_13x11.jpg
cjpeg -quality 90 -sample 1x1 -restart 4B src_40x16.ppm > j444_q90_restart4_40x16.jpg
cjpeg -quality 85 -sample 2x2 -restart 1 src_33x19.ppm > j420_q85_restart_33x19.jpg
cjpeg -quality 100 -sample 1x1 src_16x16.ppm > j444_q100_16x16.jpg
cjpeg -quality 90 -grayscale src_13x11.ppm > jgrey_q90_13x11.jpg
cjpeg -quality 90 -sample 2x2 src_flat.ppm > jflat_q90_24x16.jpg
cjpeg -quality 90 -progressive src_13x11.ppm > jprogressive_13x11.jpg
rm src_13x11.ppm src_33x19.ppm src_40x16.ppm src_16x16.ppm src_flat.ppm
