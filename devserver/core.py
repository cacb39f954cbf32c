"""The messenger itself: sign-in, roster, presence, messages, general chat.

Every transport hands received lines to `Hub.handle_line` and gets lines back
through `Session.send`; nothing here knows whether a session is TCP or the
HTTP gateway.
"""

import asyncio
import base64
import binascii
import hashlib
import random
import time
import traceback

from . import wire
from .peer import DemoPeer
from .store import (GENERAL_CHAT_UIN, PROFILE_KEYS, SERVICE_UIN, SETTING_KEYS, Entry)
from .texts import text as T
from .wire import OFFLINE, INVISIBLE, join_line, number, status_code, status_word

MAX_SESSIONS_PER_ACCOUNT = 4
LOGIN_FAILURES_BEFORE_LOCK = 5
LOGIN_LOCK_SECONDS = 300
BUZZ_INTERVAL = 15
HISTORY_MAX = 100
SEARCH_PAGE = 20

# Lines accepted before LOGIN has succeeded.
BEFORE_LOGIN = {"LANG", "LOGIN", "PING", "QUIT", "REGCAPTCHA", "REGISTER"}


class Options:
    """Server settings from the command line; tests may build one directly."""

    def __init__(self, **kw):
        self.min_build = kw.get("min_build", 0)
        self.login_min_build = kw.get("login_min_build", 0)
        self.motd = kw.get("motd", "")
        self.time_offset = kw.get("time_offset", 0)
        self.peer_delay = kw.get("peer_delay", 1.0)
        self.captcha = kw.get("captcha", "12345")


