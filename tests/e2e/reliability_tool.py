#!/usr/bin/env python3
"""Helpers for the reliability tests, standard library only (X through ctypes).

  count-frames WINDOW COUNT_FILE [SECONDS]
      Counts the pictures a program presents to its X window, from the X
      server's damage reports: one report per present, taken and cleared
      at once. Rewrites COUNT_FILE with the running count after each one;
      stops after SECONDS (forever without) or when the window goes away.
      A count is a lower bound: presents that come faster than this client
      clears the report count as one.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import time


class XAnyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xany", XAnyEvent), ("pad", ctypes.c_long * 24)]


def load(name, fallback):
    return ctypes.CDLL(ctypes.util.find_library(name) or fallback)


def write_count(path, count):
    # Written aside and renamed, so a reader never sees a half-written number.
    with open(path + ".tmp", "w") as out:
        out.write(f"{count}\n")
    os.replace(path + ".tmp", path)


def count_frames(window, count_file, seconds):
    xlib = load("X11", "libX11.so.6")
    damage_lib = load("Xdamage", "libXdamage.so.1")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    damage_lib.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
    damage_lib.XDamageCreate.restype = ctypes.c_ulong
    damage_lib.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage_lib.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong]

    display = xlib.XOpenDisplay(None)
    if not display:
        raise SystemExit("count-frames: cannot open the display")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage_lib.XDamageQueryExtension(display, ctypes.byref(event_base),
                                            ctypes.byref(error_base)):
        raise SystemExit("count-frames: the X server has no DAMAGE extension")
    damage_notify = event_base.value  # XDamageNotify is the extension's first event
    destroy_notify = 17  # X.h
    structure_notify_mask = 1 << 17
    report_non_empty = 3  # XDamageReportNonEmpty: one event until the damage is cleared
    xlib.XSelectInput(display, window, structure_notify_mask)
    damage = damage_lib.XDamageCreate(display, window, report_non_empty)
    xlib.XFlush(display)

    count = 0
    write_count(count_file, count)
    deadline = None if seconds is None else time.monotonic() + seconds
    fd = xlib.XConnectionNumber(display)
    event = XEvent()
    while deadline is None or time.monotonic() < deadline:
        if not xlib.XPending(display):
            wait = 0.5 if deadline is None else max(0.0, min(0.5, deadline - time.monotonic()))
            select.select([fd], [], [], wait)
            continue
        xlib.XNextEvent(display, ctypes.byref(event))
        if event.type == destroy_notify and event.xany.window == window:
            break
        if event.type == damage_notify:
            damage_lib.XDamageSubtract(display, damage, 0, 0)
            xlib.XFlush(display)
            count += 1
            write_count(count_file, count)
    return 0


def main(argv):
    if len(argv) in (3, 4) and argv[0] == "count-frames":
        seconds = float(argv[3]) if len(argv) == 4 else None
        return count_frames(int(argv[1], 0), argv[2], seconds)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
