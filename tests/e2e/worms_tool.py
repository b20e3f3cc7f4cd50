#!/usr/bin/env python3
"""Pixel checks for the worms end-to-end test, standard library only.

  census IMAGE.ppm
      Prints "PAINTED BRIGHT": how many pixels are not pure black, and how
      many have a channel of at least 128. One faint disc alone reaches about
      25 in a channel; only discs piled up on a picture that is never cleared
      come out bright.
  bands IMAGE.ppm ROWS
      For the top and bottom ROWS rows and the part between them, prints
      "TOP BOTTOM PAINTED BRIGHT FIRST LAST": painted (not pure black) pixels
      in the top band and in the bottom band, painted and bright pixels
      between, and the first and last screen rows that hold a painted pixel
      (-1 -1 when none does).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_tool import read_ppm  # noqa: E402  (the shared PPM reader)

# 1 for a byte of 128 or more, else 0.
BRIGHT = bytes(1 if value >= 128 else 0 for value in range(256))


def brightest_channels(pixels):
    """One byte per pixel: its largest channel (0 only for pure black)."""
    return bytes(map(max, pixels[0::3], pixels[1::3], pixels[2::3]))


def painted_and_bright(levels):
    return len(levels) - levels.count(0), levels.translate(BRIGHT).count(1)


def census(path):
    _, _, pixels = read_ppm(path)
    return painted_and_bright(brightest_channels(pixels))


def bands(path, rows):
    width, height, pixels = read_ppm(path)
    if not 0 < 2 * rows < height:
        raise SystemExit(f"{path}: {height} rows cannot hold two bands of {rows}")
    levels = brightest_channels(pixels)
    top = levels[:rows * width]
    middle = levels[rows * width:(height - rows) * width]
    bottom = levels[(height - rows) * width:]
    painted_rows = [y for y in range(height)
                    if levels.count(0, y * width, (y + 1) * width) != width]
    first, last = (painted_rows[0], painted_rows[-1]) if painted_rows else (-1, -1)
    painted, bright = painted_and_bright(middle)
    return (len(top) - top.count(0), len(bottom) - bottom.count(0), painted, bright, first, last)


def main(argv):
    if len(argv) == 2 and argv[0] == "census":
        print(*census(argv[1]))
        return 0
    if len(argv) == 3 and argv[0] == "bands":
        print(*bands(argv[1], int(argv[2])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
