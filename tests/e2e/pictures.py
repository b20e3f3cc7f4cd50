"""Counting pixels in screenshots, for the end-to-end tests (standard
library only). Every picture is a binary (P6) 8-bit PPM, as the tests grab
them.

  coloured(path)     pixels neither the most common colour (the background)
                     nor black
  changed(a, b)      pixels that differ between two pictures of one size
  box(path, colour)  bounding box and count of the pixels of exactly that
                     colour (the most common one when None)
  census(path)       painted (not pure black) and bright pixels
  bands(path, rows)  painted pixels in the top and bottom bands of that many
                     rows, painted and bright ones between, and the first and
                     last painted rows
  whole_blocks(path, size)
                     the size x size blocks (from the top-left corner) that
                     are not of one colour, and the blocks that are not black
  painted_box(path)  bounding box and count of the pixels not pure black
  blocks(path, x, y, width, height, size)
                     in that area, the size x size blocks (from its corner)
                     whose pixels are not all of one colour
"""

import collections

# 1 for a byte of 128 or more, else 0: a "bright" channel. One faint worms
# disc alone reaches about 25 in a channel; only discs piled up on a picture
# that is never cleared come out bright.
BRIGHT = bytes(1 if value >= 128 else 0 for value in range(256))


def read_ppm(path):
    """Returns (width, height, rgb bytes) of a binary (P6) 8-bit PPM."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1  # the single whitespace byte after the maximum value
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    pixels = data[pos:pos + width * height * 3]
    if len(pixels) != width * height * 3:
        raise SystemExit(f"{path}: truncated")
    return width, height, pixels


def pixel_list(pixels):
    return [pixels[i:i + 3] for i in range(0, len(pixels), 3)]


def most_common_colour(pixels):
    return collections.Counter(pixel_list(pixels)).most_common(1)[0][0]


def coloured(path):
    _, _, pixels = read_ppm(path)
    counts = collections.Counter(pixel_list(pixels))
    background = counts.most_common(1)[0][0]
    black = b"\0\0\0"
    return sum(n for colour, n in counts.items() if colour not in (background, black))


def changed(path_a, path_b):
    wa, ha, a = read_ppm(path_a)
    wb, hb, b = read_ppm(path_b)
    if (wa, ha) != (wb, hb):
        raise SystemExit(f"pictures differ in size: {wa}x{ha} and {wb}x{hb}")
    return sum(1 for pa, pb in zip(pixel_list(a), pixel_list(b)) if pa != pb)


def box(path, colour=None):
    """(x, y, width, height, count) of the pixels of exactly `colour`, or
    (-1, -1, 0, 0, 0) for none."""
    width, height, pixels = read_ppm(path)
    if colour is None:
        colour = most_common_colour(pixels)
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


def whole_blocks(path, size):
    width, height, pixels = read_ppm(path)
    if width % size or height % size:
        raise SystemExit(f"{path}: {width} x {height} is not made of {size} x {size} blocks")
    row_bytes = width * 3
    mixed = painted = 0
    for top in range(0, height, size):
        rows = [pixels[(top + dy) * row_bytes:(top + dy + 1) * row_bytes] for dy in range(size)]
        for left in range(0, row_bytes, size * 3):
            first = rows[0][left:left + 3]
            block = b"".join(row[left:left + size * 3] for row in rows)
            if block != first * (size * size):
                mixed += 1
            if block.count(0) != len(block):
                painted += 1
    return mixed, painted
def painted_box(path):
    """(x, y, width, height, count) of the pixels not pure black, or
    (-1, -1, 0, 0, 0) for none."""
    width, height, pixels = read_ppm(path)
    levels = brightest_channels(pixels)
    left, top, right, bottom, count = width, height, -1, -1, 0
    for y in range(height):
        row = levels[y * width:(y + 1) * width]
        painted = width - row.count(0)
        if painted == 0:
            continue
        count += painted
        top = min(top, y)
        bottom = y
        left = min(left, next(x for x in range(width) if row[x]))
        right = max(right, next(x for x in range(width - 1, -1, -1) if row[x]))
    if count == 0:
        return (-1, -1, 0, 0, 0)
    return (left, top, right - left + 1, bottom - top + 1, count)


def blocks(path, x, y, width, height, size):
    """How many size x size blocks of the area, from its corner, are not of
    one colour: 0 when every picture pixel shows as a sharp block."""
    image_width, image_height, pixels = read_ppm(path)
    if x < 0 or y < 0 or x + width > image_width or y + height > image_height:
        raise SystemExit(f"{path}: the area {width}x{height}+{x}+{y} is not inside {image_width}x{image_height}")
    row_bytes = image_width * 3
    mixed = 0
    for top in range(y, y + height - size + 1, size):
        rows = [pixels[(top + i) * row_bytes:(top + i + 1) * row_bytes] for i in range(size)]
        for left in range(x * 3, (x + width - size + 1) * 3, size * 3):
            first = rows[0][left:left + 3]
            if any(row[left + j * 3:left + j * 3 + 3] != first for row in rows for j in range(size)):
                mixed += 1
    return mixed
