"""The two ways in: plain TCP lines, and HTTP (the gateway and the download files)."""

import asyncio
import mimetypes
import os
import secrets
import time
import urllib.parse

from .session import Session

MAX_PARTIAL_LINE = 65536          # an unfinished line longer than this is thrown away
MAX_WRITE_BUFFER = 4 * 1024 * 1024  # a client that stops reading is cut off here
MAX_HTTP_BODY = 4 * 1024 * 1024

REASONS = {200: "OK", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
           413: "Payload Too Large", 429: "Too Many Requests", 431: "Header Too Large",
           500: "Internal Server Error", 503: "Service Unavailable"}


def decode(raw):
    return raw.decode("utf-8", "replace")


async def feed_lines(hub, session, chunks):
    """Hand every complete line of `chunks` (bytes) to the hub, in order."""
    for raw in chunks:
        async with session.lock:
            await hub.handle_line(session, decode(raw))
        if session.closed:
            return


# --------------------------------------------------------------------- TCP

class TcpSession(Session):
    kind = "tcp"

    def __init__(self, hub, writer):
        peer = writer.get_extra_info("peername")
        super().__init__(hub, "%s:%s" % peer[:2] if peer else "")
        self.writer = writer

    def _write(self, line):
        w = self.writer
        if w.is_closing():
            return
        w.write(line.encode("utf-8", "surrogateescape") + b"\n")
        if w.transport.get_write_buffer_size() > MAX_WRITE_BUFFER:
            w.transport.abort()
            self.close("not reading")

    def _shutdown(self):
        # Lines already written (a BYE, the last answer) still go out first.
        if not self.writer.is_closing():
            self.writer.close()


async def serve_tcp(hub, reader, writer):
    if hub.faults.take_refuse():
        hub.log_event("tcp connection refused by fault")
        writer.transport.abort()
        return
    session = TcpSession(hub, writer)
    hub.session_opened(session)
    pending = b""
    try:
        while not session.closed:
            data = await reader.read(65536)
            if not data:
                break
            pending += data
            if b"\n" not in data:
                if len(pending) > MAX_PARTIAL_LINE:
                    hub.log_event("#%d dropped %d bytes without a line end" % (
                        session.id, len(pending)))
                    pending = b""
                continue
            *lines, pending = pending.split(b"\n")
            await feed_lines(hub, session, lines)
            if len(pending) > MAX_PARTIAL_LINE:
                pending = b""
    except (ConnectionError, OSError):
        pass
    finally:
        session.close("connection ended")


# ------------------------------------------------------------------ gateway

def _size(line):
    return len(line.encode("utf-8", "surrogateescape")) + 12


class GatewaySession(Session):
    kind = "http"

    def __init__(self, hub, peer):
        super().__init__(hub, peer)
        self.sid = secrets.token_hex(12)
        self.seq = 0
        self.outbox = []          # (sequence number, line) not yet acknowledged
        self.outbox_bytes = 0
        self.changed = asyncio.Event()
        self.poll_generation = 0
        self.polling = 0
        self.last_activity = time.monotonic()

    def _write(self, line):
        self.seq += 1
        self.outbox.append((self.seq, line))
        self.outbox_bytes += _size(line)
        self.changed.set()
        if self.outbox_bytes > MAX_WRITE_BUFFER:
            # The client stopped polling or acknowledging: as with TCP, cut it off.
            self.outbox.clear()
            self.outbox_bytes = 0
            self.close("not polling")

    def _shutdown(self):
        self.changed.set()

    def acknowledge(self, ack):
        if self.outbox and self.outbox[0][0] <= ack:
            self.outbox = [(n, l) for n, l in self.outbox if n > ack]
            self.outbox_bytes = sum(_size(l) for _, l in self.outbox)

    def body(self):
        return "".join("%d\t%s\n" % item for item in self.outbox)


