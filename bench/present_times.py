"""present_times.py WINDOW SECONDS: prints, one a line, the monotonic time
in nanoseconds at which each present of an X window was reported by the X
server (DAMAGE), for SECONDS seconds. Each report is taken and cleared at
once, so every present makes one. Run with Debian's /usr/bin/python3
(python3-xlib)."""

import select
import sys
import time

from Xlib import X, display as xdisplay
from Xlib.ext import damage


def main(window_id, seconds):
    d = xdisplay.Display()
    extension = d.query_extension(damage.extname)
    if extension is None or not extension.present:
        raise SystemExit("present_times: the X server has no DAMAGE extension")
    d.damage_query_version()
    notify = extension.first_event + damage.DamageNotifyCode
    window = d.create_resource_object("window", window_id)
    reports = window.damage_create(damage.DamageReportNonEmpty)
    d.flush()
    times = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not d.pending_events():
            select.select([d.fileno()], [], [], max(0.0, deadline - time.monotonic()))
            continue
        event = d.next_event()
        if event.type == notify:
            times.append(time.monotonic_ns())
            d.damage_subtract(reports)
            d.flush()
    print("\n".join(str(t) for t in times))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(int(sys.argv[1], 0), float(sys.argv[2]))