class Hub:
    def __init__(self, store, options=None, faults=None, log=None):
        from .faults import Faults
        self.store = store
        self.options = options or Options()
        self.faults = faults or Faults()
        self.logfile = log
        self.sessions = {}            # id -> Session, open ones
        self.finished = []            # closed sessions, kept for the control socket
        self.virtual = {}             # uin -> (code, text) set through the control socket
        self.waiters = []             # futures of control "wait" commands
        self.peer = DemoPeer(self)
        self.captchas = {}
        self.gateway = None
        self.epoch = 0                # bumped by restore; stale timers see it and stop
        self.handlers = {
            "LANG": self.cmd_lang, "LOGIN": self.cmd_login, "ROSTER": self.cmd_roster,
            "READY": self.cmd_ready, "PING": self.cmd_ping, "QUIT": self.cmd_quit,
            "MSG": self.cmd_msg, "ACK": self.cmd_ack, "READ": self.cmd_read,
            "TYPING": self.cmd_typing, "BUZZ": self.cmd_buzz, "HIST": self.cmd_hist,
            "HISTDEL": self.cmd_histdel, "STATUS": self.cmd_status, "INFO": self.cmd_info,
            "CADD": self.cmd_cadd, "CDEL": self.cmd_cdel, "CMOVE": self.cmd_cmove,
            "CALIAS": self.cmd_calias, "GROUPADD": self.cmd_groupadd,
            "GROUPREN": self.cmd_groupren, "GROUPDEL": self.cmd_groupdel,
            "LISTSET": self.cmd_listset, "AUTHREQ": self.cmd_authreq,
            "AUTHREPLY": self.cmd_authreply, "PROFILE": self.cmd_profile,
            "SETTINGS": self.cmd_settings, "PASSWD": self.cmd_passwd,
            "AVATAR": self.cmd_avatar, "AVATARSET": self.cmd_avatarset,
            "SEARCH": self.cmd_search, "RANDOM": self.cmd_random, "REPORT": self.cmd_report,
            "CCHAT": self.cmd_cchat, "LINKS": self.cmd_service, "LINK": self.cmd_service,
            "UNLINK": self.cmd_service, "SVC": self.cmd_service, "INTENT": self.cmd_service,
            "BANNERS": self.cmd_service, "BSHOWN": self.cmd_nothing,
            "REGCAPTCHA": self.cmd_regcaptcha, "REGISTER": self.cmd_register,
        }

    # ----------------------------------------------------------------- basics

    def now(self):
        return int(time.time()) + self.options.time_offset

    def log_line(self, session, direction, line):
        if not self.logfile:
            return
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime())
        ms = int((time.time() % 1) * 1000)
        self.logfile.write("%s.%03d #%d %s uin=%d %s %s\n" % (
            stamp, ms, session.id, session.kind, session.uin, direction, line))
        self.logfile.flush()

    def log_event(self, textline):
        if self.logfile:
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime())
            self.logfile.write("%s %s\n" % (stamp, textline))
            self.logfile.flush()

    def hello_line(self):
        fields = ["HELLO", "Pellin", "1", self.now()]
        if self.options.min_build or self.options.motd:
            fields.append(self.options.min_build)
        if self.options.motd:
            fields.append(self.options.motd)
        return join_line(*fields)

    def session_opened(self, session):
        self.sessions[session.id] = session
        session.close_after = self.faults.take_close_after()
        self.log_event("#%d %s open %s" % (session.id, session.kind, session.peer))
        session.send(self.hello_line())

    def session_closed(self, session, reason=""):
        self.sessions.pop(session.id, None)
        self.finished.append(session)
        del self.finished[:-200]
        self.log_event("#%d closed %s" % (session.id, reason))
        acc = session.account
        if acc and session.ready and not self.ready_sessions(acc.uin):
            acc.seen = self.now()
            acc.live_status = None
            self.broadcast_presence(acc)

    def all_sessions(self):
        return list(self.sessions.values())

    def sessions_of(self, uin):
        return [s for s in self.sessions.values() if s.uin == uin and s.signed_in]

    def ready_sessions(self, uin):
        return [s for s in self.sessions.values() if s.uin == uin and s.ready]

    def send_to(self, uin, line, skip=None):
        for s in self.ready_sessions(uin):
            if s is not skip:
                s.send(line)

    def ok(self, session, tag, *fields):
        if tag.startswith("t"):
            session.send(join_line("OK", tag, *fields))

    def err(self, session, tag, code, message=""):
        if tag.startswith("t"):
            session.send(join_line("ERR", tag, code, message))

    def t(self, session, key, *args):
        return T(key, session.lang, *args)

    # ------------------------------------------------------------ dispatching

    async def handle_line(self, session, line):
        """One received line, without its LF (a CR before it is removed here)."""
        if line.endswith("\r"):
            line = line[:-1]
        if not line or session.closed:
            return
        session.received.append((time.time(), line))
        session.lines_in += 1
        self.log_line(session, "<", line)
        self.wake_waiters()
        closing = None
        if session.close_after and session.lines_in >= session.close_after[0]:
            closing = session.close_after[1]
            if not closing:
                session.close("close_after")
                return
        fields = wire.split_line(line)
        command = fields[0] if fields else ""
        tag = fields[1] if len(fields) > 1 else "0"
        args = fields[2:]
        delay = self.faults.take_delay(command)
        if delay > 0:
            await asyncio.sleep(delay)
            if session.closed:
                return
        forced = self.faults.take_error(command, session.uin)
        if forced:
            session.send(join_line("ERR", tag, forced[0], forced[1]))
        elif command:
            handler = self.handlers.get(command)
            if handler is None:
                self.err(session, tag, 400, self.t(session, "unknown_command"))
            elif not session.signed_in and command not in BEFORE_LOGIN:
                self.err(session, tag, 401, self.t(session, "sign_in_first"))
            else:
                try:
                    handler(session, tag, args)
                except Exception as e:  # a bug here must not take the server down
                    self.log_event("#%d error in %s: %r" % (session.id, command, e))
                    traceback.print_exc()
                    self.err(session, tag, 500, "Server error")
        if closing:
            session.close("close_after")

    # --------------------------------------------------------------- presence

    def account_status(self, acc):
        """(code, text) of an account as the network sees it, ignoring lists."""
        if acc.uin in self.virtual:
            return self.virtual[acc.uin]
        if self.ready_sessions(acc.uin):
            return (acc.live_status if acc.live_status is not None else 0, acc.status_text)
        if acc.fixed_status:
            return (status_code(acc.fixed_status), acc.status_text)
        return (OFFLINE, "")

    def seen_status(self, viewer_uin, acc):
        code, text = self.account_status(acc)
        if code == OFFLINE:
            return (OFFLINE, "")
        entry = acc.entries.get(viewer_uin)
        lists = entry.lists if entry else ""
        if "i" in lists:
            return (OFFLINE, "")
        if code == INVISIBLE and "v" not in lists:
            return (OFFLINE, "")
        return (code, text)

    def is_online_for(self, viewer_uin, acc):
        return self.seen_status(viewer_uin, acc)[0] != OFFLINE

    def broadcast_presence(self, acc):
        """Tell every signed-in watcher of `acc` its status, where it changed."""
        for s in self.all_sessions():
            if not s.ready or s.account is acc or not s.account.watches(acc.uin):
                continue
            self.send_status_to(s, acc)

    def send_status_to(self, s, acc):
        code, text = self.seen_status(s.uin, acc)
        seen = (status_word(code), text)
        if s.seen_status.get(acc.uin) != seen:
            s.seen_status[acc.uin] = seen
            s.send(join_line("STATUS", acc.uin, seen[0], seen[1]))

    # ---------------------------------------------------------------- sign-in

    def cmd_lang(self, s, tag, args):
        if args and args[0] in ("en", "ru"):
            s.lang = args[0]

    def cmd_ping(self, s, tag, args):
        if tag.startswith("t"):
            s.send(join_line("PONG", tag))

    def cmd_quit(self, s, tag, args):
        s.close("quit")

    def cmd_nothing(self, s, tag, args):
        pass

    def cmd_login(self, s, tag, args):
        args = args + [""] * (4 - len(args))
        login, password, word, client = args[0], args[1], args[2], args[3]
        if s.signed_in:
            self.err(s, tag, 409, self.t(s, "already_signed_in"))
            return
        s.client = client
        parts = client.split("/")
        build = number(parts[2]) if len(parts) > 2 else 0
        acc = self.store.find_login(login)
        now = time.time()
        if acc is not None:
            acc.login_failures = [t for t in acc.login_failures if now - t < LOGIN_LOCK_SECONDS]
            if len(acc.login_failures) >= LOGIN_FAILURES_BEFORE_LOCK:
                left = int(LOGIN_LOCK_SECONDS - (now - acc.login_failures[0]) + 59) // 60
                self.err(s, tag, 423, self.t(s, "too_many", max(left, 1)))
                return
        if acc is None or acc.password is None or acc.password != password:
            if acc is not None:
                acc.login_failures.append(now)
            self.err(s, tag, 401, self.t(s, "wrong_login"))
            return
        if acc.locked:
            self.err(s, tag, 423, acc.locked)
            return
        if acc.banned:
            self.err(s, tag, 451, acc.banned)
            return
        if self.options.login_min_build and build < self.options.login_min_build:
            self.err(s, tag, 505, self.t(s, "outdated"))
            return
        acc.login_failures = []
        code = status_code(word)
        if code == OFFLINE:
            code = 0
        s.account = acc
        s.signed_in = True
        s.login_status = code
        self.ok(s, tag, acc.uin, acc.nick, status_word(code), self.now(), acc.flags)
        others = sorted(self.sessions_of(acc.uin), key=lambda x: x.opened_at)
        others = [o for o in others if o is not s]
        while len(others) >= MAX_SESSIONS_PER_ACCOUNT:
            old = others.pop(0)
            old.send(join_line("BYE", "multilogin"))
            old.close("multilogin")

    def contact_fields(self, owner, entry):
        """The fields of a CONTACT line after its tag (or after the word, untagged)."""
        acc = self.store.accounts.get(entry.uin)
        nick = acc.nick if acc else ""
        if acc:
            code, text = self.seen_status(owner.uin, acc)
        else:
            code, text = OFFLINE, ""
        avatar = acc.avatar_hash if acc else ""
        return [entry.uin, entry.group, entry.alias, nick, status_word(code), text,
                avatar, entry.auth, entry.lists]

    def roster_entries(self, owner):
        """The roster as sent: the service account and the general chat first."""
        out = []
        for uin in (GENERAL_CHAT_UIN, SERVICE_UIN):
            if uin not in owner.entries:
                out.append(Entry(uin, 0))
        out.extend(owner.entries.values())
        return out

    def cmd_roster(self, s, tag, args):
        owner = s.account
        if not tag.startswith("t"):
            return
        for g in owner.sorted_groups():
            s.send(join_line("GROUP", tag, g["id"], g["name"], g["order"]))
        for e in self.roster_entries(owner):
            fields = self.contact_fields(owner, e)
            acc = self.store.accounts.get(e.uin)
            if acc:
                s.seen_status[e.uin] = (fields[4], fields[5])
            s.send(join_line("CONTACT", tag, *fields))
        self.ok(s, tag)

    def cmd_ready(self, s, tag, args):
        acc = s.account
        was_online = bool(self.ready_sessions(acc.uin))
        s.ready = True
        self.ok(s, tag)
        if acc.live_status != s.login_status:
            acc.live_status = s.login_status
            if was_online:
                self.send_to(acc.uin, join_line("MYSTATUS", status_word(s.login_status),
                                                acc.status_text), skip=s)
        self.broadcast_presence(acc)
        # Statuses may have changed between the roster answer and now.
        for e in acc.entries.values():
            other = self.store.accounts.get(e.uin)
            if other:
                self.send_status_to(s, other)
        for line in acc.pending_auth:
            s.send(line)
        for msg in self.store.undelivered_to(acc.uin):
            if acc.uin in msg.hidden_for:
                continue
            flags = msg.flags + ("o" if msg.offline else "")
            s.send(join_line("MSG", msg.id, msg.sender, msg.time, flags, msg.text))

    # -------------------------------------------------------------- messaging

    def cmd_msg(self, s, tag, args):
        args = args + [""] * (2 - len(args))
        to, body = number(args[0]), args[1]
        me = s.account
        if to == GENERAL_CHAT_UIN:
            self.chat_message(s, tag, body)
            return
        target = self.store.accounts.get(to)
        if target is None or to <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        if to == me.uin:
            self.err(s, tag, 400, self.t(s, "to_yourself"))
            return
        if not body:
            self.err(s, tag, 400, self.t(s, "empty_message"))
            return
        mine = target.entries.get(me.uin)
        if target.settings.get("msgfrom") == "contacts" and (mine is None or mine.hidden):
            self.err(s, tag, 403, self.t(s, "contacts_only"))
            return
        msg = self.deliver_message(me.uin, target, body, skip=s)
        self.ok(s, tag, msg.id, msg.time)

    def deliver_message(self, sender_uin, target, body, flags="", skip=None):
        """Store a private message and hand it to whoever should see it now."""
        msg = self.store.add_message(sender_uin, target.uin, body, self.now(), flags)
        entry = target.entries.get(sender_uin)
        if entry and "g" in entry.lists:
            # The recipient ignores the sender: kept for the sender only.
            msg.hidden_for.add(target.uin)
            msg.delivered = True
        else:
            receivers = self.ready_sessions(target.uin)
            msg.offline = not receivers and not target.peer
            for r in receivers:
                r.send(join_line("MSG", msg.id, sender_uin, msg.time, msg.flags, body))
        for other in self.ready_sessions(sender_uin):
            if other is not skip:
                other.send(join_line("SENT", msg.id, target.uin, msg.time, body))
        if target.peer and target.uin not in msg.hidden_for:
            self.peer.on_message(target, msg)
        elif target.auto_reply and target.uin not in msg.hidden_for:
            sender = self.store.accounts.get(sender_uin)
            if sender:
                asyncio.get_event_loop().call_soon(
                    lambda: self.deliver_message(target.uin, sender, target.auto_reply, "a"))
        return msg

    def mark_delivered(self, msg):
        if msg.delivered:
            return
        msg.delivered = True
        self.send_to(msg.sender, join_line("DELIVERED", msg.id))

    def cmd_ack(self, s, tag, args):
        msg = self.store.find_message(number(args[0]) if args else 0)
        if msg and msg.recipient == s.uin:
            self.mark_delivered(msg)

    def cmd_read(self, s, tag, args):
        args = args + ["", ""]
        other, upto = number(args[0]), number(args[1])
        self.mark_read(s.uin, other, upto)

    def mark_read(self, reader, other, upto):
        changed = False
        for msg in self.store.messages:
            if msg.sender == other and msg.recipient == reader and msg.id <= upto:
                if not msg.read:
                    msg.read = True
                    msg.delivered = True
                    changed = True
        if changed:
            self.send_to(other, join_line("READ", reader, upto))

    def cmd_typing(self, s, tag, args):
        args = args + ["", ""]
        target = self.store.accounts.get(number(args[0]))
        if target is None or target.uin in (GENERAL_CHAT_UIN, s.uin):
            return
        entry = target.entries.get(s.uin)
        if entry and "g" in entry.lists:
            return
        self.send_to(target.uin, join_line("TYPING", s.uin, "1" if args[1].startswith("1") else "0"))

    def cmd_buzz(self, s, tag, args):
        uin = number(args[0]) if args else 0
        target = self.store.accounts.get(uin)
        me = s.account
        if target is None or uin in (SERVICE_UIN, GENERAL_CHAT_UIN, me.uin):
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        entry = target.entries.get(me.uin)
        if target.settings.get("buzz") == "0" or (entry and "g" in entry.lists):
            self.err(s, tag, 403, self.t(s, "buzz_off"))
            return
        if not self.is_online_for(me.uin, target):
            self.err(s, tag, 409, self.t(s, "buzz_offline"))
            return
        if time.monotonic() - me.last_buzz_at < BUZZ_INTERVAL:
            self.err(s, tag, 429, self.t(s, "buzz_often"))
            return
        me.last_buzz_at = time.monotonic()
        self.ok(s, tag)
        self.send_to(uin, join_line("BUZZ", me.uin, self.now()))
        if target.peer:
            self.peer.on_buzz(target, me)

    def cmd_hist(self, s, tag, args):
        args = args + ["", "", ""]
        other, before, count = number(args[0]), number(args[1]), number(args[2])
        if count <= 0:
            count = 20
        count = min(count, HISTORY_MAX)
        msgs = self.store.conversation(s.uin, other)
        if before > 0:
            msgs = [m for m in msgs if m.id < before]
        more = len(msgs) > count
        msgs = msgs[-count:]
        if not tag.startswith("t"):
            return
        for m in msgs:
            if other == GENERAL_CHAT_UIN:
                author = self.store.accounts.get(m.sender)
                s.send(join_line("HM", tag, m.id, m.sender, GENERAL_CHAT_UIN, m.time, "c",
                                 m.text, m.sender, author.nick if author else ""))
            else:
                s.send(join_line("HM", tag, m.id, m.sender, m.recipient, m.time,
                                 m.history_flags(), m.text))
        self.ok(s, tag, len(msgs), 1 if more else 0)

    def cmd_histdel(self, s, tag, args):
        other = number(args[0]) if args else 0
        for m in self.store.conversation(s.uin, other):
            if other != GENERAL_CHAT_UIN:
                m.hidden_for.add(s.uin)
        self.ok(s, tag)

    # ------------------------------------------------------------ general chat

    def chat_message(self, s, tag, body):
        me = s.account
        ban = self.store.chat_bans.get(me.uin)
        if ban is not None and (ban == 0 or ban > self.now()):
            self.err(s, tag, 403, self.t(s, "chat_banned"))
            return
        if not body:
            self.err(s, tag, 400, self.t(s, "empty_message"))
            return
        msg = self.store.add_message(me.uin, GENERAL_CHAT_UIN, body, self.now(), "c")
        self.ok(s, tag, msg.id, msg.time)
        line = join_line("MSG", msg.id, GENERAL_CHAT_UIN, msg.time, "c", body, me.uin, me.nick)
        for other in self.all_sessions():
            if other.ready and other.subscribed:
                other.send(line)

    def cmd_cchat(self, s, tag, args):
        word = args[0].upper() if args else ""
        me = s.account
        if word == "SUB":
            s.subscribed = True
            if tag.startswith("t"):
                for uin, name in me.hidden_people:
                    s.send(join_line("CM", tag, uin, name))
            self.ok(s, tag, GENERAL_CHAT_UIN, "1" if me.moderator else "0")
            return
        uin = number(args[1]) if len(args) > 1 else 0
        target = self.store.accounts.get(uin)
        if target is None or uin <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        if word == "MUTE":
            if all(u != uin for u, _ in me.hidden_people):
                me.hidden_people.append((uin, target.nick))
            self.ok(s, tag, uin, target.nick)
        elif word == "UNMUTE":
            me.hidden_people = [(u, n) for u, n in me.hidden_people if u != uin]
            self.ok(s, tag, uin, target.nick)
        elif word in ("BAN", "UNBAN"):
            if not me.moderator:
                self.err(s, tag, 403, self.t(s, "not_moderator"))
                return
            if word == "BAN":
                seconds = number(args[2]) if len(args) > 2 else 0
                until = self.now() + seconds if seconds > 0 else 0
                self.store.chat_bans[uin] = until
                self.ok(s, tag, uin, until)
            else:
                self.store.chat_bans.pop(uin, None)
                self.ok(s, tag, uin)
        else:
            self.err(s, tag, 400, self.t(s, "bad_request"))

    # ---------------------------------------------------------------- status

    def cmd_status(self, s, tag, args):
        args = args + ["", ""]
        code = status_code(args[0])
        if code == OFFLINE:
            self.err(s, tag, 400, self.t(s, "bad_status"))
            return
        acc = s.account
        acc.live_status = code
        acc.status_text = args[1]
        s.login_status = code
        self.ok(s, tag)
        for other in self.sessions_of(acc.uin):
            if other is not s:
                other.login_status = code
                if other.ready:
                    other.send(join_line("MYSTATUS", status_word(code), args[1]))
        self.broadcast_presence(acc)

    def set_virtual_status(self, acc, code, text):
        if code is None:
            self.virtual.pop(acc.uin, None)
        else:
            self.virtual[acc.uin] = (code, text if code != OFFLINE else "")
            acc.status_text = text
        self.broadcast_presence(acc)

    # ---------------------------------------------------------------- roster

    def notify_entry(self, s, entry):
        """Tell the owner's other sessions how one roster entry looks now."""
        owner = s.account
        line = join_line("CONTACT", *self.contact_fields(owner, entry))
        self.send_to(owner.uin, line, skip=s)

    def notify_entry_removed(self, s, uin):
        self.send_to(s.uin, join_line("CONTACTDEL", uin), skip=s)

    def notify_watchers(self, acc):
        """An account's nick or picture changed: its watchers get a fresh CONTACT line."""
        for other in self.all_sessions():
            if other.ready and other.account is not acc and other.account.watches(acc.uin):
                entry = other.account.entries[acc.uin]
                other.send(join_line("CONTACT", *self.contact_fields(other.account, entry)))

    def auth_request_line(self, me, message):
        p = me.profile
        return join_line("AUTHREQ", me.uin, me.nick, self.now(), message, me.avatar_hash,
                         p.get("city", ""), p.get("age", ""))

    def send_auth_request(self, me, target, message):
        line = self.auth_request_line(me, message)
        target.pending_auth = [l for l in target.pending_auth
                               if not l.startswith("AUTHREQ\t%d\t" % me.uin)]
        target.pending_auth.append(line)
        self.send_to(target.uin, line)

    def cmd_cadd(self, s, tag, args):
        args = args + [""] * (4 - len(args))
        uin, gid, alias, message = number(args[0]), number(args[1]), args[2], args[3]
        me = s.account
        target = self.store.accounts.get(uin)
        if target is None or uin <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        if uin == me.uin:
            self.err(s, tag, 400, self.t(s, "to_yourself"))
            return
        entry = me.entries.get(uin)
        if entry and not entry.hidden:
            self.err(s, tag, 409, self.t(s, "already_in_list"))
            return
        if me.group(gid) is None:
            gid = 0
        if entry is None:
            entry = Entry(uin, gid)
            me.entries[uin] = entry
        entry.group = gid
        entry.alias = alias
        needs_auth = target.settings.get("auth") == "1" and not target.bot
        reverse = target.entries.get(me.uin)
        if needs_auth and not (reverse and not reverse.hidden):
            entry.auth = "wait"
            self.send_auth_request(me, target, message)
            answer = "wait"
        else:
            entry.auth = "ok"
            if not target.bot:
                self.send_to(uin, join_line("ADDED", me.uin, me.nick))
            answer = "ok"
        self.ok(s, tag, answer)
        self.notify_entry(s, entry)
        for other in self.ready_sessions(me.uin):
            self.send_status_to(other, target)

    def cmd_cdel(self, s, tag, args):
        uin = number(args[0]) if args else 0
        me = s.account
        if uin == SERVICE_UIN:
            self.err(s, tag, 403, self.t(s, "service_account"))
            return
        entry = me.entries.get(uin)
        if entry is None or entry.hidden:
            self.err(s, tag, 404, self.t(s, "not_in_list"))
            return
        if entry.lists:
            entry.group = -1
            self.ok(s, tag)
            self.notify_entry(s, entry)
        else:
            del me.entries[uin]
            self.ok(s, tag)
            self.notify_entry_removed(s, uin)

    def _listed_entry(self, s, tag, uin):
        entry = s.account.entries.get(uin)
        if entry is None or entry.hidden:
            self.err(s, tag, 404, self.t(s, "not_in_list"))
            return None
        return entry

    def cmd_cmove(self, s, tag, args):
        args = args + ["", ""]
        entry = self._listed_entry(s, tag, number(args[0]))
        if entry is None:
            return
        gid = number(args[1])
        if s.account.group(gid) is None:
            self.err(s, tag, 404, self.t(s, "no_such_group"))
            return
        entry.group = gid
        self.ok(s, tag)
        self.notify_entry(s, entry)

    def cmd_calias(self, s, tag, args):
        args = args + ["", ""]
        entry = self._listed_entry(s, tag, number(args[0]))
        if entry is None:
            return
        entry.alias = args[1]
        self.ok(s, tag)
        self.notify_entry(s, entry)

    def cmd_groupadd(self, s, tag, args):
        name = args[0].strip() if args else ""
        me = s.account
        if not name:
            self.err(s, tag, 400, self.t(s, "empty_name"))
            return
        if any(g["name"] == name for g in me.groups):
            self.err(s, tag, 409, self.t(s, "group_exists"))
            return
        gid = max(g["id"] for g in me.groups) + 1
        order = max(g["order"] for g in me.groups) + 1
        me.groups.append({"id": gid, "name": name, "order": order})
        self.ok(s, tag, gid)

    def cmd_groupren(self, s, tag, args):
        args = args + ["", ""]
        g = s.account.group(number(args[0]))
        name = args[1].strip()
        if g is None:
            self.err(s, tag, 404, self.t(s, "no_such_group"))
        elif not name:
            self.err(s, tag, 400, self.t(s, "empty_name"))
        elif any(o["name"] == name and o is not g for o in s.account.groups):
            self.err(s, tag, 409, self.t(s, "group_exists"))
        else:
            g["name"] = name
            self.ok(s, tag)

    def cmd_groupdel(self, s, tag, args):
        gid = number(args[0]) if args else 0
        me = s.account
        g = me.group(gid)
        if gid == 0:
            self.err(s, tag, 403, self.t(s, "default_group"))
            return
        if g is None:
            self.err(s, tag, 404, self.t(s, "no_such_group"))
            return
        me.groups.remove(g)
        moved = [e for e in me.entries.values() if e.group == gid]
        for e in moved:
            e.group = 0
        self.ok(s, tag)
        for e in moved:
            self.notify_entry(s, e)

    def cmd_listset(self, s, tag, args):
        args = args + ["", "", ""]
        uin, letter, on = number(args[0]), args[1], args[2].startswith("1")
        me = s.account
        if letter not in ("v", "i", "g"):
            self.err(s, tag, 400, self.t(s, "bad_list"))
            return
        target = self.store.accounts.get(uin)
        if target is None or uin <= 0 or uin == me.uin:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        if uin == SERVICE_UIN and letter == "g":
            self.err(s, tag, 403, self.t(s, "service_account"))
            return
        entry = me.entries.get(uin)
        if entry is None:
            if not on:
                self.ok(s, tag)
                return
            entry = Entry(uin, -1)
            me.entries[uin] = entry
        letters = entry.lists.replace(letter, "")
        if on:
            letters += letter
        entry.lists = "".join(c for c in "vig" if c in letters)
        self.ok(s, tag)
        if entry.hidden and not entry.lists:
            del me.entries[uin]
            self.notify_entry_removed(s, uin)
        else:
            self.notify_entry(s, entry)
        # What the other person sees of us may have changed.
        for other in self.ready_sessions(uin):
            if other.account.watches(me.uin):
                self.send_status_to(other, me)

    def cmd_authreq(self, s, tag, args):
        args = args + ["", ""]
        target = self.store.accounts.get(number(args[0]))
        if target is None or target.uin <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        self.send_auth_request(s.account, target, args[1])
        self.ok(s, tag)

    def cmd_authreply(self, s, tag, args):
        args = args + [""] * 4
        uin, answer, gid = number(args[0]), args[1], number(args[3])
        me = s.account
        requester = self.store.accounts.get(uin)
        if requester is None or uin <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        me.pending_auth = [l for l in me.pending_auth if not l.startswith("AUTHREQ\t%d\t" % uin)]
        granted = answer in ("add", "yes")
        req_entry = requester.entries.get(me.uin)
        if req_entry is not None:
            req_entry.auth = "ok" if granted else "no"
        extra = "add" if answer == "add" else ""
        self.send_to(uin, join_line("AUTHREPLY", me.uin, "yes" if granted else "no", "", "", extra))
        if req_entry is not None:
            line = join_line("CONTACT", *self.contact_fields(requester, req_entry))
            self.send_to(uin, line)
        if answer == "add":
            entry = me.entries.get(uin)
            if entry is None or entry.hidden:
                if entry is None:
                    entry = Entry(uin, 0)
                    me.entries[uin] = entry
                entry.group = gid if me.group(gid) else 0
                entry.auth = "ok"
            self.notify_entry(s, entry)
            if req_entry is not None and not req_entry.hidden:
                self.send_to(uin, join_line("MUTUAL", me.uin, me.nick))
                self.send_to(me.uin, join_line("MUTUAL", uin, requester.nick))
        elif answer == "block":
            entry = me.entries.get(uin)
            if entry is None:
                entry = Entry(uin, -1)
                me.entries[uin] = entry
            if "g" not in entry.lists:
                entry.lists = "".join(c for c in "vig" if c in entry.lists + "g")
            self.notify_entry(s, entry)
        self.send_to(me.uin, join_line("AUTHDONE", uin), skip=s)
        self.ok(s, tag)
        if granted:
            for other in self.ready_sessions(uin):
                self.send_status_to(other, me)

    # --------------------------------------------------------------- profile

    def cmd_info(self, s, tag, args):
        uin = number(args[0]) if args else 0
        acc = self.store.accounts.get(uin)
        if acc is None or uin <= 0:
            self.err(s, tag, 404, self.t(s, "no_such_number"))
            return
        code, text = self.seen_status(s.uin, acc) if acc is not s.account else \
            self.account_status(acc)
        p = acc.profile
        fields = ["nick=" + acc.nick]
        for key in ("first", "last", "gender", "birth", "age", "city", "country", "homepage",
                    "about"):
            fields.append("%s=%s" % (key, p.get(key, "")))
        fields += ["status=" + status_word(code), "status_text=" + text,
                   "avatar=" + acc.avatar_hash, "created=%d" % acc.created,
                   "seen=%d" % (acc.seen if acc.settings.get("seen") != "0" else 0),
                   "account=" + (acc.email if acc.settings.get("showaccount") != "0" else ""),
                   "bot=" + ("1" if acc.bot else "0")]
        for key in ("plumora", "corvela"):
            if p.get(key):
                fields.append("%s=%s" % (key, p[key]))
        self.ok(s, tag, *fields)

    def cmd_profile(self, s, tag, args):
        acc = s.account
        nick_changed = False
        for field in args:
            key, sep, value = field.partition("=")
            if not sep:
                continue
            if key in SETTING_KEYS:
                acc.settings[key] = value
            elif key in PROFILE_KEYS:
                if key == "nick":
                    value = value.strip()
                    if not value:
                        continue
                    nick_changed = value != acc.nick
                    acc.nick = value
                acc.profile[key] = value
        self.ok(s, tag)
        if nick_changed:
            self.notify_watchers(acc)

    def cmd_settings(self, s, tag, args):
        acc = s.account
        self.ok(s, tag, *("%s=%s" % (k, acc.settings.get(k, "")) for k in SETTING_KEYS))

    def cmd_passwd(self, s, tag, args):
        args = args + ["", ""]
        acc = s.account
        if args[0] != acc.password:
            self.err(s, tag, 403, self.t(s, "wrong_password"))
            return
        if not 6 <= len(args[1]) <= 64:
            self.err(s, tag, 400, self.t(s, "short_password"))
            return
        acc.password = args[1]
        self.ok(s, tag)
        for other in self.sessions_of(acc.uin):
            if other is not s:
                other.send(join_line("BYE", "pwchanged"))
                other.close("pwchanged")

    def cmd_avatar(self, s, tag, args):
        acc = self.store.accounts.get(number(args[0]) if args else 0)
        if acc is None or not acc.avatar_hash:
            self.err(s, tag, 404, self.t(s, "no_avatar"))
            return
        self.ok(s, tag, acc.avatar_hash, acc.avatar_type, acc.avatar_data)

    def cmd_avatarset(self, s, tag, args):
        args = args + ["", ""]
        acc = s.account
        if args[0] == "-":
            acc.avatar_hash = acc.avatar_type = acc.avatar_data = ""
        else:
            try:
                raw = base64.b64decode(args[1], validate=True)
            except (binascii.Error, ValueError):
                raw = b""
            if not raw:
                self.err(s, tag, 400, self.t(s, "bad_picture"))
                return
            acc.avatar_hash = hashlib.sha1(raw).hexdigest()[:12]
            acc.avatar_type = args[0]
            acc.avatar_data = args[1]
        self.ok(s, tag, acc.avatar_hash)
        self.notify_watchers(acc)

    # ---------------------------------------------------------------- people

    def _person_line(self, tag, viewer, acc):
        code, _ = self.seen_status(viewer, acc)
        p = acc.profile
        return join_line("SR", tag, acc.uin, acc.nick, status_word(code), p.get("gender", ""),
                         p.get("age", ""), p.get("city", ""))

    def _people(self):
        return [a for a in self.store.accounts.values()
                if a.uin not in (SERVICE_UIN, GENERAL_CHAT_UIN) and a.password is not None
                or a.peer]

    def cmd_search(self, s, tag, args):
        crit = {}
        for field in args:
            key, sep, value = field.partition("=")
            if sep:
                crit[key] = value
        page = number(crit.get("page", "0"))
        found = []
        for acc in sorted(self._people(), key=lambda a: -a.created):
            p = acc.profile
            age = number(p.get("age", ""))
            if crit.get("uin") and number(crit["uin"]) != acc.uin:
                continue
            if crit.get("nick") and crit["nick"].lower() not in acc.nick.lower():
                continue
            if crit.get("email") and crit["email"].lower() != acc.email.lower():
                continue
            if crit.get("gender") and crit["gender"] != p.get("gender", ""):
                continue
            if crit.get("agemin") and age < number(crit["agemin"]):
                continue
            if crit.get("agemax") and (age == 0 or age > number(crit["agemax"])):
                continue
            if crit.get("city") and crit["city"].lower() not in p.get("city", "").lower():
                continue
            if crit.get("online") == "1" and not self.is_online_for(s.uin, acc):
                continue
            found.append(acc)
        if not tag.startswith("t"):
            return
        for acc in found[page * SEARCH_PAGE:(page + 1) * SEARCH_PAGE]:
            s.send(self._person_line(tag, s.uin, acc))
        self.ok(s, tag, len(found), page, SEARCH_PAGE)

    def cmd_random(self, s, tag, args):
        args = args + ["", "", ""]
        gender, agemin, agemax = args[0], number(args[1]), number(args[2])
        pool = []
        for acc in self._people():
            age = number(acc.profile.get("age", ""))
            if acc.uin == s.uin or acc.settings.get("random") == "0":
                continue
            if not self.is_online_for(s.uin, acc):
                continue
            if gender and acc.profile.get("gender", "") != gender:
                continue
            if agemin and age < agemin or agemax and (age == 0 or age > agemax):
                continue
            pool.append(acc)
        if not pool:
            self.err(s, tag, 404, self.t(s, "nobody"))
            return
        if tag.startswith("t"):
            s.send(self._person_line(tag, s.uin, random.choice(pool)))
        self.ok(s, tag, 1)

    def cmd_report(self, s, tag, args):
        self.log_event("#%d report %r" % (s.id, args))
        self.ok(s, tag)

    def cmd_service(self, s, tag, args):
        # The network's other services are not part of this stand-in: every
        # request succeeds with no data.
        self.ok(s, tag)

    # ------------------------------------------------------------ registration

    def cmd_regcaptcha(self, s, tag, args):
        from .gif import captcha_gif
        cid = "c%d" % random.randint(100000, 999999)
        self.captchas[cid] = self.options.captcha
        picture = base64.b64encode(captcha_gif(self.options.captcha)).decode("ascii")
        self.ok(s, tag, cid, picture)

    def cmd_register(self, s, tag, args):
        args = args + [""] * 5
        nick, password, email, cid, code = (a for a in args[:5])
        expected = self.captchas.pop(cid, None)
        if expected is None or code.strip().lower() != expected.lower():
            self.err(s, tag, 400, self.t(s, "captcha_wrong"))
            return
        nick = nick.strip()
        if not 1 <= len(nick) <= 20:
            self.err(s, tag, 400, self.t(s, "nick_bad"))
            return
        if not 6 <= len(password) <= 64:
            self.err(s, tag, 400, self.t(s, "short_password"))
            return
        if email and (self.store.find_login(email) is not None or "@" not in email):
            self.err(s, tag, 400, self.t(s, "email_taken"))
            return
        acc = self.store.register(nick, password, email, self.now())
        self.ok(s, tag, acc.uin)

    # ------------------------------------------------------------- test hooks

    def restore(self, store, options):
        """Back to the state right after start: fixture data, no sessions, no faults."""
        self.epoch += 1
        for s in list(self.sessions.values()):
            s.close("restore")
        self.finished.clear()
        self.virtual.clear()
        self.captchas.clear()
        self.faults.reset()
        self.store = store
        self.options = options
        if self.gateway is not None:
            self.gateway.by_sid.clear()

    def wake_waiters(self):
        for fut in list(self.waiters):
            if not fut.done():
                fut.set_result(True)
        self.waiters.clear()

    async def wait_change(self, timeout):
        fut = asyncio.get_event_loop().create_future()
        self.waiters.append(fut)
        try:
            await asyncio.wait_for(fut, timeout)
        except asyncio.TimeoutError:
            pass
