"""Driver of the end-to-end tier (Python standard library only).

An E2ESession starts a private Xvfb display (Xvfb picks a free display
number itself), starts Windows programs under Wine on that display, finds
their windows with xdotool, clicks and types into them, and saves
screenshots under the build folder. Everything it starts it stops again.

Sessions run in a Wine prefix of their own, <build>/wineprefix-e2e, one
session at a time (a lock file): Wine binds a prefix's desktop to the
display of the process that first needed it, so a prefix shared with the
display-less Wine unit tests would either show nothing on the session's
display or leave the unit tests tied to an Xvfb that is about to go away.
The session ends that prefix's wineserver when it closes, so the next
session's desktop binds to the next display.

    with E2ESession(build_dir, "hello_window") as session:
        session.start(exe)
        window = session.find_window("Zorvi e2e probe")
        session.click(window, 60, 20)
        session.type_text("hello")
        session.screenshot("typed")

Top-level windows have no frame under Xvfb (there is no window manager), so
coordinates given to click are client coordinates of the window.
"""

import fcntl
import os
import select
import subprocess
import time

DLL_OVERRIDES = "mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
_REGEX_SPECIALS = set(".^$*+?()[]{}|\\")


class E2EError(Exception):
    pass


def _anchored(title):
    """An xdotool name pattern that matches exactly this title; without the
    anchors "Default IME" helper windows match too."""
    return "^" + "".join("\\" + c if c in _REGEX_SPECIALS else c for c in title) + "$"


def _stop(process, grace=5.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(grace)


class E2ESession:
    def __init__(self, build_dir, name, width=1024, height=768):
        self.build_dir = os.path.abspath(build_dir)
        self.name = name
        self.size = (width, height)
        self.shots_dir = os.path.join(self.build_dir, "e2e", name)
        self.display = None
        self.prefix = os.path.join(self.build_dir, "wineprefix-e2e")
        self._lock = None
        self._xvfb = None
        self._apps = []
        self._shot_count = 0

    # ---- lifetime -------------------------------------------------------------

    def __enter__(self):
        os.makedirs(self.shots_dir, exist_ok=True)
        self._take_lock()
        try:
            self._end_wineserver()  # left over by a session that crashed
            self._start_xvfb()
            self._ensure_prefix()
        except BaseException:
            self._close()
            raise
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:
                pass
        self._close()
        return False

    def _close(self):
        for app in reversed(self._apps):
            _stop(app)
        self._end_wineserver()
        _stop(self._xvfb)
        if self._lock is not None:
            self._lock.close()  # releases the lock
            self._lock = None

    def _take_lock(self, timeout=600):
        os.makedirs(self.build_dir, exist_ok=True)
        self._lock = open(self.prefix + ".lock", "w")
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() > deadline:
                    self._lock.close()
                    self._lock = None
                    raise E2EError("another end-to-end session kept the Wine prefix for %d s" % timeout)
                time.sleep(0.5)

    def _end_wineserver(self):
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        width, height = self.size
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                os.close(read_end)
                raise E2EError("Xvfb did not report a display")
            chunk = os.read(read_end, 16)
            if not chunk:
                os.close(read_end)
                raise E2EError("Xvfb exited before it was ready")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self):
        env = dict(os.environ)
        if self.display:
            env["DISPLAY"] = self.display
        else:
            env.pop("DISPLAY", None)
        env["WINEPREFIX"] = self.prefix
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = DLL_OVERRIDES
        env.setdefault("WINEARCH", "win32")
        return env

    def _ensure_prefix(self):
        """Creates the session prefix once per build folder (about 10 s)."""
        if os.path.isfile(os.path.join(self.prefix, "system.reg")):
            return
        subprocess.run(["wineboot", "-i"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=False)
        subprocess.run(["wineserver", "-w"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=False)
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise E2EError("could not create the Wine prefix " + self.prefix)

    # ---- programs -------------------------------------------------------------

    def start(self, exe, *args, log_name=None):
        """Starts exe under Wine on the session's display; its output goes to
        a log file beside the screenshots, never to the caller's pipes."""
        log_path = os.path.join(self.shots_dir, (log_name or os.path.basename(exe)) + ".log")
        log = open(log_path, "wb")
        app = subprocess.Popen(["wine", exe] + list(args), env=self.env(), stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self._apps.append(app)
        return app

    def stop(self, app):
        _stop(app)

    # ---- windows --------------------------------------------------------------

    def _xdotool(self, *args, timeout=30):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        if result.returncode != 0:
            raise E2EError("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.decode().strip()))
        return result.stdout.decode()

    def find_window(self, title, timeout=90, settle=1.0):
        """Waits for a visible window with exactly this title. A click right
        after the window appears can be lost, hence the settling pause."""
        try:
            out = self._xdotool("search", "--sync", "--onlyvisible", "--name", _anchored(title), timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EError("no window titled %r within %d s" % (title, timeout))
        ids = out.split()
        if not ids:
            raise E2EError("no window titled %r" % title)
        time.sleep(settle)
        return ids[0]

    def title(self, window):
        return self._xdotool("getwindowname", window).rstrip("\n")

    def geometry(self, window):
        out = self._xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y, button=1):
        self._xdotool("mousemove", "--window", window, x, y, "click", button)

    def type_text(self, text, delay_ms=40):
        """Types into the focused control (Cyrillic works too)."""
        self._xdotool("type", "--delay", delay_ms, text)

    def key(self, *names):
        self._xdotool("key", *names)

    def wait_for(self, condition, timeout=30, what="condition"):
        """Polls condition() until it is true; a bounded wait for the screen
        to catch up, not a measure of time."""
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise E2EError("timed out waiting for " + what)
            time.sleep(0.2)

    def wait_title(self, window, title, timeout=30):
        self.wait_for(lambda: self.title(window) == title, timeout, "title %r" % title)

    def screenshot(self, label):
        """Saves the whole screen as build/e2e/<name>/NN-label.png."""
        self._shot_count += 1
        path = os.path.join(self.shots_dir, "%02d-%s.png" % (self._shot_count, label))
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60, check=True)
        return path
