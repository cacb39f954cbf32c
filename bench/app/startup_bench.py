#!/usr/bin/env python3
"""Start-up and memory of zorvi.exe under Wine, each beside a minimal Win32
program that only shows one window of the same kind (bench_minimal_window),
measured in the same run on the same private Xvfb display and printed with
their ratio.

- start-up: from starting the process to its first visible top-level window
  (zorvi.exe without a login shows its main window at once), the median of
  several alternating runs;
- memory: private bytes (Private_Clean + Private_Dirty of the process) once
  zorvi.exe has signed in to the devserver, against the probe's once shown.

    python3 bench/app/startup_bench.py --build build/win32 [--runs 5]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e", "app"))
from e2e import E2ESession  # noqa: E402
from zorvi_app import AppFolder, DevServer, protect  # noqa: E402

PROBE_TITLE = "Zorvi bench minimal"


def private_kib(pid):
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def until_visible(session, title, timeout=90):
    """Polls every 20 ms (xdotool's own --sync waits half a second between looks)."""
    pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"
    deadline = time.perf_counter() + timeout
    while time.perf_counter() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=session.env(),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        if found.stdout.strip():
            return
        time.sleep(0.02)
    raise RuntimeError("no window %r within %d s" % (title, timeout))


def time_to_window(session, exe, title, args=()):
    started = time.perf_counter()
    app = session.start(exe, *args)
    until_visible(session, title)
    elapsed = time.perf_counter() - started
    session.stop(app)
    # Outside a Wine desktop the shell takes about two seconds over the tray
    # icon of a program that ended; the next start would pay for it.
    time.sleep(3)
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(REPO, "build", "win32"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench_minimal_window.exe")
    for needed in (os.path.join(build, "zorvi.exe"), os.path.join(build, "zorvi-secret.exe"), probe):
        if not os.path.exists(needed):
            print("startup bench: %s is missing; build the Windows tree first" % needed, file=sys.stderr)
            return 1

    with E2ESession(build, "bench_startup") as session, \
            DevServer(os.path.join(build, "e2e", "bench_startup")) as server:
        plain = AppFolder(build, "bench-plain", portable=True)
        time_to_window(session, probe, PROBE_TITLE)  # warm the prefix and the caches once
        time_to_window(session, plain.exe, "Zorvi")
        zorvi_times, probe_times = [], []
        for _ in range(args.runs):
            zorvi_times.append(time_to_window(session, plain.exe, "Zorvi"))
            probe_times.append(time_to_window(session, probe, PROBE_TITLE))
        zorvi_start, probe_start = statistics.median(zorvi_times), statistics.median(probe_times)

        signed = AppFolder(build, "bench-signed", portable=True)
        signed.write_config({
            "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
            "Main": {"Login": 1000, "SavePassword": 1, "AutoLogin": 1, "Password": protect(session, "demo")},
            "Ui": {"Language": "en"},
        })
        app = session.start(signed.exe)
        server.wait_ready(1000)
        until_visible(session, "Zorvi - Demo")
        zorvi_memory = private_kib(app.pid)
        session.stop(app)
        app = session.start(probe)
        until_visible(session, PROBE_TITLE)
        probe_memory = private_kib(app.pid)
        session.stop(app)

    print("== zorvi.exe under Wine (median of %d runs)" % args.runs)
    print("%-32s %10s %10s %8s" % ("", "zorvi.exe", "minimal", "ratio"))
    print("%-32s %8.0f ms %8.0f ms %8.2f" % ("start to first visible window", zorvi_start * 1000,
                                              probe_start * 1000, zorvi_start / probe_start))
    print("%-32s %7d KiB %7d KiB %8.2f" % ("private memory (signed in)", zorvi_memory, probe_memory,
                                            zorvi_memory / max(1, probe_memory)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
