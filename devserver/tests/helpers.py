"""A devserver process per test, a scripted raw-socket client and a control client.

Every wait is bounded; nothing here sleeps for a fixed time.
"""

import http.client
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(os.path.dirname(HERE), "run.py")
WAIT = 5.0

CLIENT_ID = "Zorvi/1.7.1/171/Windows XP/en"


def escape(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field) and field[i + 1] in "\\tnr":
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[field[i + 1]])
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def line_of(*fields):
    return "\t".join(escape(f) for f in fields)


class Server:
    """A devserver child process on ephemeral ports of 127.0.0.1."""

    def __init__(self, *args):
        # stderr goes to a file: a pipe nobody reads could fill up and stall the server.
        self.errors = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(
            [sys.executable, "-S", RUN, "--port", "0", "--http-port", "0", "--control-port", "0",
             "--peer-delay", "0", *args],
            stdout=subprocess.PIPE, stderr=self.errors, text=True)
        first = self.proc.stdout.readline()
        if not first:
            self.proc.wait(WAIT)
            self.errors.seek(0)
            raise RuntimeError("devserver did not start: " + self.errors.read())
        self.ports = json.loads(first)
        self.control = Control(self.ports["control"])

    def client(self):
        return Client(self.ports["tcp"])

    def http(self, method, path, body=None, timeout=WAIT):
        conn = http.client.HTTPConnection("127.0.0.1", self.ports["http"], timeout=timeout)
        try:
            conn.request(method, path, body=body)
            resp = conn.getresponse()
            return resp.status, resp.read()
        finally:
            conn.close()

    def stop(self):
        """Stops the server; raises when it printed a traceback while running."""
        self.control.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.errors.seek(0)
        errors = self.errors.read()
        self.errors.close()
        if "Traceback" in errors:
            raise AssertionError("the devserver failed while running:\n" + errors)


class Control:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT + 30)
        self.file = self.sock.makefile("rb")

    def __call__(self, cmd, **fields):
        fields["cmd"] = cmd
        self.sock.sendall(json.dumps(fields).encode("utf-8") + b"\n")
        line = self.file.readline()
        if not line:
            raise ConnectionError("control socket closed")
        return json.loads(line)

    def must(self, cmd, **fields):
        answer = self(cmd, **fields)
        if not answer.get("ok"):
            raise AssertionError("control %s failed: %s" % (cmd, answer))
        return answer

    def close(self):
        try:
            self.file.close()
            self.sock.close()
        except OSError:
            pass


