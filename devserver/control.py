"""The control socket: one JSON object per line in, one JSON line out.

Tests use it to switch faults on and off, to push lines to sessions and to
read what each session sent.
"""

import asyncio
import json
import time

from .wire import OFFLINE, join_line, status_code

MAX_WAIT = 30.0


class ControlError(Exception):
    pass


def _count(req, default=-1):
    value = req.get("count", default)
    if value is True:
        return -1
    try:
        value = int(value)
    except (TypeError, ValueError):
        raise ControlError("count must be a number")
    return -1 if value < 0 else value


class Control:
    def __init__(self, hub, stop=None, restore=None):
        self.hub = hub
        self.stop = stop
        self.restore = restore
        self.startup = []     # control commands given on the command line

    async def serve(self, reader, writer):
        try:
            while True:
                raw = await reader.readline()
                if not raw:
                    break
                if not raw.strip():
                    continue
                answer = await self.execute(raw)
                writer.write(json.dumps(answer, ensure_ascii=False).encode("utf-8") + b"\n")
                await writer.drain()
        except (ConnectionError, OSError, asyncio.LimitOverrunError, ValueError):
            pass
        finally:
            writer.close()

    async def execute(self, raw):
        try:
            req = json.loads(raw)
            if not isinstance(req, dict):
                raise ControlError("a JSON object is expected")
            name = str(req.get("cmd", ""))
            method = getattr(self, "do_" + name, None)
            if method is None:
                raise ControlError("unknown cmd %r" % name)
            result = method(req)
            if asyncio.iscoroutine(result):
                result = await result
            answer = {"ok": True}
            answer.update(result or {})
            return answer
        except ControlError as e:
            return {"ok": False, "error": str(e)}
        except (ValueError, TypeError, KeyError) as e:
            return {"ok": False, "error": "bad request: %s" % e}

    # ------------------------------------------------------------- helpers

    def _sessions(self, req, include_closed=False):
        pool = self.hub.all_sessions()
        if include_closed:
            pool = self.hub.finished + pool
        if "session" in req:
            return [s for s in pool if s.id == int(req["session"])]
        if "uin" in req:
            return [s for s in pool if s.uin == int(req["uin"])]
        return pool

    def _account(self, req, key="uin"):
        acc = self.hub.store.accounts.get(int(req.get(key, 0)))
        if acc is None:
            raise ControlError("no account %r" % req.get(key))
        return acc

    def _lines(self, req, which):
        since = float(req.get("since", 0))
        command = req.get("command")
        out = []
        for s in self._sessions(req, include_closed=True):
            for t, line in getattr(s, which):
                if t < since:
                    continue
                if command and line.split("\t", 1)[0] != command:
                    continue
                out.append({"time": t, "session": s.id, "uin": s.uin, "transport": s.kind,
                            "line": line})
        out.sort(key=lambda x: x["time"])
        return out

    # ------------------------------------------------------------ commands

    def do_ping(self, req):
        return {"time": time.time()}

    def do_sessions(self, req):
        return {"sessions": [s.describe() for s in self._sessions(req, bool(req.get("all")))]}

    def do_received(self, req):
        return {"lines": self._lines(req, "received")}

    def do_sent(self, req):
        return {"lines": self._lines(req, "sent")}

    async def do_wait(self, req):
        """Wait until a matching line was received (or, with "ready", a session is up)."""
        timeout = min(float(req.get("timeout", 5.0)), MAX_WAIT)
        contains = req.get("contains")
        which = "sent" if req.get("direction") == "out" else "received"
        deadline = time.monotonic() + timeout
        while True:
            if req.get("ready"):
                ready = [s for s in self._sessions(req) if s.ready]
                if ready:
                    return {"sessions": [s.describe() for s in ready]}
            else:
                lines = self._lines(req, which)
                if contains:
                    lines = [l for l in lines if contains in l["line"]]
                if lines:
                    return {"line": lines[0], "lines": lines}
            left = deadline - time.monotonic()
            if left <= 0:
                raise ControlError("timeout")
            await self.hub.wait_change(min(left, 0.05))

    def do_inject(self, req):
        if "fields" in req:
            line = join_line(*req["fields"])
        else:
            line = str(req["line"])
        targets = [s for s in self._sessions(req) if not s.closed]
        if "session" not in req:
            targets = [s for s in targets if s.signed_in or "uin" not in req]
        for s in targets:
            s.send(line)
        return {"sessions": [s.id for s in targets]}

    def do_bye(self, req):
        reason = str(req.get("reason", "kicked"))
        targets = [s for s in self._sessions(req) if not s.closed]
        for s in targets:
            s.send(join_line("BYE", reason))
            s.close("bye " + reason)
        return {"sessions": [s.id for s in targets]}

    def do_drop(self, req):
        targets = [s for s in self._sessions(req) if not s.closed]
        for s in targets:
            s.close("dropped by control")
        return {"sessions": [s.id for s in targets]}

    def do_fault(self, req):
        f = self.hub.faults
        if "refuse" in req:
            value = req["refuse"]
            f.refuse = -1 if value is True else (0 if value is False else int(value))
        return {"faults": f.describe()}

    def do_close_after(self, req):
        n = int(req.get("n", 0))
        if n <= 0:
            self.hub.faults.close_after = None
        else:
            self.hub.faults.close_after = {"n": n, "answer": bool(req.get("answer", True)),
                                           "count": _count(req)}
        return {"faults": self.hub.faults.describe()}

    def do_delay(self, req):
        ms = int(req.get("ms", 0))
        command = req.get("command") or None
        f = self.hub.faults
        if ms <= 0:
            f.delays = [d for d in f.delays if command and d["command"] != command]
        else:
            f.delays.append({"ms": ms, "command": command, "count": _count(req)})
        return {"faults": f.describe()}

    def do_err(self, req):
        command = str(req["command"]).upper()
        code = int(req.get("code", 0))
        f = self.hub.faults
        if code <= 0:
            f.errors = [e for e in f.errors if e["command"] != command]
        else:
            f.errors.append({"command": command, "code": code, "text": str(req.get("text", "")),
                             "uin": int(req.get("uin", 0)), "count": _count(req)})
        return {"faults": f.describe()}

    def do_gateway(self, req):
        status = int(req.get("status", 0))
        method = req.get("method") or None
        f = self.hub.faults
        if status <= 0:
            f.gateway = [g for g in f.gateway if method and g["method"] != method]
        else:
            f.gateway.append({"status": status, "method": method, "count": _count(req, 1)})
        return {"faults": f.describe()}

    def do_reset(self, req):
        self.hub.faults.reset()
        return {"faults": self.hub.faults.describe()}

    def do_faults(self, req):
        return {"faults": self.hub.faults.describe()}

    def do_clear(self, req):
        for s in self._sessions(req, include_closed=True):
            s.received.clear()
            s.sent.clear()
        return {}

    def do_presence(self, req):
        acc = self._account(req)
        word = req.get("status")
        if word is None:
            self.hub.set_virtual_status(acc, None, "")
        else:
            self.hub.set_virtual_status(acc, status_code(str(word)) if word != "offline"
                                        else OFFLINE, str(req.get("text", "")))
        return {}

    def do_message(self, req):
        sender = self._account(req, "from")
        target = self._account(req, "to")
        msg = self.hub.deliver_message(sender.uin, target, str(req["text"]),
                                       str(req.get("flags", "")))
        return {"id": msg.id, "time": msg.time}

    def do_account(self, req):
        acc = self._account(req)
        code, text = self.hub.account_status(acc)
        return {"account": {
            "uin": acc.uin, "nick": acc.nick, "email": acc.email, "status": code,
            "status_text": text, "flags": acc.flags, "settings": acc.settings,
            "profile": acc.profile, "avatar": acc.avatar_hash,
            "groups": acc.sorted_groups(),
            "contacts": [{"uin": e.uin, "group": e.group, "alias": e.alias, "auth": e.auth,
                          "lists": e.lists} for e in acc.entries.values()],
            "hidden": [{"uin": u, "name": n} for u, n in acc.hidden_people],
            "sessions": [s.id for s in self.hub.sessions_of(acc.uin)]}}

    def do_account_set(self, req):
        acc = self._account(req)
        for key in ("password", "nick", "locked", "banned", "flags", "auto_reply"):
            if key in req:
                setattr(acc, key, req[key])
        if "moderator" in req:
            acc.moderator = bool(req["moderator"])
        acc.settings.update({k: str(v) for k, v in req.get("settings", {}).items()})
        acc.profile.update({k: str(v) for k, v in req.get("profile", {}).items()})
        return {}

    def do_messages(self, req):
        uin = int(req.get("uin", 0))
        return {"messages": [
            {"id": m.id, "from": m.sender, "to": m.recipient, "time": m.time, "text": m.text,
             "flags": m.flags, "delivered": m.delivered, "read": m.read}
            for m in self.hub.store.messages + self.hub.store.chat
            if not uin or uin in (m.sender, m.recipient)]}

    def do_options(self, req):
        o = self.hub.options
        for key in ("min_build", "login_min_build", "time_offset"):
            if key in req:
                setattr(o, key, int(req[key]))
        if "motd" in req:
            o.motd = str(req["motd"])
        if "peer_delay" in req:
            o.peer_delay = float(req["peer_delay"])
        return {"options": vars(o)}

    async def do_restore(self, req):
        if self.restore:
            self.restore()
        for cmd in self.startup:
            await self.execute(json.dumps(cmd))
        return {}

    def do_shutdown(self, req):
        if self.stop:
            asyncio.get_event_loop().call_later(0.05, self.stop)
        return {}
