"""Driver of the end-to-end tier (Python standard library only).

An E2ESession starts a private Xvfb display (Xvfb picks a free display
number itself), makes sure the build's Wine prefix exists, starts Windows
programs under Wine on that display, finds their windows with xdotool,
clicks and types into them, and saves screenshots under the build folder.
Everything it starts it stops again, by process id.

    with E2ESession(build_dir, "hello_window") as session:
        session.start(exe)
        window = session.find_window("Zorvi e2e probe")
        session.click(window, 60, 20)
        session.type_text("hello")
        session.screenshot("typed")

Top-level windows have no frame under Xvfb (there is no window manager), so
coordinates given to click are client coordinates of the window.
"""

import os
import select
import subprocess
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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
        self._xvfb = None
        self._apps = []
        self._shot_count = 0

    # ---- lifetime -------------------------------------------------------------

    def __enter__(self):
        os.makedirs(self.shots_dir, exist_ok=True)
        self._start_xvfb()
        self._ensure_prefix()
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:
                pass
        for app in reversed(self._apps):
            _stop(app)
        _stop(self._xvfb)
        return False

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
        env["DISPLAY"] = self.display
        env["WINEPREFIX"] = os.path.join(self.build_dir, "wineprefix")
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = DLL_OVERRIDES
        env.setdefault("WINEARCH", "win32")
        return env

    def _ensure_prefix(self):
        env = self.env()
        env["ZORVI_WIN32_BUILD"] = self.build_dir
        script = "source '%s/tools/wine-env.sh' && wine_prefix_ready" % REPO
        subprocess.run(["bash", "-c", script], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=False)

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
