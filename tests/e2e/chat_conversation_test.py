#!/usr/bin/env python3
"""A conversation in zorvi.exe end to end (Xvfb + Wine + xdotool) against the
devserver, with a zorvi-cli signed in as the other person: the demo account
signs in by itself, a "zorvi:" link opens the conversation window, a
Cyrillic message typed into the input box and sent with Enter reaches the
peer, the peer's reply shows in the window and is filed, and the delivery
mark climbs to "read" when the peer reads. Screenshots in English and
Russian.

Then the window's own behaviour: a second conversation joins as a tab,
Ctrl+Tab switches tabs, Ctrl+Enter starts a new line instead of sending,
the peer's typing shows in the status line, a wake-up shakes the window
and puts it back, a report names the message its menu opened on,
clearing the window keeps a message still waiting for its OK, Esc closes only the current
tab, and closing the window stores its place, where the next one opens.
A crop of the window with two tabs goes to --docs when asked."""

import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "app"))
from e2e import E2ESession, E2EError  # noqa: E402
from zorvi_app import AppFolder, DevServer, protect, quit_from_menu, wait_exit  # noqa: E402

DEMO = 1000
PEER = 1002  # Борис: has the demo account in his list
MAIN_TITLE = "Zorvi - Demo"
WINDOW_TITLE = "Борис - Zorvi"


def check(condition, message):
    if not condition:
        raise E2EError(message)


