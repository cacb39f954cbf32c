"""Processes for the zorvi-cli integration tests: the devserver, zorvi-cli
itself and the real proxy programs, each started on free loopback ports and
stopped by the test. Every wait is bounded; nothing sleeps for a time-out:
zorvi-cli runs with a driven clock, moved by its "advance" command.
"""

import json
import os
import queue
import shutil
import socket
import subprocess
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CLI = os.environ.get("ZORVI_CLI") or os.path.join(ROOT, "build", "native", "zorvi-cli")
WAIT = 10.0  # seconds: the bound on every expectation

# The shipped fixture's demo account.
DEMO_UIN = "1000"
DEMO_PASSWORD = "demo"

PROXY_USER = "zorvi"
PROXY_PASSWORD = "pr0xy-Pass"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_program(name):
    path = os.environ.get("PATH", "") + ":/usr/sbin:/usr/bin:/sbin:/bin"
    return shutil.which(name, path=path)


def read_first_line(stream, timeout):
    """The first line a child prints, or None after the bound."""
    box = queue.Queue()
    threading.Thread(target=lambda: box.put(stream.readline()), daemon=True).start()
    try:
        return box.get(timeout=timeout)
    except queue.Empty:
        return None


class Devserver:
    def __init__(self, *args):
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["python3", os.path.join(ROOT, "devserver", "run.py"), "--port", "0", "--http-port", "0",
             "--control-port", "0", "--peer-delay", "0", *args],
            stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL, text=True)
        line = read_first_line(self.process.stdout, WAIT)
        if not line:
            self.stop()
            raise RuntimeError("the devserver did not start")
        ports = json.loads(line)
        self.tcp = ports["tcp"]
        self.http = ports["http"]
        self.control_port = ports["control"]

    def control(self, **command):
        with socket.create_connection(("127.0.0.1", self.control_port), timeout=WAIT + 35) as s:
            s.sendall((json.dumps(command) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data)

    def wait_line(self, command, uin=DEMO_UIN, **fields):
        """The first line of that command the account sent, or None."""
        if uin is not None:
            fields["uin"] = int(uin)
        answer = self.control(cmd="wait", command=command, timeout=WAIT, **fields)
        if not answer.get("ok"):
            return None
        line = answer.get("line")
        return line.get("line") if isinstance(line, dict) else line

    def received(self, command, uin=DEMO_UIN):
        answer = self.control(cmd="received", uin=int(uin), command=command)
        return [entry["line"] for entry in answer.get("lines", [])]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()


def write_config(folder, sections):
    """config.ini from {section: {key: value}}, in the client's own format."""
    with open(os.path.join(folder, "config.ini"), "w", encoding="cp1251") as f:
        for section, keys in sections.items():
            f.write("[%s]\n" % section)
            for key, value in keys.items():
                f.write("%s=%s\n" % (key, value))
            f.write("\n")


def read_config(folder):
    values = {}
    section = ""
    with open(os.path.join(folder, "config.ini"), encoding="cp1251") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]")
            elif "=" in line:
                key, value = line.split("=", 1)
                values[(section, key)] = value
    return values


def store_secrets(folder, password=None, proxy_password=None):
    env = clean_env()
    if password is not None:
        env["ZORVI_PASSWORD"] = password
    if proxy_password is not None:
        env["ZORVI_PROXY_PASSWORD"] = proxy_password
    done = subprocess.run([CLI, "--data", folder, "--store-secrets"], env=env, capture_output=True,
                          text=True, timeout=WAIT)
    if done.returncode != 0:
        raise RuntimeError("--store-secrets failed: " + done.stderr)


def clean_env():
    env = dict(os.environ)
    env.pop("ZORVI_PASSWORD", None)
    env.pop("ZORVI_PROXY_PASSWORD", None)
    env["ZORVI_CLI_DRIVEN_CLOCK"] = "1"
    # Records live until the process ends; the leak report would list them.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


class Cli:
    """zorvi-cli with its events collected from stdout."""

    def __init__(self, folder, *flags, password=DEMO_PASSWORD):
        env = clean_env()
        if password is not None:
            env["ZORVI_PASSWORD"] = password
        self.events = queue.Queue()
        self.history = []
        self.process = subprocess.Popen([CLI, "--data", folder, *flags], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.stderr = b""
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_stdout(self):
        for raw in self.process.stdout:
            self.events.put(raw.decode("utf-8", "replace").rstrip("\n").split("\t"))
        self.events.put(None)

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def expect(self, *prefix, timeout=WAIT):
        """Waits for the next event that starts with these fields; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                event = self.events.get(timeout=max(left, 0.01))
            except queue.Empty:
                event = False
            if event is None or event is False or left <= 0:
                raise AssertionError("no event %r; events so far: %r; stderr: %s"
                                     % (prefix, self.history, self.stderr.decode("utf-8", "replace")))
            self.history.append(event)
            if tuple(event[:len(prefix)]) == prefix:
                return event

    def expect_states(self, *states):
        for state in states:
            self.expect("state", state)

    def send(self, line):
        self.process.stdin.write((line + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def advance(self, ms):
        self.send("advance %d" % ms)

    def finish(self, close_input=True):
        """Ends input (or waits for the client to end) and returns its exit code."""
        if close_input and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("zorvi-cli did not end; events: %r" % self.history)
        self._stderr_reader.join(WAIT)
        return code

    def kill(self):
        """Stops a client still running: asked first (it signs out and
        removes its copy of config.ini), then forced after the bound."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (OSError, ValueError):
                pass

    def crashed(self):
        text = self.stderr.decode("utf-8", "replace")
        return "AddressSanitizer" in text or "runtime error" in text or self.process.returncode < 0


class Proxy:
    """A proxy program in the foreground on a free port, stopped by PID."""

    def __init__(self, kind, program):
        self.folder = tempfile.mkdtemp(prefix="zorvi-proxy-")
        self.port = free_port()
        self.program = program
        if kind == "socks5-auth":
            argv = [program, "-i", "127.0.0.1", "-p", str(self.port), "-u", PROXY_USER, "-P", PROXY_PASSWORD]
        elif kind == "socks4":
            config = self._write("danted.conf",
                                 "logoutput: stderr\n"
                                 "internal: 127.0.0.1 port = %d\n"
                                 "external: 127.0.0.1\n"
                                 "socksmethod: none\n"
                                 "clientmethod: none\n"
                                 "user.privileged: root\n"
                                 "user.unprivileged: nobody\n"
                                 "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                                 "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n" % self.port)
            argv = [program, "-f", config]
        elif kind == "http-auth":
            config = self._write("tinyproxy.conf",
                                 "User nobody\nGroup nogroup\nPort %d\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                                 "Timeout 60\nBasicAuth %s %s\n" % (self.port, PROXY_USER, PROXY_PASSWORD))
            argv = [program, "-d", "-c", config]
        else:
            raise ValueError(kind)
        self.log = open(os.path.join(self.folder, "proxy.log"), "wb")
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + WAIT
        while True:
            if self.process.poll() is not None:
                self.stop()
                raise RuntimeError("%s ended at start" % program)
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("%s does not accept connections" % program)
                time.sleep(0.02)

    def _write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
