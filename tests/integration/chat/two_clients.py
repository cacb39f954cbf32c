#!/usr/bin/env python3
"""Two zorvi-cli clients chat through the devserver.

Accounts 1000 and 1002 of the shipped fixture sign in, exchange messages in
both directions (Cyrillic, tabs, newlines, backslashes), the sender sees
accepted, delivered and read, a repeated MSG id is acknowledged twice but
filed once, and both history files are checked line by line.

usage: two_clients.py ZORVI_CLI REPOSITORY_ROOT
"""
import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

WAIT = 20.0  # seconds any single expectation may take


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field) and field[i + 1] in "\\ntr":
            out.append({"\\": "\\", "n": "\n", "t": "\t", "r": "\r"}[field[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


class Control:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT + 10)
        self.file = self.sock.makefile("rwb")

    def __call__(self, **request):
        self.file.write((json.dumps(request) + "\n").encode())
        self.file.flush()
        answer = json.loads(self.file.readline())
        return answer


class Client:
    def __init__(self, name, cli, port, login, password, folder):
        self.name = name
        self.events = queue.Queue()
        self.seen = []
        env = dict(os.environ, ZORVI_PASSWORD=password)
        self.proc = subprocess.Popen(
            [cli, "--data", folder, "--host", "127.0.0.1", "--port", str(port), "--mode", "tcp",
             "--login", login],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.events.put(raw.decode("utf-8", "replace").rstrip("\n").split("\t"))
        self.events.put(None)

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def expect(self, word, test=lambda f: True, what=""):
        """The next event `word` whose fields pass `test` (earlier ones are kept)."""
        for fields in self.seen:
            if fields[0] == word and test(fields):
                self.seen.remove(fields)
                return fields
        deadline = time.time() + WAIT
        while time.time() < deadline:
            try:
                fields = self.events.get(timeout=max(0.05, deadline - time.time()))
            except queue.Empty:
                break
            if fields is None:
                fail("%s ended while waiting for %s %s" % (self.name, word, what))
            if fields[0] == word and test(fields):
                return fields
            self.seen.append(fields)
        fail("%s: no %s %s; saw %r" % (self.name, word, what, self.seen[-12:]))

    def quit(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        try:
            self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("%s did not quit" % self.name)


def history_lines(folder, own, other):
    path = os.path.join(folder, "history", str(own), "%d.txt" % other)
    if not os.path.exists(path):
        fail("no history file " + path)
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        fail("history file does not end in a newline: %r" % data[-40:])
    return data.decode("utf-8").split("\n")[:-1]


def main():
    cli, root = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="zorvi-chat-")
    server = subprocess.Popen(
        [sys.executable, os.path.join(root, "devserver", "run.py"), "--port", "0", "--http-port", "-1",
         "--control-port", "0", "--peer-delay", "0"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=root)
    clients = []
    try:
        ports = json.loads(server.stdout.readline())
        control = Control(ports["control"])
        folder_a = os.path.join(work, "a")
        folder_b = os.path.join(work, "b")
        os.makedirs(folder_a)
        os.makedirs(folder_b)
        a = Client("A", cli, ports["tcp"], "1000", "demo", folder_a)
        b = Client("B", cli, ports["tcp"], "1002", "boris1", folder_b)
        clients = [a, b]
        for c in clients:
            c.expect("state", lambda f: f[1] == "Online", "Online")
            c.expect("roster")

        # A to B: Cyrillic, a tab, a newline and a backslash.
        text = "Привет,\tБорис!\nВторая строка с \\ обратной чертой"
        a.send("msg 1002 " + escape(text))
        accepted = a.expect("accepted", what="for the first message")
        first_id = int(accepted[2])
        got = b.expect("msg", lambda f: f[1] == "1000", "from 1000")
        if int(got[2]) != first_id or unescape(got[4]) != text:
            fail("B received %r" % got)
        a.expect("delivered", lambda f: int(f[1]) == first_id, "for %d" % first_id)
        b.send("read 1000")
        a.expect("read", lambda f: f[1] == "1002" and int(f[2]) == first_id, "by 1002")

        # B to A, and a long answer that goes out as two messages.
        reply = "Ответ\\с\tтабом"
        b.send("msg 1000 " + escape(reply))
        reply_id = int(b.expect("accepted")[2])
        got = a.expect("msg", lambda f: f[1] == "1002", "from 1002")
        if int(got[2]) != reply_id or unescape(got[4]) != reply:
            fail("A received %r" % got)
        b.expect("delivered", lambda f: int(f[1]) == reply_id)
        a.send("read 1002")
        b.expect("read", lambda f: f[1] == "1000" and int(f[2]) == reply_id)

        long_text = ("слово " * 400).strip()  # 2399 bytes in Windows-1251
        a.send("msg 1002 " + long_text)
        long_ids = [int(a.expect("accepted")[2]) for _ in range(2)]
        parts = [unescape(b.expect("msg", lambda f: f[1] == "1000")[4]) for _ in range(2)]
        if " ".join(parts) != long_text or len(parts[0].encode("cp1251")) > 2000:
            fail("the long text arrived as %r" % [len(p) for p in parts])

        # Typing both ways reaches the other side.
        a.send("typing 1002 1")
        b.expect("typing", lambda f: f[1:] == ["1000", "1"])

        # The server repeats a message after a reconnect: two ACKs, one line.
        since = control(cmd="ping")["time"]
        repeat = ["MSG", "777001", "1002", "1700000000", "", "повтор"]
        control(cmd="inject", uin=1000, fields=repeat)
        control(cmd="inject", uin=1000, fields=repeat)
        a.expect("msg", lambda f: f[2] == "777001")
        deadline = time.time() + WAIT
        while True:
            acks = control(cmd="received", uin=1000, command="ACK", since=since)["lines"]
            if len([l for l in acks if l["line"].endswith("\t777001")]) >= 2 or time.time() > deadline:
                break
            time.sleep(0.05)
        if len([l for l in acks if l["line"].endswith("\t777001")]) != 2:
            fail("ACKs for the repeated message: %r" % acks)
        a.send("status online")  # one more round trip: every line before it was handled
        for c in clients:
            c.quit()
        clients = []

        # The files, line by line. The server's copy of each message gives
        # its time and flags.
        stored = {m["id"]: m for m in control(cmd="messages", uin=1000)["messages"]}

        def m_line(msg_id, direction, state, body, flags=""):
            t = stored[msg_id]["time"] if msg_id in stored else 1700000000
            return "M\t%d\t%s\t%d\t%s\t%d\t%s" % (msg_id, direction, t, flags, state, escape(body))

        lines_a = history_lines(folder_a, 1000, 1002)
        expected_a = [
            m_line(first_id, "o", 1, text),
            "S\t%d\t2" % first_id,
            "S\t%d\t3" % first_id,
            m_line(reply_id, "i", 0, reply),
            m_line(long_ids[0], "o", 1, parts[0]),
            m_line(long_ids[1], "o", 1, parts[1]),
            m_line(777001, "i", 0, "повтор"),
        ]
        # Delivered and read notices for the long messages arrive in their own time.
        lines_a = [l for l in lines_a if not (l.startswith("S\t%d\t" % long_ids[0]) or l.startswith("S\t%d\t" % long_ids[1]))]
        if lines_a != expected_a:
            fail("history of A:\n%s\nexpected:\n%s" % ("\n".join(lines_a), "\n".join(expected_a)))

        lines_b = history_lines(folder_b, 1002, 1000)
        expected_b = [
            m_line(first_id, "i", 0, text),
            m_line(reply_id, "o", 1, reply),
            "S\t%d\t2" % reply_id,
            "S\t%d\t3" % reply_id,
            m_line(long_ids[0], "i", 0, parts[0]),
            m_line(long_ids[1], "i", 0, parts[1]),
        ]
        if lines_b != expected_b:
            fail("history of B:\n%s\nexpected:\n%s" % ("\n".join(lines_b), "\n".join(expected_b)))
        print("ok: %d and %d history lines checked" % (len(lines_a), len(lines_b)))
    finally:
        for c in clients:
            c.proc.kill()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
