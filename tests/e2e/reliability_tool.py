#!/usr/bin/env python3
"""Helpers for the reliability tests (an X client: see x_tool.py).

  count-frames WINDOW COUNT_FILE [SECONDS]
      Counts the pictures a program presents to its X window, from the X
      server's damage reports: one report per present, taken and cleared
      at once. Rewrites COUNT_FILE with the running count after each one;
      stops after SECONDS (forever without) or when the window goes away.
      A count is a lower bound: presents that come faster than this client
      clears the report count as one.
"""

import sys

from x_tool import count_frames


def main(argv):
    if len(argv) in (3, 4) and argv[0] == "count-frames":
        seconds = float(argv[3]) if len(argv) == 4 else None
        return count_frames(int(argv[1], 0), argv[2], seconds)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