class Client:
    """Speaks the line protocol over one TCP connection, like the real client would."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.buf = b""
        self.tag = 0
        self.backlog = []     # lines read while looking for another one
        self.hello = None

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, *fields):
        self.sock.sendall((line_of(*fields) + "\n").encode("utf-8"))

    def request(self, command, *fields):
        """Send a tagged line; returns its tag."""
        self.tag += 1
        tag = "t%d" % self.tag
        self.send(command, tag, *fields)
        return tag

    def read_line(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no line within %.1f s" % timeout)
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                raise TimeoutError("no line within %.1f s" % timeout)
            if not data:
                raise EOFError("connection closed")
            self.buf += data
        raw, self.buf = self.buf.split(b"\n", 1)
        return [unescape(f) for f in raw.decode("utf-8").rstrip("\r").split("\t")]

    def expect(self, command, tag=None, timeout=WAIT, where=None):
        """The next line with this command (and tag); other lines are kept for later."""
        if command == "HELLO" and self.hello is not None:
            return self.hello
        for i, f in enumerate(self.backlog):
            if self._match(f, command, tag, where):
                return self.backlog.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            f = self.read_line(max(0.01, deadline - time.monotonic()))
            if self._match(f, command, tag, where):
                if command == "HELLO":
                    self.hello = f
                return f
            self.backlog.append(f)

    @staticmethod
    def _match(f, command, tag, where):
        if f[0] != command:
            return False
        if tag is not None and (len(f) < 2 or f[1] != tag):
            return False
        return where is None or where(f)

    def answer(self, tag, timeout=WAIT):
        """The OK or ERR line for a tag; the data lines before it are returned with it."""
        data = []
        for f in list(self.backlog):
            if len(f) > 1 and f[1] == tag:
                self.backlog.remove(f)
                if f[0] in ("OK", "ERR"):
                    return f, data
                data.append(f)
        deadline = time.monotonic() + timeout
        while True:
            f = self.read_line(max(0.01, deadline - time.monotonic()))
            if len(f) > 1 and f[1] == tag:
                if f[0] in ("OK", "ERR"):
                    return f, data
                data.append(f)
            else:
                self.backlog.append(f)

    def call(self, command, *fields):
        return self.answer(self.request(command, *fields))

    def nothing_more(self, command):
        """True when no such line came before the answer to a fresh PING.

        The server handles one connection's lines in order and writes every line
        caused by an earlier request before it answers a later one, so the PONG
        marks the point by which such a line would have arrived.
        """
        if any(f[0] == command for f in self.backlog):
            return False
        tag = self.request("PING")
        while True:
            f = self.read_line()
            if f[0] == "PONG" and len(f) > 1 and f[1] == tag:
                return True
            if f[0] == command:
                self.backlog.append(f)
                return False
            self.backlog.append(f)

    def sign_in(self, login, password, status="online", lang="en"):
        """The whole handshake; returns (LOGIN answer, roster data lines)."""
        if self.hello is None:
            self.hello = self.expect("HELLO")
        self.send("LANG", "0", lang)
        ok, _ = self.call("LOGIN", login, password, status, CLIENT_ID, "")
        if ok[0] != "OK":
            return ok, []
        done, roster = self.call("ROSTER")
        assert done[0] == "OK", done
        ready, _ = self.call("READY")
        assert ready[0] == "OK", ready
        return ok, roster

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class ServerTest(unittest.TestCase):
    """One server per test class, started with `server_args`; every test begins
    from the fixture again (the control socket's "restore")."""

    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.server = Server(*cls.server_args)
        cls.ctl = cls.server.control

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.ctl.must("restore")
        self.clients = []
        self.addCleanup(self._finish)

    def _finish(self):
        for c in self.clients:
            c.close()

    def client(self):
        c = self.server.client()
        self.clients.append(c)
        return c

    def signed_in(self, login="1000", password="demo", **kw):
        c = self.client()
        ok, roster = c.sign_in(login, password, **kw)
        self.assertEqual(ok[0], "OK", ok)
        c.roster = roster
        return c


class GatewayClient:
    """Speaks the line protocol through the HTTP gateway, as the client's threads do."""

    def __init__(self, server, path="/api/"):
        self.server = server
        self.path = path
        self.sid = None
        self.ack = 0
        self.lines = []
        self.tag = 0

    def _parse(self, body):
        out = []
        for raw in body.decode("utf-8").split("\n"):
            raw = raw.rstrip("\r")
            if not raw:
                continue
            head, sep, rest = raw.partition("\t")
            if head.isdigit() and sep:
                n = int(head)
                if n <= self.ack:
                    continue
                self.ack = n
                raw = rest
            elif head == "SID":
                continue
            out.append([unescape(f) for f in raw.split("\t")])
        self.lines.extend(out)
        return out

    def open(self):
        status, body = self.server.http("POST", self.path + "open", b"")
        if status != 200:
            return status
        first = body.split(b"\n", 1)[0].decode()
        assert first.startswith("SID\t"), body
        self.sid = first[4:].strip()
        self._parse(body)
        return status

    def send(self, *fields):
        data = (line_of(*fields) + "\n").encode("utf-8")
        status, _ = self.server.http("POST", "%ssend?sid=%s" % (self.path, self.sid), data)
        return status

    def request(self, command, *fields):
        self.tag += 1
        tag = "t%d" % self.tag
        assert self.send(command, tag, *fields) == 200
        return tag

    def poll(self, ack=None, timeout=WAIT + 5):
        ack = self.ack if ack is None else ack
        status, body = self.server.http("GET", "%spoll?sid=%s&ack=%d" % (self.path, self.sid, ack),
                                        timeout=timeout)
        if status != 200:
            return status, []
        return status, self._parse(body)

    def expect(self, command, tag=None, polls=20):
        """Polls (each long poll is bounded by the server) until such a line arrived."""
        for _ in range(polls):
            for i, f in enumerate(self.lines):
                if f[0] == command and (tag is None or (len(f) > 1 and f[1] == tag)):
                    return self.lines.pop(i)
            status, _ = self.poll()
            if status != 200:
                raise EOFError("poll answered %d" % status)
        raise TimeoutError("no %s line" % command)

    def close(self):
        return self.server.http("POST", "%sclose?sid=%s" % (self.path, self.sid), b"")[0]