class Peer:
    """zorvi-cli signed in as the peer; its events are read line by line."""

    def __init__(self, cli, folder, server):
        # A fresh devserver numbers messages from the fixture again: history
        # left from an earlier run would make them look like repeats.
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(os.path.join(folder, "config.ini"), "w", newline="") as f:
            f.write("[Net]\r\nHost=127.0.0.1\r\nPort=%d\r\nMode=1\r\n[Main]\r\nLogin=%d\r\n" %
                    (server.ports["tcp"], PEER))
        env = dict(os.environ, ZORVI_PASSWORD="boris1")
        self.process = subprocess.Popen([cli, "--data", folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.events.put(raw.decode("utf-8", "replace").rstrip("\n").split("\t"))

    def send(self, line):
        self.process.stdin.write((line + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def wait(self, word, predicate=lambda fields: True, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                fields = self.events.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                break
            if fields and fields[0] == word and predicate(fields):
                return fields
        raise E2EError("the peer saw no %s event" % word)

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait(10)


def history_lines(folder):
    path = os.path.join(folder.data, "history", str(DEMO), "%d.txt" % PEER)
    try:
        with open(path, encoding="utf-8", errors="replace") as f:  # texts are kept as the wire has them
            return [line.rstrip("\n").split("\t") for line in f]
    except FileNotFoundError:
        return []


def converse(session, server, folder, peer, language):
    sent_text, reply_text = {
        "en": ("Привет, Борис! Как дела?", "Всё хорошо, спасибо :)"),
        "ru": ("Добрый вечер, это проверка", "Получил, отвечаю www.zorvi.test."),
    }[language]
    app = session.start(folder.exe, log_name="chat-" + language)
    server.wait_ready(DEMO)
    session.find_window(MAIN_TITLE)

    # The link opens the conversation in the running instance.
    second = session.start(folder.exe, "zorvi://msg/%d" % PEER, log_name="link-" + language)
    check(wait_exit(second) == 0, "the second start exits with code 0")
    window = session.find_window(WINDOW_TITLE)
    x, y, width, height = session.geometry(window)
    check(width >= 420 and height >= 340, "conversation window size: %r" % ((width, height),))
    session.click(window, 60, height - 60)  # the input box
    time.sleep(1)  # a key right after the click can be lost
    # Wine drops the first key after the keyboard map first changes to a
    # Cyrillic letter: a throwaway one goes first and is selected away.
    session.type_text("Ж")
    session.key("ctrl+a", "BackSpace")
    # xdotool maps each Cyrillic letter to a spare key as it goes, and on a
    # busy machine a letter is now and then lost in that exchange: a message
    # that arrives with a letter missing is typed again (the program sent
    # what the box held; the typing is what failed).
    for attempt in range(3):
        session.type_text(sent_text, delay_ms=200)
        if attempt == 0:
            print("screenshot:", session.screenshot("typed-" + language))
        session.key("Return")
        msg = peer.wait("msg", lambda f: len(f) >= 5 and f[1] == str(DEMO))
        if msg[4] == sent_text:
            break
        print("typing lost letters (%r), typing again" % msg[4])
    check(msg[4] == sent_text, "the peer got %r" % msg[4])
    message_id = msg[2]
    line = server.wait_line(DEMO, "MSG")
    check("\t%d\t" % PEER in line, "MSG to the peer: %r" % line)

    peer.send("msg %d %s" % (DEMO, reply_text))
    peer.wait("accepted")
    session.wait_for(lambda: any(f[0] == "M" and f[2] == "i" and f[-1] == reply_text
                                 for f in history_lines(folder)), timeout=30, what="the reply filed")
    # The reply came into a conversation in front: the demo account reads it.
    server.wait_line(DEMO, "READ", contains=str(PEER))

    peer.send("read %d" % DEMO)
    session.wait_for(lambda: any(f[0] == "S" and f[1] == message_id and f[2] == "3"
                                 for f in history_lines(folder)), timeout=30, what="the read mark filed")
    time.sleep(1)  # the view repaints after the mark
    shot = session.screenshot("conversation-" + language)
    print("screenshot:", shot)

    # Esc closes the only tab, and with it the window.
    session.key("Escape")
    session.wait_for(lambda: not window_exists(session, WINDOW_TITLE), timeout=30, what="the window closed")
    main = session.find_window(MAIN_TITLE)
    quit_from_menu(session, main)
    check(wait_exit(app) == 0, "quitting exits with code 0")
    return shot


def status_line_has(shot, geometry, colour):
    """Whether the status line (the bottom 30 pixels left of the Send
    button) of the window at geometry holds a pixel of colour, "#rrggbb"."""
    x, y, width, height = geometry
    crop = "%dx%d+%d+%d" % (width - 212, 28, x + 8, y + height - 30)
    out = subprocess.run(["convert", shot, "-crop", crop, "-depth", "8", "txt:-"], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60).stdout.decode()
    return colour.lower() in out.lower()


def tabs_and_keys(session, server, folder, peer):
    """Returns the window-only screenshot."""
    app = session.start(folder.exe, log_name="tabs")
    server.wait_ready(DEMO)
    session.find_window(MAIN_TITLE)
    check(wait_exit(session.start(folder.exe, "zorvi://msg/%d" % PEER, log_name="link-peer")) == 0, "link exits")
    window = session.find_window(WINDOW_TITLE)
    check(wait_exit(session.start(folder.exe, "zorvi://msg/1001", log_name="link-alice")) == 0, "link exits")
    session.wait_title(window, "Алиса - Zorvi")  # the same window, the new tab in front
    check(not window_exists(session, WINDOW_TITLE), "the second conversation joined as a tab")
    geometry = session.geometry(window)

    session.click(window, 60, geometry[3] - 60)
    time.sleep(1)
    session.key("ctrl+Tab")
    session.wait_title(window, WINDOW_TITLE)

    # Ctrl+Enter with EnterSends on starts a new line; Enter then sends both lines.
    session.type_text("one", delay_ms=100)
    session.key("ctrl+Return")
    session.type_text("two", delay_ms=100)
    time.sleep(0.5)
    check(not any(f[0] == "msg" for f in list(peer.events.queue)), "Ctrl+Enter sent nothing")
    session.key("Return")
    msg = peer.wait("msg", lambda f: len(f) >= 5 and f[1] == str(DEMO))
    check(msg[4] == "one\\ntwo", "two lines arrive as one message: %r" % msg[4])

    peer.send("typing %d 1" % DEMO)
    server.wait_line(PEER, "TYPING", contains=str(DEMO))
    typing_shot = None
    for _ in range(20):  # the window repaints its status line on its next tick
        time.sleep(0.5)
        typing_shot = session.screenshot("typing")
        if status_line_has(typing_shot, geometry, "#287828"):
            break
    else:
        raise E2EError("no typing notice in the status line: %s" % typing_shot)
    print("screenshot:", typing_shot)
    # The window alone, for the documentation: tabs, marks, a link, a smiley, the typing line.
    crop = os.path.join(os.path.dirname(typing_shot), "conversation-window.png")
    subprocess.run(["convert", typing_shot, "-crop", "%dx%d+%d+%d" % (geometry[2], geometry[3], geometry[0], geometry[1]),
                    "+repage", crop], stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)
    peer.send("typing %d 0" % DEMO)

    # A wake-up shakes the window around its place and puts it back there.
    peer.send("buzz %d" % DEMO)
    seen = set()
    deadline = time.time() + 10
    while time.time() < deadline and len(seen) < 2:
        seen.add(session.geometry(window)[:2])
    session.wait_for(lambda: session.geometry(window) == geometry, timeout=10, what="the window back in its place")
    moved = [(x - geometry[0], y - geometry[1]) for x, y in seen if (x, y) != geometry[:2]]
    check(moved and all(abs(dx) == 6 and abs(dy) == 3 for dx, dy in moved), "shake offsets: %r" % moved)

    # Esc closes the current tab only; the window stays with the other one.
    session.key("Escape")
    session.wait_title(window, "Алиса - Zorvi")
    check(window_exists(session, "Алиса - Zorvi"), "the window stays while a tab remains")

    # Closing the window keeps its place for the next one.
    session.key("alt+F4")
    session.wait_for(lambda: not window_exists(session, "Алиса - Zorvi"), timeout=30, what="the window closed")
    ui = folder.read_config().get("Ui", {})
    stored = tuple(int(ui.get(k, "0")) for k in ("MwX", "MwY", "MwW", "MwH"))
    check(stored == (207, 114, 610, 540), "a window never placed opens centred and that place is stored: %r"
          % (stored,))
    check(wait_exit(session.start(folder.exe, "zorvi://msg/%d" % PEER, log_name="link-again")) == 0, "link exits")
    again = session.find_window(WINDOW_TITLE)
    check(session.geometry(again) == geometry, "the next window opens where the last one was: %r"
          % (session.geometry(again),))
    session.key("Escape")
    session.wait_for(lambda: not window_exists(session, WINDOW_TITLE), timeout=30, what="the window closed")
    quit_from_menu(session, session.find_window(MAIN_TITLE))
    check(wait_exit(app) == 0, "quitting exits with code 0")
    return crop


def lowest_row_with(shot, geometry, colour):
    """The lowest y (window coordinates) in the history view's left part of
    the window at geometry where a pixel has colour "#rrggbb", or None."""
    x, y, width, height = geometry
    out = subprocess.run(["convert", shot, "-crop", "200x%d+%d+%d" % (height - 122 - 72, x + 8, y + 72), "-depth", "8",
                          "txt:-"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout.decode()
    rows = [int(line.split(",")[1].split(":")[0]) for line in out.splitlines()[1:] if colour in line.lower()]
    return 72 + max(rows) if rows else None


def menu_actions(session, server, folder):
    """The message menu acts on the message it opened for: a report names
    the demo peer's answer, and clearing the window keeps an own message
    still waiting for its OK, which is then filed."""
    alice, title = 1001, "Алиса - Zorvi"  # the devserver's demo peer answers every message
    folder.write_config({
        "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
        "Main": {"Login": DEMO, "SavePassword": 1, "AutoLogin": 1, "Password": folder.stored_password},
        "Ui": {"Language": "en", "EnterSends": 1, "Tabs": 1},
    })
    app = session.start(folder.exe, log_name="menu")
    server.wait_ready(DEMO)
    session.find_window(MAIN_TITLE)
    check(wait_exit(session.start(folder.exe, "zorvi://msg/%d" % alice, log_name="link-menu")) == 0, "link exits")
    window = session.find_window(title)
    _, _, width, height = session.geometry(window)
    session.click(window, 60, height - 60)
    time.sleep(1)
    session.type_text("hello there", delay_ms=60)
    session.key("Return")
    answer = server.control(cmd="wait", uin=DEMO, command="MSG", direction="out", contains="\t%d\t" % alice,
                            timeout=30)
    check(answer.get("ok"), "the demo peer answered: %r" % answer)
    time.sleep(1.5)
    # The answer is the lowest header in the incoming colour; its text is
    # just below that header.
    header_y = lowest_row_with(session.screenshot("answered"), session.geometry(window), "#c8281e")
    check(header_y is not None, "an incoming header is shown")
    answer_point = (width // 2, header_y + 14)
    session.click(window, *answer_point, button=3)
    time.sleep(1)
    session.key("r")  # the only item starting with R: "Report this message..."
    time.sleep(1.5)
    session.type_text("rude words", delay_ms=60)
    print("screenshot:", session.screenshot("report"))
    session.key("Return")
    report = server.wait_line(DEMO, "REPORT")
    fields = report.split("\t")
    received = server.control(cmd="sent", uin=DEMO).get("lines", [])
    answer_ids = [e["line"].split("\t")[1] for e in received
                  if e["line"].startswith("MSG\t") and e["line"].split("\t")[2] == str(alice)]
    check(fields[2] == str(alice) and fields[3] in answer_ids and fields[4] == "rude words",
          "REPORT line: %r (answers %r)" % (report, answer_ids))

    path = os.path.join(folder.data, "history", str(DEMO), "%d.txt" % alice)

    def filed():
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return any(line.rstrip("\n").split("\t")[2:3] == ["o"] and line.rstrip("\n").endswith(
                    "\tkept through clearing") for line in f)
        except FileNotFoundError:
            return False

    # The server holds the next MSG for a while: the message waits for its OK
    # while the window is cleared.
    server.control(cmd="delay", ms=8000, command="MSG", count=1)
    session.click(window, 60, height - 60)
    time.sleep(0.5)
    session.type_text("kept through clearing", delay_ms=60)
    session.key("Return")
    time.sleep(0.5)
    header_y = lowest_row_with(session.screenshot("waiting"), session.geometry(window), "#c8281e")
    check(header_y is not None, "the answer is still shown")
    session.click(window, width // 2, header_y + 14, button=3)
    time.sleep(1)
    for _ in range(4):  # Copy message, Quote, Copy the whole conversation, (separator), Clear window
        session.key("Down")
        time.sleep(0.2)
    session.key("Return")
    # Cleared before the OK came: no incoming header is left in the view.
    session.wait_for(lambda: lowest_row_with(session.screenshot("clearing"), session.geometry(window),
                                             "#c8281e") is None, timeout=6, what="the window cleared")
    check(not filed(), "the message was still waiting for its OK when the window was cleared")
    print("screenshot:", session.screenshot("cleared"))
    session.wait_for(filed, timeout=30, what="the waiting message filed")
    session.key("Escape")
    session.wait_for(lambda: not window_exists(session, title), timeout=30, what="the window closed")
    quit_from_menu(session, session.find_window(MAIN_TITLE))
    check(wait_exit(app) == 0, "quitting exits with code 0")


def window_exists(session, title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=session.env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return bool(result.stdout.split())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--docs", help="copy the window-only conversation screenshot here")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.access(args.cli, os.X_OK):
        print("skipped: no zorvi-cli at %s (build the native tree first)" % args.cli, file=sys.stderr)
        return 77
    peer = None
    try:
        with E2ESession(build, "chat_conversation") as session, \
                DevServer(os.path.join(build, "e2e", "chat_conversation")) as server:
            peer = Peer(os.path.abspath(args.cli), os.path.join(build, "e2e", "chat_conversation", "peer"), server)
            peer.wait("state", lambda f: f[1] == "Online")
            folder = AppFolder(build, "chat", portable=True)
            stored = protect(session, "demo")
            folder.stored_password = stored
            shots = {}
            for language in ("en", "ru"):
                folder.write_config({
                    "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
                    "Main": {"Login": DEMO, "SavePassword": 1, "AutoLogin": 1, "Password": stored},
                    "Ui": {"Language": language, "EnterSends": 1, "Tabs": 1},
                })
                shutil.rmtree(os.path.join(folder.data, "history"), ignore_errors=True)
                shots[language] = converse(session, server, folder, peer, language)
            window_shot = tabs_and_keys(session, server, folder, peer)
            menu_actions(session, server, folder)
            if args.docs:
                shutil.copy(window_shot, args.docs)
    except E2EError as error:
        print("failure:", error, file=sys.stderr)
        return 1
    finally:
        if peer:
            peer.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
