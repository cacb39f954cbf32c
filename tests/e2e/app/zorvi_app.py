"""What the shell's Wine and end-to-end tests share (standard library only):
a devserver on free ports with its control socket, a private program folder
with a copy of zorvi.exe and a config.ini, secrets in their stored form made
by zorvi-secret.exe under the same Wine prefix, registry queries, and the
small menu through which the user quits."""

import json
import os
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from e2e import E2EError  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))


def win_path(path):
    """The Wine name of a local path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class DevServer:
    """The devserver on free loopback ports, stopped by its process id."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.process = None
        self.ports = {}

    def __enter__(self):
        os.makedirs(self.log_dir, exist_ok=True)
        err = open(os.path.join(self.log_dir, "devserver.err"), "wb")
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(REPO, "devserver", "run.py"), "--port", "0", "--http-port", "0",
             "--control-port", "0", "--peer-delay", "0", "--log", os.path.join(self.log_dir, "devserver.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
        err.close()
        line = self.process.stdout.readline()
        if not line:
            raise E2EError("the devserver did not start")
        self.ports = json.loads(line)
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        return False

    def control(self, **command):
        with socket.create_connection(("127.0.0.1", self.ports["control"]), timeout=60) as s:
            s.sendall(json.dumps(command).encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data or b"{}")

    def wait_ready(self, uin, timeout=30):
        answer = self.control(cmd="wait", uin=uin, ready=True, timeout=timeout)
        if not answer.get("ok"):
            raise E2EError("account %d did not sign in: %s" % (uin, answer))

    def wait_line(self, uin, command, contains=None, timeout=30):
        request = {"cmd": "wait", "uin": uin, "command": command, "timeout": timeout}
        if contains:
            request["contains"] = contains
        answer = self.control(**request)
        if not answer.get("ok"):
            raise E2EError("no %s%s from %d: %s" % (command, " with " + contains if contains else "", uin, answer))
        line = answer["line"]
        return line["line"] if isinstance(line, dict) else line

    def commands(self, uin):
        lines = self.control(cmd="received", uin=uin).get("lines", [])
        return [entry["line"].split("\t")[0] for entry in lines]


class AppFolder:
    """A private program folder: zorvi.exe, optionally portable.txt, and the
    data folder's config.ini written in Windows line ends."""

    def __init__(self, build_dir, name, portable=True):
        self.build_dir = build_dir
        self.path = os.path.join(build_dir, "e2e", "app", name)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        self.exe = os.path.join(self.path, "zorvi.exe")
        shutil.copy(os.path.join(build_dir, "zorvi.exe"), self.exe)
        if portable:
            open(os.path.join(self.path, "portable.txt"), "w").close()
        self.data = os.path.join(self.path, "Data")

    @property
    def config_path(self):
        return os.path.join(self.data, "config.ini")

    def write_config(self, sections):
        os.makedirs(self.data, exist_ok=True)
        text = ""
        for section, values in sections.items():
            text += "[%s]\r\n" % section
            for key, value in values.items():
                text += "%s=%s\r\n" % (key, value)
        with open(self.config_path, "w", newline="") as f:
            f.write(text)

    def read_config(self, path=None):
        """{section: {key: value}} of an INI file (config.ini by default)."""
        sections = {}
        current = None
        try:
            with open(path or self.config_path, encoding="cp1251") as f:
                for raw in f:
                    line = raw.strip()
                    if line.startswith("[") and line.endswith("]"):
                        current = sections.setdefault(line[1:-1], {})
                    elif "=" in line and current is not None:
                        key, value = line.split("=", 1)
                        current[key] = value
        except FileNotFoundError:
            pass
        return sections


def protect(session, secret):
    """The stored form of secret from zorvi-secret.exe under the session's
    prefix, passed on standard input so it is on no command line."""
    result = subprocess.run(["wine", os.path.join(session.build_dir, "zorvi-secret.exe")], env=session.env(),
                            input=(secret + "\n").encode(), capture_output=True, timeout=120)
    stored = result.stdout.decode().strip()
    if result.returncode != 0 or not stored:
        raise E2EError("zorvi-secret.exe failed: %r" % result.stderr[-300:])
    return stored


def reg_query(session, key, name=None):
    """A registry string value (None for the default value) or None when absent."""
    args = ["wine", "reg", "query", key] + (["/v", name] if name else ["/ve"])
    result = subprocess.run(args, env=session.env(), stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1] == "REG_SZ" and (parts[0] == name or (name is None and parts[0] != key)):
            return parts[2] if len(parts) == 3 else ""
    return None


def visible_windows(session, title):
    """Ids of visible windows with exactly this title, without waiting."""
    pattern = "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=session.env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return result.stdout.decode().split()


def quit_from_menu(session, window):
    """The main menu (a right click in the main window's client area, at a
    point left of every region and child): its last item is Exit. The window
    is raised first: a conversation window may cover it."""
    subprocess.run(["xdotool", "windowraise", window], env=session.env(), stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=30)
    session.click(window, 5, 150, button=3)
    time.sleep(1)  # the menu has to be up before the keys
    session.key("Up")
    session.key("Return")


SIGN_IN_TITLE = {"en": "Zorvi - sign in", "ru": "Zorvi - вход"}


def quit_from_sign_in(session, window):
    """Closing the sign-in window (Alt+F4) while nothing was signed in during
    this run ends the program. A click in its header first gives it the
    keyboard."""
    session.click(window, 150, 20)
    session.key("alt+F4")


def wait_exit(process, timeout=60):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise E2EError("the program did not exit within %d s" % timeout)
