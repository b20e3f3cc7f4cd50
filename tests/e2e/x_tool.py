"""The X clients of the end-to-end tests' tools, on Debian's python3-xlib.

  close_probe(title)
      Opens a window that accepts WM_DELETE_WINDOW, prints "closed" and
      returns 0 when it gets one: proves that a close request really reaches
      a client.
  count_frames(window, count_file, seconds)
      Counts the pictures a program presents to its X window, from the X
      server's damage reports: one report per present, taken and cleared at
      once. Rewrites count_file with the running count after each one; stops
      after `seconds` (never when None) or when the window goes away. A count
      is a lower bound: presents that come faster than this client clears
      the report count as one.

  host_window(width, height, id_file)
      Maps a black window of that size at (0, 0), another program's window for
      a screen saver to draw in, and writes its id to id_file; keeps it until
      ended (its window goes with its connection).
  windows_of(pid)
      Prints how many windows the X clients of process `pid` created
      (X-Resource extension: a client's resources carry its id base).

Run the tools with Debian's /usr/bin/python3, the interpreter python3-xlib is
installed for (tests/e2e/harness.sh: E2E_PYTHON).
"""

import os
import select
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import damage, res


def open_display(tool):
    try:
        return xdisplay.Display()
    except (xerror.DisplayError, xerror.ConnectionClosedError) as problem:
        raise SystemExit(f"{tool}: cannot open the display: {problem}")


def close_probe(title):
    display = open_display("close-probe")
    screen = display.screen()
    window = screen.root.create_window(0, 0, 200, 100, 0, screen.root_depth,
                                       X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.black_pixel,
                                       border_pixel=screen.black_pixel)
    wm_protocols = display.intern_atom("WM_PROTOCOLS")
    wm_delete = display.intern_atom("WM_DELETE_WINDOW")
    window.set_wm_protocols([wm_delete])
    window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, title.encode())
    window.map()
    display.flush()
    while True:
        event = display.next_event()
        if event.type != X.ClientMessage or event.client_type != wm_protocols:
            continue
        _, data = event.data
        if data[0] == wm_delete:
            print("closed", flush=True)
            return 0


def write_count(path, count):
    # Written aside and renamed, so a reader never sees a half-written number.
    with open(path + ".tmp", "w") as out:
        out.write(f"{count}\n")
    os.replace(path + ".tmp", path)


def count_frames(window_id, count_file, seconds):
    display = open_display("count-frames")
    extension = display.query_extension(damage.extname)
    if extension is None or not extension.present:
        raise SystemExit("count-frames: the X server has no DAMAGE extension")
    display.damage_query_version()  # the server answers no damage request before it
    damage_notify = extension.first_event + damage.DamageNotifyCode
    window = display.create_resource_object("window", window_id)
    window.change_attributes(event_mask=X.StructureNotifyMask)
    # One report until the damage is cleared.
    reports = window.damage_create(damage.DamageReportNonEmpty)
    display.flush()

    count = 0
    write_count(count_file, count)
    deadline = None if seconds is None else time.monotonic() + seconds
    while deadline is None or time.monotonic() < deadline:
        if not display.pending_events():
            wait = 0.5 if deadline is None else max(0.0, min(0.5, deadline - time.monotonic()))
            select.select([display.fileno()], [], [], wait)
            continue
        event = display.next_event()
        if event.type == X.DestroyNotify and event.window.id == window_id:
            break
        if event.type == damage_notify:
            display.damage_subtract(reports)
            display.flush()
            count += 1
            write_count(count_file, count)
    return 0


def host_window(width, height, id_file):
    display = open_display("host-window")
    screen = display.screen()
    window = screen.root.create_window(0, 0, width, height, 0, screen.root_depth,
                                       background_pixel=screen.black_pixel,
                                       override_redirect=True)
    window.map()
    display.sync()
    with open(id_file + ".tmp", "w") as out:
        out.write(f"{window.id}\n")
    os.replace(id_file + ".tmp", id_file)
    while True:
        # Answers the server (exposures) until the tool is ended.
        select.select([display.fileno()], [], [], 1.0)
        while display.pending_events():
            display.next_event()


def windows_of(pid):
    display = open_display("windows-of")
    if display.query_extension(res.extname) is None:
        raise SystemExit("windows-of: the X server has no X-Resource extension")
    answer = display.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}])
    bases = [spec.spec.client for spec in answer.ids
             if spec.value and spec.value[0] == pid]
    if not bases:
        raise SystemExit(f"windows-of: process {pid} has no connection to the X server")
    # A client's resource ids share the bits above its id mask.
    mask = display.display.info.resource_id_mask
    count = 0
    pending = [display.screen().root]
    while pending:
        window = pending.pop()
        for child in window.query_tree().children:
            pending.append(child)
            if any((child.id & ~mask) == (base & ~mask) for base in bases):
                count += 1
    print(count)
    return 0
