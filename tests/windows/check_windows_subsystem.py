#!/usr/bin/env python3
"""check_windows_subsystem.py SUBSYSTEM=PROGRAM.exe...: fails unless each
program's PE header names that subsystem ("gui": Windows opens no console
for it; "console": it gets one). Read from the file itself, so it works on
this machine without running anything.
"""

import struct
import sys

SUBSYSTEMS = {2: "gui", 3: "console"}
PE32_PLUS = 0x20B


def subsystem(path):
    with open(path, "rb") as program:
        data = program.read(4096)
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    optional = pe_offset + 4 + 20  # the signature, then the COFF file header
    (magic,) = struct.unpack_from("<H", data, optional)
    if magic != PE32_PLUS:
        raise ValueError(f"not a 64-bit program (optional header magic {magic:#x})")
    (number,) = struct.unpack_from("<H", data, optional + 68)
    return SUBSYSTEMS.get(number, f"subsystem {number}")


def main(pairs):
    status = 0
    for pair in pairs:
        expected, _, path = pair.partition("=")
        try:
            found = subsystem(path)
        except (OSError, ValueError, struct.error) as error:
            print(f"FAIL: {path}: {error}", file=sys.stderr)
            status = 1
            continue
        if found != expected:
            print(f"FAIL: {path} is a {found} program, expected {expected}", file=sys.stderr)
            status = 1
        else:
            print(f"{path}: {found}")
    return status


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
