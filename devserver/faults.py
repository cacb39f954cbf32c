"""Faults a test can switch on: from the command line or through the control socket."""


class Faults:
    def __init__(self):
        self.reset()

    def reset(self):
        self.refuse = 0            # connections left to refuse; -1 = all
        self.close_after = None    # dict n, answer, count (-1 = every connection)
        self.delays = []           # dicts ms, command (None = every line), count
        self.errors = []           # dicts command, code, text, uin, count
        self.gateway = []          # dicts status, method (None = any), count

    # Each table entry has a count: -1 lasts until cleared, otherwise it is
    # used up one use at a time.
    @staticmethod
    def _use(table, entry):
        if entry["count"] > 0:
            entry["count"] -= 1
            if entry["count"] == 0:
                table.remove(entry)

    def take_refuse(self):
        if self.refuse == 0:
            return False
        if self.refuse > 0:
            self.refuse -= 1
        return True

    def take_close_after(self):
        ca = self.close_after
        if not ca:
            return None
        if ca["count"] > 0:
            ca["count"] -= 1
            if ca["count"] == 0:
                self.close_after = None
        return (ca["n"], ca["answer"])

    def take_delay(self, command):
        for d in list(self.delays):
            if d["command"] is None or d["command"] == command:
                self._use(self.delays, d)
                return d["ms"] / 1000.0
        return 0.0

    def take_error(self, command, uin):
        for e in list(self.errors):
            if e["command"] == command and (e["uin"] in (None, 0) or e["uin"] == uin):
                self._use(self.errors, e)
                return e["code"], e["text"]
        return None

    def take_gateway(self, method):
        for g in list(self.gateway):
            if g["method"] in (None, "any", method):
                self._use(self.gateway, g)
                return g["status"]
        return None

    def describe(self):
        return {"refuse": self.refuse, "close_after": self.close_after,
                "delays": self.delays, "errors": self.errors, "gateway": self.gateway}
