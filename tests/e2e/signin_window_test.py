#!/usr/bin/env python3
"""The sign-in window and the contact list end to end (Xvfb + Wine +
xdotool) against the devserver, in English and Russian: with nothing typed,
"Connect" asks for the number; a wrong password shows the refusal in the
window's message box and no second LOGIN follows; the fixture's number and
password typed into the window, "Remember password" ticked and "Away"
chosen sign in (the devserver sees LOGIN with that number and "away"),
config.ini then holds the login and a protected password, never the
password itself; the sign-in window gives way to the main window, whose
contact list shows the fixture's groups with their contacts. Screenshots of
both windows in both languages; the English ones are copied to docs/ when
asked."""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "app"))
from e2e import E2ESession, E2EError  # noqa: E402
from zorvi_app import AppFolder, DevServer, quit_from_menu, visible_windows, wait_exit  # noqa: E402

DEMO = 1000
PASSWORD = "demo"
MAIN_TITLE = "Zorvi - Demo"
SIGN_IN_TITLE = {"en": "Zorvi - sign in", "ru": "Zorvi - вход"}
# The fixture's list of the demo account: group id -> contacts in it.
GROUP_MEMBERS = {1: 2, 2: 2}
MESSAGE_FILL = (255, 248, 225)     # the sign-in window's message box
HEADER_LINE = (160, 200, 140)      # the line under every group header
ROW = 21

# Client coordinates of the sign-in window's controls.
SETTINGS_LINK = (255, 346)
LOGIN_FIELD = (150, 141)
PASSWORD_FIELD = (150, 191)
CONNECT = (150, 313)


def check(condition, message):
    if not condition:
        raise E2EError(message)


def read_pixels(session, path, window):
    """The window's part of a screenshot as rows of (r, g, b)."""
    x, y, width, height = session.geometry(window)
    data = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True).stdout
    rows = []
    for j in range(height):
        line = data[j * width * 3:(j + 1) * width * 3]
        rows.append([tuple(line[i:i + 3]) for i in range(0, len(line), 3)])
    return rows


def window_shot(session, window, label):
    """A screenshot cut to the window (for the docs)."""
    shot = session.screenshot(label)
    x, y, width, height = session.geometry(window)
    cut = shot[:-4] + "-window.png"
    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", cut],
                   capture_output=True, timeout=60, check=True)
    return cut


def has_colour(session, window, colour, label, min_pixels=200):
    shot = session.screenshot(label)
    count = sum(row.count(colour) for row in read_pixels(session, shot, window))
    return count >= min_pixels, shot


def wait_message_box(session, window, label):
    """Waits until the message box shows; returns its screenshot."""
    found = {}

    def shown():
        ok, shot = has_colour(session, window, MESSAGE_FILL, label)
        found["shot"] = shot
        return ok
    session.wait_for(shown, timeout=30, what="the message box of the sign-in window")
    return found["shot"]


