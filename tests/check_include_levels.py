#!/usr/bin/env python3
"""check_include_levels.py SOURCE_DIR: fails unless every project include
names its room (a folder of platform/, or a program's) and no file includes
one from a level above its own or from a backend beside its own:

  core                 the ground floor: only core
  linux_common         core
  x11, wayland         core, linux_common, their own
  web, windows         core, their own
  linux (the chooser)  every Linux room
  swirl, worms         core, their own

Prints every include that breaks a rule, with its file and line."""
import pathlib
import re
import sys

ROOMS = {
    "core": {"core"},
    "linux_common": {"core", "linux_common"},
    "x11": {"core", "linux_common", "x11"},
    "wayland": {"core", "linux_common", "wayland", "protocols"},
    "web": {"core", "web"},
    "windows": {"core", "windows"},
    "linux": {"core", "linux_common", "x11", "wayland", "linux"},
    "swirl": {"core", "swirl"},
    "worms": {"core", "worms"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main(source):
    root = pathlib.Path(source)
    broken = []
    for room, allowed in ROOMS.items():
        folder = root / "platform" / room if (root / "platform" / room).is_dir() else root / room
        for path in sorted(folder.glob("*.[ch]*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text().splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                where = f"{path.relative_to(root)}:{number}: \"{included}\""
                if "/" not in included:
                    broken.append(f"{where} names no room")
                elif included.split("/")[0] not in allowed:
                    broken.append(f"{where} is not on {room}'s level or below it")
    for line in broken:
        print(line)
    if broken:
        print(f"check_include_levels: {len(broken)} includes break the levels")
        return 1
    print(f"check_include_levels: every include of {', '.join(ROOMS)} keeps to the levels")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
