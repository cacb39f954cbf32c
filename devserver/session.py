"""One client session, on either transport, and the record of its lines."""

import asyncio
import itertools
import time

_ids = itertools.count(1)


class Session:
    kind = "?"

    def __init__(self, hub, peer=""):
        self.hub = hub
        self.id = next(_ids)
        self.peer = peer
        self.opened_at = time.time()
        self.account = None
        self.signed_in = False
        self.ready = False
        self.lang = "en"
        self.client = ""
        self.login_status = 0
        self.subscribed = False
        self.received = []        # (time, line) as they came in, before any fault acts
        self.sent = []            # (time, line) as the server sent them
        self.lines_in = 0
        self.closed = False
        self.close_after = None   # (n, answer) taken from the fault table when opened
        self.seen_status = {}     # uin -> (word, text) last sent in STATUS, to send changes only
        self.lock = asyncio.Lock()

    @property
    def uin(self):
        return self.account.uin if self.account else 0

    def send(self, line):
        if self.closed:
            return
        self.sent.append((time.time(), line))
        self.hub.log_line(self, ">", line)
        self._write(line)

    def _write(self, line):
        raise NotImplementedError

    def close(self, reason=""):
        """End the session; the transport is told to go away."""
        if self.closed:
            return
        self.closed = True
        self._shutdown()
        self.hub.session_closed(self, reason)

    def _shutdown(self):
        pass

    def describe(self):
        return {"session": self.id, "uin": self.uin, "transport": self.kind,
                "signed_in": self.signed_in, "ready": self.ready, "closed": self.closed,
                "lang": self.lang, "client": self.client, "opened": self.opened_at,
                "lines_in": len(self.received), "lines_out": len(self.sent)}