def header_rows(session, window, shot):
    """Row indexes (from the first header) of the group headers the list shows."""
    lines = [j for j, row in enumerate(read_pixels(session, shot, window)) if row.count(HEADER_LINE) >= 60]
    check(lines, "no group header in the contact list")
    return [(y - lines[0]) // ROW for y in lines], [(y - lines[0]) % ROW for y in lines]


def list_top(session, window):
    """The client y of the contact list's first row (its header's line is 20 pixels down)."""
    shot = session.screenshot("list")
    lines = [j for j, row in enumerate(read_pixels(session, shot, window)) if row.count(HEADER_LINE) >= 60]
    check(lines, "no group header in the contact list")
    return lines[0] - 20


def cmoves(server):
    lines = server.control(cmd="received", uin=DEMO, command="CMOVE").get("lines", [])
    return [entry["line"].split("\t") for entry in lines if entry["line"].startswith("CMOVE\t")]


def contact_list_actions(session, server, folder, main):
    """Keys, double click, a drag onto another group and collapsing a group
    in the list of the fixture (General: 2 rows, Друзья: Алиса, Борис,
    Работа: 2 rows)."""
    top = list_top(session, main)
    row_y = lambda i: top + ROW * i + 10  # noqa: E731
    x = 120
    friends = 3  # the header row of Друзья
    # A click selects without a drag; Down and Enter open the next contact.
    session.click(main, x, row_y(friends + 1))
    time.sleep(0.5)
    session.key("Down", "Return")
    session.find_window("Борис - Zorvi")
    session.key("Escape")
    wait_gone(session, "Борис - Zorvi")
    # A double click opens the contact under the pointer.
    session._xdotool("mousemove", "--window", main, x, row_y(friends + 1), "click", "--repeat", 2, "--delay", 80, 1)
    session.find_window("Алиса - Zorvi")
    session.key("Escape")
    wait_gone(session, "Алиса - Zorvi")
    check(not cmoves(server), "a click sent CMOVE")

    # Алиса dragged onto the header of Работа.
    drag(session, main, x, row_y(friends + 1), row_y(friends + 3))
    server.wait_line(DEMO, "CMOVE")
    move = cmoves(server)[-1]
    check(move[2:] == ["1001", "2"], "CMOVE %r" % move)
    found = {}

    def friends_count(n):
        shot = session.screenshot("moved")
        rows, _ = header_rows(session, main, shot)
        found["rows"] = rows
        return len(rows) == 3 and rows[2] - rows[1] - 1 == n
    session.wait_for(lambda: friends_count(1), timeout=30, what="one contact left under Друзья")

    # A click on the header of Работа collapses it, and config.ini remembers.
    session.click(main, x, row_y(found["rows"][2]))
    session.wait_for(lambda: folder.read_config().get("Groups", {}).get("g%d_2" % DEMO) == "1", timeout=30,
                     what="the collapsed group in config.ini")
    print("screenshot:", session.screenshot("collapsed"))
    session.click(main, x, row_y(found["rows"][2]))
    session.wait_for(lambda: folder.read_config().get("Groups", {}).get("g%d_2" % DEMO) == "0", timeout=30,
                     what="the opened group in config.ini")

    # And back onto the header of Друзья: she leads Работа, being online.
    drag(session, main, x, row_y(found["rows"][2] + 1), row_y(found["rows"][1]))
    session.wait_for(lambda: len(cmoves(server)) == 2, timeout=30, what="the second CMOVE")
    check(cmoves(server)[-1][2:] == ["1001", "1"], "CMOVE back %r" % cmoves(server)[-1])
    session.wait_for(lambda: friends_count(2), timeout=30, what="two contacts under Друзья again")


def drag(session, window, x, from_y, to_y):
    """Left button down, moved in small steps (each a mouse-move message), up."""
    session._xdotool("mousemove", "--window", window, x, from_y, "mousedown", 1)
    for step in range(1, 9):
        session._xdotool("mousemove", "--window", window, x + step, from_y + step * (to_y - from_y) // 8)
        time.sleep(0.1)
    session._xdotool("mouseup", 1)


def logins(server):
    lines = server.control(cmd="received", command="LOGIN").get("lines", [])
    return [entry["line"].split("\t") for entry in lines if entry["line"].startswith("LOGIN\t")]


def type_into(session, window, point, text):
    session.click(window, *point)
    time.sleep(0.5)  # a key right after the click can be lost
    session.key("ctrl+a", "BackSpace")
    session.type_text(text)


DIALOG_TITLE = {"en": "Connection settings", "ru": "Настройки соединения"}


def config_bytes(folder):
    with open(folder.config_path, "rb") as f:
        return f.read()


def wait_gone(session, title):
    session.wait_for(lambda: not visible_windows(session, title), timeout=30, what="%r to close" % title)


def open_dialog(session, window, language):
    session.click(window, *SETTINGS_LINK)
    return session.find_window(DIALOG_TITLE[language])


def connection_settings(session, folder, window, language):
    """The dialog from the "Settings" link: a proxy without an address is
    refused and Cancel then leaves config.ini as it was; a proxy port above
    65535 is refused; a whole proxy is saved on OK."""
    title = DIALOG_TITLE[language]
    before = config_bytes(folder)
    open_dialog(session, window, language)
    print("screenshot:", session.screenshot("connection-" + language))
    session.key("Tab", "Tab", "Tab", "Tab", "End")  # the proxy type: SOCKS5
    session.key("Return")
    session.find_window("Zorvi")  # the warning
    print("screenshot:", session.screenshot("proxy-warning-" + language))
    session.key("Return")
    wait_gone(session, "Zorvi")
    session.key("Escape")
    wait_gone(session, title)
    check(config_bytes(folder) == before, "a refused OK and Cancel changed config.ini")

    open_dialog(session, window, language)
    session.key("Tab", "Tab", "Tab", "Tab", "End", "Tab")
    session.type_text("127.0.0.1")
    session.key("Tab", "ctrl+a", "BackSpace")
    session.type_text("70000")
    session.key("Return")
    session.find_window("Zorvi")
    session.key("Return")
    wait_gone(session, "Zorvi")
    check(config_bytes(folder) == before, "a proxy port above 65535 was saved")
    check(visible_windows(session, title), "the dialog closed after a refused OK")
    session.key("ctrl+a", "BackSpace")
    session.type_text("1080")
    session.key("Return")
    wait_gone(session, title)
    net = folder.read_config().get("Net", {})
    check((net.get("ProxyType"), net.get("ProxyHost"), net.get("ProxyPort")) == ("3", "127.0.0.1", "1080"),
          "saved proxy: %r" % net)

    # Back to no proxy for the sign-in that follows.
    open_dialog(session, window, language)
    session.key("Tab", "Tab", "Tab", "Tab", "Home", "Return")
    wait_gone(session, title)
    check(folder.read_config().get("Net", {}).get("ProxyType") == "0", "the proxy was not turned off")


def sign_in_once(session, server, folder, language):
    folder.write_config({
        "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
        "Main": {"SavePassword": 0, "AutoLogin": 0},
        "Ui": {"Language": language},
    })
    before = len(logins(server))
    app = session.start(folder.exe, log_name="signin-" + language)
    window = session.find_window(SIGN_IN_TITLE[language])
    _, _, width, height = session.geometry(window)
    check((width, height) == (300, 454), "sign-in client area: %r" % ((width, height),))
    ok, _ = has_colour(session, window, MESSAGE_FILL, "signin-" + language, min_pixels=1)
    check(not ok, "a message box before anything happened")
    connection_settings(session, folder, window, language)

    # Nothing typed: the window asks for the number and sends nothing.
    session.click(window, *CONNECT)
    wait_message_box(session, window, "no-login-" + language)
    check(len(logins(server)) == before, "LOGIN sent without a login")

    # A wrong password: refused, shown, and not tried again.
    type_into(session, window, LOGIN_FIELD, str(DEMO))
    type_into(session, window, PASSWORD_FIELD, "wrong")
    session.click(window, *CONNECT)
    session.wait_for(lambda: len(logins(server)) == before + 1, timeout=30, what="the first LOGIN")
    wait_message_box(session, window, "wrong-password-" + language)
    refused = window_shot(session, window, "refused-" + language)
    print("screenshot:", refused)
    # The session's first retry would come after 5 s.
    time.sleep(8)
    check(len(logins(server)) == before + 1, "a LOGIN followed the refusal: %r" % logins(server)[before:])
    check(visible_windows(session, SIGN_IN_TITLE[language]), "the sign-in window stays after the refusal")

    # The right password, remembered, signing in as Away.
    type_into(session, window, PASSWORD_FIELD, PASSWORD)
    session.key("Tab", "space")        # "Remember password"
    session.key("Tab", "Tab", "Down", "Down")  # the status list: Online -> Free for chat -> Away
    typed = session.screenshot("typed-" + language)
    session.click(window, *CONNECT)
    server.wait_ready(DEMO)
    login = logins(server)[-1]
    check(login[2] == str(DEMO), "LOGIN with %r" % login[2])
    check(login[4] == "away", "LOGIN status %r" % login[4])

    main = session.find_window(MAIN_TITLE)
    session.wait_for(lambda: not visible_windows(session, SIGN_IN_TITLE[language]), timeout=30,
                     what="the sign-in window to close")
    config = folder.read_config()
    main_section = config.get("Main", {})
    check(main_section.get("Login") == str(DEMO), "stored login %r" % main_section.get("Login"))
    stored = main_section.get("Password", "")
    check(stored[:2] in ("D:", "X:") and PASSWORD not in stored, "stored password %r" % stored)
    check(main_section.get("SavePassword") == "1", "SavePassword %r" % main_section.get("SavePassword"))
    with open(folder.config_path, "rb") as f:
        check(b"=" + PASSWORD.encode() + b"\r" not in f.read(), "the password in the clear in config.ini")

    # The contact list: every fixture group with its contacts under it.
    found = {}

    def listed():
        shot = session.screenshot("contacts-" + language)
        found["shot"] = shot
        rows, phases = header_rows(session, main, shot)
        found["rows"] = rows
        return len(rows) == 3 and len(set(phases)) == 1
    session.wait_for(listed, timeout=30, what="three group headers in the contact list")
    rows = found["rows"]
    check(rows[2] - rows[1] - 1 == GROUP_MEMBERS[1], "contacts under the second group: %r" % rows)
    time.sleep(7)  # for the picture only: the highlight of contacts that just came online ends
    listed_shot = window_shot(session, main, "contact-list-" + language)
    print("screenshot:", listed_shot)
    if language == "en":
        contact_list_actions(session, server, folder, main)

    quit_from_menu(session, main)
    check(wait_exit(app) == 0, "quitting exits with code 0")
    return refused, listed_shot


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--docs", help="copy the English screenshots here")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    shutil.rmtree(os.path.join(build, "e2e", "signin_window"), ignore_errors=True)  # no shots of an earlier run
    try:
        with E2ESession(build, "signin_window") as session, \
                DevServer(os.path.join(build, "e2e", "signin_window")) as server:
            folder = AppFolder(build, "signin_window", portable=True)
            shots = {}
            for language in ("en", "ru"):
                shots[language] = sign_in_once(session, server, folder, language)
            if args.docs:
                shutil.copy(shots["en"][0], os.path.join(args.docs, "signin.png"))
                shutil.copy(shots["en"][1], os.path.join(args.docs, "contacts.png"))
    except E2EError as error:
        print("failure:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
