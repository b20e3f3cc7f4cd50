#!/usr/bin/env python3
"""Small helpers for the end-to-end tests.

  run STATUS_FILE PID_FILE PROGRAM [ARGS...]
      Runs the program, writes its pid, then "exit N" or "signal N" once it
      ends: the shell reports both as a number and cannot tell them apart.
  coloured IMAGE.ppm
      Prints how many pixels are neither the most common colour (the
      background) nor black.
  changed A.ppm B.ppm
      Prints how many pixels differ between two pictures of the same size.
  close-probe TITLE
      Opens a window that accepts WM_DELETE_WINDOW, prints "closed" and exits 0
      when it gets one: proves that a close request really reaches a client.
      An X client (x_tool.py): needs python3-xlib, the others the standard
      library only.
"""

import collections
import signal
import subprocess
import sys


def run(status_file, pid_file, argv):
    child = None

    # Termination signals are passed on, not obeyed: this wrapper must stay
    # until the program has gone, or `timeout -k` around it would lose track
    # of a program that is slow to end.
    def pass_on(number, _frame):
        if child is not None:
            child.send_signal(number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, pass_on)
    child = subprocess.Popen(argv)
    with open(pid_file, "w") as out:
        out.write(f"{child.pid}\n")
    code = child.wait()
    status = f"signal {-code}" if code < 0 else f"exit {code}"
    with open(status_file, "w") as out:
        out.write(status + "\n")
    return 128 - code if code < 0 else code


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


def main(argv):
    if len(argv) >= 4 and argv[0] == "run":
        return run(argv[1], argv[2], argv[3:])
    if len(argv) == 2 and argv[0] == "coloured":
        print(coloured(argv[1]))
        return 0
    if len(argv) == 3 and argv[0] == "changed":
        print(changed(argv[1], argv[2]))
        return 0
    if len(argv) == 2 and argv[0] == "close-probe":
        import x_tool  # only here: the other commands run without python3-xlib
        return x_tool.close_probe(argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
