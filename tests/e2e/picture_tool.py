#!/usr/bin/env python3
"""Finding windows in screenshots, where no window system says where they
are (a Wayland compositor's output grabbed from the X server it runs on).

  box R G B IMAGE.ppm
      Prints "X Y WIDTH HEIGHT COUNT": the bounding box of the pixels of
      exactly that colour, and how many there are ("-1 -1 0 0 0" for none).
  fill-box IMAGE.ppm
      The same for the most common colour: a window filled with one colour
      (swirl's tint) is the largest uniform area of a screenshot.
"""

import collections
import sys

from e2e_tool import read_ppm


def box(path, colour=None):
    width, height, pixels = read_ppm(path)
    if colour is None:
        counts = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels), 3))
        colour = counts.most_common(1)[0][0]
    left, top, right, bottom, count = width, height, -1, -1, 0
    row_bytes = width * 3
    for y in range(height):
        row = pixels[y * row_bytes:(y + 1) * row_bytes]
        x = row.find(colour)
        while x != -1 and x % 3 != 0:
            x = row.find(colour, x + 1)
        if x == -1:
            continue
        last = row.rfind(colour)
        while last % 3 != 0:
            last = row.rfind(colour, 0, last)
        top = min(top, y)
        bottom = max(bottom, y)
        left = min(left, x // 3)
        right = max(right, last // 3)
        count += sum(1 for i in range(x, last + 3, 3) if row[i:i + 3] == colour)
    if count == 0:
        return (-1, -1, 0, 0, 0)
    return (left, top, right - left + 1, bottom - top + 1, count)


def main(argv):
    if len(argv) == 5 and argv[0] == "box":
        print(*box(argv[4], bytes(int(c) for c in argv[1:4])))
        return 0
    if len(argv) == 2 and argv[0] == "fill-box":
        print(*box(argv[1]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
