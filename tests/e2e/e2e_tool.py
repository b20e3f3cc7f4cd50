#!/usr/bin/env python3
"""The end-to-end tests' tool: `e2e_tool.py COMMAND ARGS...` (--help for
each command). Pictures are binary 8-bit PPM files (see pictures.py); the
X clients (close-probe, count-frames, host-window, windows-of: x_tool.py) need python3-xlib, so run
them with Debian's /usr/bin/python3 (harness.sh: E2E_PYTHON); the other
commands need the standard library only.
"""

import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402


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


def run_in_terminal(status_file, pid_file, keys_fifo, argv):
    """`run`, with PROGRAM on a pseudo-terminal of its own, as if started
    from a shell in a terminal window: the terminal is its controlling one
    and its process group the foreground one, so a ^C typed there is the
    terminal's interrupt. What it prints goes to this tool's stdout; bytes
    written into the FIFO KEYS_FIFO are typed on the terminal."""
    import fcntl
    import pty
    import select
    import struct
    import termios

    # Read and write: a FIFO whose last writer has gone would otherwise read
    # as an endless end of file.
    keys = os.open(keys_fifo, os.O_RDWR | os.O_NONBLOCK)
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            # Wide, so that no line a test looks for is wrapped.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)

    def pass_on(number, _frame):
        os.kill(pid, number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, pass_on)
    with open(pid_file, "w") as out:
        out.write(f"{pid}\n")
    output = sys.stdout.buffer
    while True:
        ready, _, _ = select.select([terminal, keys], [], [])
        if keys in ready:
            os.write(terminal, os.read(keys, 64))
        if terminal in ready:
            try:
                data = os.read(terminal, 4096)
            except OSError:  # EIO: every process of the terminal has closed it
                data = b""
            if not data:
                break
            output.write(data)
            output.flush()
    _, code = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(code)
    status = f"signal {-code}" if code < 0 else f"exit {code}"
    with open(status_file, "w") as out:
        out.write(status + "\n")
    return 128 - code if code < 0 else code


