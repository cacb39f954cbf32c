"""Accounts, rosters and stored messages, loaded from a JSON fixture.

Everything lives in memory; a restart of the server starts from the fixture again.
"""

import json
import os
import time

SERVICE_UIN = 1
GENERAL_CHAT_UIN = 2

DEFAULT_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accounts.json")

# Server-side settings answered to SETTINGS and changed by PROFILE.
SETTING_KEYS = ("auth", "webaware", "random", "msgfrom", "buzz", "mailoffline", "news",
                "showaccount", "seen")
SETTING_DEFAULTS = {"auth": "0", "webaware": "1", "random": "1", "msgfrom": "all",
                    "buzz": "1", "mailoffline": "0", "news": "1", "showaccount": "1",
                    "seen": "1"}
PROFILE_KEYS = ("nick", "first", "last", "birth", "city", "country", "homepage", "about",
                "gender")


class Entry:
    """One line of an account's roster: a contact in a group, or a list-only entry."""

    def __init__(self, uin, group=0, alias="", auth="ok", lists=""):
        self.uin = uin
        self.group = group
        self.alias = alias
        self.auth = auth
        self.lists = lists

    @property
    def hidden(self):
        return self.group < 0


class Account:
    def __init__(self, data):
        self.uin = int(data["uin"])
        self.email = data.get("email", "")
        self.password = data.get("password")
        self.nick = data.get("nick", "")
        self.status_text = data.get("status_text", "")
        self.flags = data.get("flags", "")
        self.locked = data.get("locked")      # text of a 423 refusal
        self.banned = data.get("banned")      # text of a 451 refusal
        self.moderator = bool(data.get("moderator", False))
        self.peer = bool(data.get("peer", False))
        self.bot = bool(data.get("bot", self.peer))
        # The status an account without sessions shows: the demo peer and the
        # service accounts are always there; others are offline until they sign in.
        self.fixed_status = data.get("status")
        self.live_status = None    # status code while signed in
        self.auto_reply = data.get("auto_reply", "")
        self.created = int(data.get("created", 1262304000))
        self.seen = int(data.get("seen", 0))
        self.profile = {k: str(v) for k, v in data.get("profile", {}).items()}
        self.profile.setdefault("nick", self.nick)
        self.settings = dict(SETTING_DEFAULTS)
        self.settings.update({k: str(v) for k, v in data.get("settings", {}).items()})
        self.avatar_hash = ""
        self.avatar_type = ""
        self.avatar_data = ""      # base64 text as sent by AVATARSET
        if data.get("avatar"):
            av = data["avatar"]
            self.avatar_hash = av.get("hash", "")
            self.avatar_type = av.get("type", "image/gif")
            self.avatar_data = av.get("data", "")
        self.groups = []           # dicts id, name, order
        for g in data.get("groups", [{"id": 0, "name": "General", "order": 0}]):
            self.groups.append({"id": int(g["id"]), "name": g.get("name", ""),
                                "order": int(g.get("order", 0))})
        if not any(g["id"] == 0 for g in self.groups):
            self.groups.insert(0, {"id": 0, "name": "General", "order": 0})
        self.entries = {}          # uin -> Entry, in insertion order
        for c in data.get("contacts", []):
            e = Entry(int(c["uin"]), int(c.get("group", 0)), c.get("alias", ""),
                      c.get("auth", "ok"), c.get("lists", ""))
            self.entries[e.uin] = e
        self.hidden_people = [(int(h["uin"]), h.get("name", "")) for h in data.get("hidden", [])]
        self.pending_auth = []     # AUTHREQ lines waiting for the next sign-in
        self.login_failures = []   # times of wrong passwords
        self.last_buzz_at = -1e9

    def group(self, gid):
        for g in self.groups:
            if g["id"] == gid:
                return g
        return None

    def sorted_groups(self):
        return sorted(self.groups, key=lambda g: g["order"])

    def watches(self, uin):
        return uin in self.entries


class Message:
    def __init__(self, mid, sender, recipient, when, text, flags=""):
        self.id = mid
        self.sender = sender
        self.recipient = recipient
        self.time = when
        self.text = text
        self.flags = flags
        self.delivered = False
        self.read = False
        self.offline = False
        self.hidden_for = set()

    def history_flags(self):
        f = self.flags
        if self.read:
            f += "dr"
        elif self.delivered:
            f += "d"
        return f


class Store:
    def __init__(self, data):
        self.accounts = {}
        for a in data.get("accounts", []):
            acc = Account(a)
            self.accounts[acc.uin] = acc
        for uin, nick in ((SERVICE_UIN, "Pellin"), (GENERAL_CHAT_UIN, "General chat")):
            if uin not in self.accounts:
                self.accounts[uin] = Account({"uin": uin, "nick": nick, "status": "online",
                                              "bot": True})
        self.next_id = int(data.get("next_message_id", 1))
        self.messages = []       # private messages in id order
        self.chat = []           # general chat messages in id order
        self.chat_bans = {}      # uin -> end time (0 for good)
        base = int(time.time()) - 3600
        for i, m in enumerate(data.get("messages", [])):
            msg = self.add_message(int(m["from"]), int(m["to"]), m.get("text", ""),
                                   int(m.get("time", base + i * 60)), m.get("flags", ""))
            msg.delivered = bool(m.get("delivered", True))
            msg.read = bool(m.get("read", msg.delivered))

    @classmethod
    def load(cls, path=None):
        with open(path or DEFAULT_FIXTURE, encoding="utf-8") as f:
            return cls(json.load(f))

    def register(self, nick, password, email, when):
        uin = max(max(self.accounts), 10000) + 1
        acc = Account({"uin": uin, "nick": nick, "password": password, "email": email,
                       "flags": "n", "created": when})
        self.accounts[uin] = acc
        return acc

    def find_login(self, login):
        login = login.strip()
        if login.isdigit():
            return self.accounts.get(int(login))
        if "@" in login:
            low = login.lower()
            for acc in self.accounts.values():
                if acc.email and acc.email.lower() == low:
                    return acc
        return None

    def add_message(self, sender, recipient, text, when, flags=""):
        msg = Message(self.next_id, sender, recipient, when, text, flags)
        self.next_id += 1
        if recipient == GENERAL_CHAT_UIN:
            self.chat.append(msg)
        else:
            self.messages.append(msg)
        return msg

    def find_message(self, mid):
        for msg in reversed(self.messages):
            if msg.id == mid:
                return msg
        return None

    def conversation(self, uin, other):
        """Messages between two accounts as `uin` sees them, oldest first."""
        if other == GENERAL_CHAT_UIN:
            return list(self.chat)
        pair = {uin, other}
        return [m for m in self.messages
                if {m.sender, m.recipient} == pair and uin not in m.hidden_for]

    def undelivered_to(self, uin):
        return [m for m in self.messages if m.recipient == uin and not m.delivered]