class Gateway:
    def __init__(self, hub, poll_timeout=25.0, idle_timeout=90.0):
        self.hub = hub
        self.poll_timeout = poll_timeout
        self.idle_timeout = idle_timeout
        self.by_sid = {}

    def find(self, query):
        sid = query.get("sid", [""])[0]
        return self.by_sid.get(sid)

    async def handle(self, method, query, body, peer):
        """Returns (status, body text)."""
        forced = self.hub.faults.take_gateway(method)
        if forced:
            self.hub.log_event("gateway %s answered %d by fault" % (method, forced))
            return forced, ""
        if method == "open":
            if self.hub.faults.take_refuse():
                return 503, ""
            s = GatewaySession(self.hub, peer)
            self.by_sid[s.sid] = s
            self.hub.session_opened(s)
            return 200, "SID\t%s\n" % s.sid + s.body()
        s = self.find(query)
        if s is None:
            return 404, ""
        s.last_activity = time.monotonic()
        if method == "send":
            if s.closed:
                return 404, ""
            lines = body.split(b"\n")
            if lines and lines[-1] == b"":
                lines.pop()
            await feed_lines(self.hub, s, lines)
            s.last_activity = time.monotonic()
            return 200, ""
        if method == "poll":
            answer = await self.poll(s, query)
            return (404, "") if answer is None else (200, answer)
        if method == "close":
            s.close("gateway close")
            self.by_sid.pop(s.sid, None)
            return 200, ""
        return 404, ""

    async def poll(self, s, query):
        try:
            ack = int(query.get("ack", ["0"])[0])
        except ValueError:
            ack = 0
        s.acknowledge(ack)
        if s.closed and not s.outbox:
            self.by_sid.pop(s.sid, None)
            return None
        s.poll_generation += 1
        mine = s.poll_generation
        if not s.outbox and not s.closed:
            # A newer poll takes over from an older one, which answers empty.
            s.changed.set()
            await asyncio.sleep(0)
            s.changed.clear()
            s.polling += 1
            try:
                await asyncio.wait_for(s.changed.wait(), self.poll_timeout)
            except asyncio.TimeoutError:
                pass
            finally:
                s.polling -= 1
                s.last_activity = time.monotonic()
            if s.poll_generation != mine:
                return ""
        return s.body()

    async def reap(self):
        """Gateway sessions whose client stopped polling count as lost."""
        while True:
            await asyncio.sleep(min(5.0, self.idle_timeout / 2))
            now = time.monotonic()
            for sid, s in list(self.by_sid.items()):
                if s.polling:
                    continue
                if now - s.last_activity > self.idle_timeout:
                    s.close("gateway idle")
                    self.by_sid.pop(sid, None)


# --------------------------------------------------------------------- HTTP

class HttpFront:
    def __init__(self, hub, gateway, files_dir, gateway_path="/api/"):
        self.hub = hub
        self.gateway = gateway
        self.files_dir = os.path.realpath(files_dir) if files_dir else None
        self.gateway_path = "/" + gateway_path.strip("/") + "/"

    async def serve(self, reader, writer):
        peer = writer.get_extra_info("peername")
        peer = "%s:%s" % peer[:2] if peer else ""
        try:
            status, ctype, body = await self._request(reader, peer)
        except (asyncio.IncompleteReadError, ConnectionError, asyncio.TimeoutError):
            writer.close()
            return
        except asyncio.LimitOverrunError:
            status, ctype, body = 431, "text/plain", b""
        head = ("HTTP/1.0 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
                "Connection: close\r\n\r\n" % (status, REASONS.get(status, "Error"), ctype,
                                               len(body)))
        try:
            writer.write(head.encode("ascii") + body)
            await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def _request(self, reader, peer):
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 30)
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) < 2:
            return 400, "text/plain", b""
        method, target = parts[0].upper(), parts[1]
        length = 0
        for h in lines[1:]:
            name, _, value = h.partition(":")
            if name.strip().lower() == "content-length":
                try:
                    length = int(value.strip())
                except ValueError:
                    return 400, "text/plain", b""
        if length > MAX_HTTP_BODY or length < 0:
            return 413, "text/plain", b""
        body = await asyncio.wait_for(reader.readexactly(length), 30) if length else b""
        if target.startswith("http://") or target.startswith("https://"):
            # A request through an HTTP proxy carries the whole URL.
            target = "/" + target.split("://", 1)[1].partition("/")[2]
        path, _, qs = target.partition("?")
        path = urllib.parse.unquote(path)
        query = urllib.parse.parse_qs(qs, keep_blank_values=True)
        if path.startswith(self.gateway_path):
            name = path[len(self.gateway_path):].strip("/")
            self.hub.log_event("gateway %s %s %s" % (method, target, peer))
            status, text = await self.gateway.handle(name, query, body, peer)
            return status, "text/plain; charset=utf-8", text.encode("utf-8", "surrogateescape")
        if method not in ("GET", "HEAD"):
            return 405, "text/plain", b""
        return self._file(path)

    def _file(self, path):
        if not self.files_dir:
            return 404, "text/plain", b""
        rel = path.lstrip("/")
        if rel.startswith("download/"):
            rel = rel[len("download/"):]
        full = os.path.realpath(os.path.join(self.files_dir, rel))
        if not (full == self.files_dir or full.startswith(self.files_dir + os.sep)) or \
                not os.path.isfile(full):
            return 404, "text/plain", b""
        with open(full, "rb") as f:
            data = f.read()
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if ctype.startswith("text/"):
            ctype += "; charset=utf-8"
        self.hub.log_event("http file %s (%d bytes)" % (path, len(data)))
        return 200, ctype, data