def terminal_text(path):
    """What a terminal shows of PATH's bytes, as one line: the cursor
    moves right that a console draws spaces with made spaces again, other
    control sequences and line ends dropped, runs of spaces made one."""
    import re
    with open(path, "rb") as raw:
        text = raw.read().decode("utf-8", "replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
    return re.sub(r"\s+", " ", text).strip()


def registry_entries(path):
    """The keys of one of wine's registry files (system.reg, user.reg) and
    the names of their values: {key: {value name, ...}} ("@" the default
    value). Times, which wine rewrites, and the values' data are left out."""
    import re
    entries = {}
    values = None
    with open(path, encoding="utf-8", errors="replace") as reg:
        for line in reg:
            line = line.rstrip("\n")
            key = re.match(r"^\[(.*)\](?: \d+)?$", line)
            if key:
                values = entries.setdefault(key.group(1), set())
            elif values is not None and line.startswith("@="):
                values.add("@")
            elif values is not None and line.startswith('"'):
                name = re.match(r'^"((?:[^"\\]|\\.)*)"=', line)
                if name:
                    values.add(name.group(1))
    return entries


def registry_added(before, after):
    """Keys and values in the registry file AFTER that BEFORE lacks, one a
    line: what a program left in the registry between the two."""
    old, new = registry_entries(before), registry_entries(after)
    added = []
    for key, values in sorted(new.items()):
        if key not in old:
            added.append(f"[{key}]")
        added.extend(f"[{key}] {name}" for name in sorted(values - old.get(key, set())))
    for line in added:
        print(line)
    return 0
def sway_node(app_id):
    """The first window of `app_id` in sway's tree (swaymsg -t get_tree on
    stdin): "TYPE FULLSCREEN X Y W H CX CY CW CH FOCUSED": its rectangle on
    the output (title and border included) and where its own content is, or
    "none"."""
    import json
    pending = [json.load(sys.stdin)]
    while pending:
        node = pending.pop()
        if node.get("app_id") == app_id:
            rect = node["rect"]
            content = node.get("window_rect") or {"x": 0, "y": 0, "width": 0, "height": 0}
            return printed(node["type"], node.get("fullscreen_mode", 0), rect["x"], rect["y"],
                           rect["width"], rect["height"], rect["x"] + content["x"],
                           rect["y"] + content["y"], content["width"], content["height"],
                           int(bool(node.get("focused"))))
        pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return printed("none")


def printed(*values):
    print(*values)
    return 0


def close_probe(title):
    import x_tool  # only here: the other commands run without python3-xlib
    return x_tool.close_probe(title)


def count_frames(window, count_file, seconds):
    import x_tool
    return x_tool.count_frames(window, count_file, seconds)


def host_window(width, height, id_file):
    import x_tool
    return x_tool.host_window(width, height, id_file)


def windows_of(pid):
    import x_tool
    return x_tool.windows_of(pid)


def channel(text):
    if not text.isdigit() or int(text) > 255:
        raise argparse.ArgumentTypeError(f"'{text}' is not a colour channel (0 to 255)")
    return int(text)


# name, help, arguments (name, options), what to do with them
COMMANDS = [
    ("run", "run PROGRAM, write its pid to PID_FILE, then \"exit N\" or \"signal N\" to "
            "STATUS_FILE once it ends: the shell reports both as a number and cannot tell them apart",
     [("status_file", {}), ("pid_file", {}), ("program", {"nargs": argparse.REMAINDER})],
     lambda a: run(a.status_file, a.pid_file, a.program)),
    ("run-in-terminal", "run, with PROGRAM on a pseudo-terminal of its own (its controlling one); "
                        "its output to stdout, bytes written into KEYS_FIFO typed on it",
     [("status_file", {}), ("pid_file", {}), ("keys_fifo", {}), ("program", {"nargs": argparse.REMAINDER})],
     lambda a: run_in_terminal(a.status_file, a.pid_file, a.keys_fifo, a.program)),
    ("terminal-text", "what a terminal shows of the bytes in FILE, in one line",
     [("file", {})], lambda a: printed(terminal_text(a.file))),
    ("registry-added", "keys and values in wine's registry file AFTER that BEFORE lacks, one a line "
                       "(times and data left out: wine rewrites some of them itself)",
     [("before", {}), ("after", {})], lambda a: registry_added(a.before, a.after)),
    ("coloured", "pixels neither the most common colour (the background) nor black",
     [("image", {})], lambda a: printed(pictures.coloured(a.image))),
    ("changed", "pixels that differ between two pictures of the same size",
     [("image_a", {}), ("image_b", {})], lambda a: printed(pictures.changed(a.image_a, a.image_b))),
    ("box", "\"X Y WIDTH HEIGHT COUNT\": the bounding box of the pixels of exactly the colour "
            "R G B, and how many there are (\"-1 -1 0 0 0\" for none)",
     [("colour", {"type": channel, "nargs": 3, "metavar": ("R", "G", "B")}), ("image", {})],
     lambda a: printed(*pictures.box(a.image, bytes(a.colour)))),
    ("fill-box", "box for the most common colour: a window filled with one colour "
                 "(swirl's tint) is the largest uniform area of a screenshot",
     [("image", {})], lambda a: printed(*pictures.box(a.image))),
    ("census", "\"PAINTED BRIGHT\": pixels not pure black, and with a channel of 128 or more",
     [("image", {})], lambda a: printed(*pictures.census(a.image))),
    ("bands", "\"TOP BOTTOM PAINTED BRIGHT FIRST LAST\": painted pixels in the top and bottom "
              "ROWS rows, painted and bright ones between, first and last painted rows (-1 -1: none)",
     [("image", {}), ("rows", {"type": int})],
     lambda a: printed(*pictures.bands(a.image, a.rows))),
    ("whole-blocks", "\"MIXED PAINTED\": the SIZE x SIZE blocks, from the top-left corner, whose pixels "
               "are not all of one colour, and those not all black: a picture scaled by a whole "
               "factor has no mixed blocks of that size",
     [("image", {}), ("size", {"type": int})], lambda a: printed(*pictures.whole_blocks(a.image, a.size))),
    ("painted-box", "\"X Y WIDTH HEIGHT COUNT\": the bounding box of the pixels not pure black, "
                    "and how many there are (\"-1 -1 0 0 0\" for none)",
     [("image", {})], lambda a: printed(*pictures.painted_box(a.image))),
    ("blocks", "in the area WIDTH x HEIGHT at X Y, how many SIZE x SIZE blocks (from its corner) "
               "are not of one colour: 0 when every picture pixel shows as a sharp block",
     [("image", {}), ("x", {"type": int}), ("y", {"type": int}), ("width", {"type": int}),
      ("height", {"type": int}), ("size", {"type": int})],
     lambda a: printed(pictures.blocks(a.image, a.x, a.y, a.width, a.height, a.size))),
    ("sway-node", "from sway's tree on stdin (swaymsg -t get_tree), the first window of APP_ID: "
                  "\"TYPE FULLSCREEN X Y WIDTH HEIGHT CONTENT_X CONTENT_Y CONTENT_WIDTH CONTENT_HEIGHT FOCUSED\", or \"none\"",
     [("app_id", {})], lambda a: sway_node(a.app_id)),
    ("close-probe", "open a window that accepts WM_DELETE_WINDOW, print \"closed\" and exit 0 "
                    "when it gets one: proves that a close request really reaches a client",
     [("title", {})], lambda a: close_probe(a.title)),
    ("count-frames", "count the pictures a program presents to WINDOW (X damage reports), "
                     "rewriting COUNT_FILE after each; stop after SECONDS or when the window goes",
     [("window", {"type": lambda text: int(text, 0)}), ("count_file", {}),
      ("seconds", {"type": float, "nargs": "?"})],
     lambda a: count_frames(a.window, a.count_file, a.seconds)),
    ("host-window", "map a black WIDTH x HEIGHT window at (0, 0), as another program's for a screen "
                    "saver to draw in, write its id to ID_FILE, and keep it until ended",
     [("width", {"type": int}), ("height", {"type": int}), ("id_file", {})],
     lambda a: host_window(a.width, a.height, a.id_file)),
    ("windows-of", "how many windows the X clients of process PID created (X-Resource extension)",
     [("pid", {"type": int})], lambda a: windows_of(a.pid)),
]


def main(argv):
    parser = argparse.ArgumentParser(prog="e2e_tool.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    for name, description, arguments, action in COMMANDS:
        command = commands.add_parser(name, help=description, description=description)
        for argument, options in arguments:
            command.add_argument(argument, **options)
        command.set_defaults(action=action)
    args = parser.parse_args(argv)
    return args.action(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
