"""The demo peer: a fixture account that reads, types and answers like a person."""

import asyncio

from .wire import join_line

_REPLIES = {
    "en": {
        "hello": "Hi! Nice to hear from you. Write anything and I will answer.",
        "help": "I am the demo contact of this test server. I answer every message, "
                "mark it read and show that I am typing. Try the Wake up button too.",
        "echo": "You wrote: \u00ab%s\u00bb",
        "buzz": "Ouch, I'm awake!",
    },
    "ru": {
        "hello": "Привет! Рада тебя слышать. Напиши что угодно, я отвечу.",
        "help": "Я демо-контакт тестового сервера. Отвечаю на каждое сообщение, "
                "отмечаю прочитанное и показываю, что печатаю. Попробуй и будильник.",
        "echo": "Ты написал: \u00ab%s\u00bb",
        "buzz": "Ой, проснулась!",
    },
}

_GREETINGS = ("hi", "hello", "hey", "привет", "здравствуй", "добрый")


def reply_for(text, lang):
    table = _REPLIES["ru" if lang == "ru" else "en"]
    low = text.strip().lower()
    if any(low.startswith(g) for g in _GREETINGS):
        return table["hello"]
    if low in ("help", "?", "помощь"):
        return table["help"]
    short = text if len(text) <= 200 else text[:200] + "..."
    return table["echo"] % short


class DemoPeer:
    def __init__(self, hub):
        self.hub = hub

    def _lang(self, uin):
        sessions = self.hub.ready_sessions(uin)
        return sessions[0].lang if sessions else "en"

    def _later(self, steps, func, *args):
        delay = self.hub.options.peer_delay * steps
        epoch = self.hub.epoch

        def run():
            if self.hub.epoch == epoch:
                func(*args)

        asyncio.get_event_loop().call_later(delay, run)

    def on_message(self, peer, msg):
        # The peer's own client would acknowledge at once, read a moment later,
        # type for a while and answer.
        self.hub.mark_delivered(msg)
        self._later(1, self._read, peer, msg)
        self._later(2, self._answer, peer, msg)

    def _read(self, peer, msg):
        self.hub.mark_read(peer.uin, msg.sender, msg.id)
        self.hub.send_to(msg.sender, join_line("TYPING", peer.uin, "1"))

    def _answer(self, peer, msg):
        sender = self.hub.store.accounts.get(msg.sender)
        if sender is None:
            return
        text = reply_for(msg.text, self._lang(sender.uin))
        self.hub.deliver_message(peer.uin, sender, text)

    def on_buzz(self, peer, who):
        self._later(1, self._buzz_answer, peer, who)

    def _buzz_answer(self, peer, who):
        text = _REPLIES["ru" if self._lang(who.uin) == "ru" else "en"]["buzz"]
        self.hub.deliver_message(peer.uin, who, text)
