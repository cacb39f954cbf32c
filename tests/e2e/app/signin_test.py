#!/usr/bin/env python3
"""zorvi.exe end to end (Xvfb + Wine + xdotool) against the devserver: with a
stored login and AutoLogin it signs in by itself (LANG, LOGIN, ROSTER, READY
in this order); a second start hands its link to the running instance, which
acts on it; a standard dialog the program opens wears the theme; quitting
sends QUIT and writes config.ini with the password in its protected form;
started with "/tray" it signs in without a window."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from e2e import E2ESession, E2EError  # noqa: E402
from zorvi_app import AppFolder, DevServer, protect, quit_from_menu, visible_windows, wait_exit  # noqa: E402

DEMO = 1000
TITLE = "Zorvi - Demo"


def check(condition, message):
    if not condition:
        raise E2EError(message)


def demo_config(server, stored_password):
    return {
        "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
        "Main": {"Login": DEMO, "SavePassword": 1, "AutoLogin": 1, "Password": stored_password},
        "Ui": {"Language": "en"},
    }


def signs_in_hands_over_and_quits(session, server, folder):
    app = session.start(folder.exe, log_name="signin")
    server.wait_ready(DEMO)
    commands = [c for c in server.commands(DEMO) if c in ("LANG", "LOGIN", "ROSTER", "READY")]
    check(commands[:4] == ["LANG", "LOGIN", "ROSTER", "READY"], "sign-in order: %r" % commands)
    window = session.find_window(TITLE)
    print("screenshot:", session.screenshot("signed-in"))
    # Never placed before: the top right of the 1024x768 work area, 30 from
    # the right and 40 from the top, at the default 230x580.
    geometry = session.geometry(window)
    check(geometry == (764, 40, 230, 580), "main window placement: %r" % (geometry,))

    # An incoming message plays a sound and makes the tray blink: neither may
    # hang where there is no sound device and no tray.
    sent = server.control(cmd="message", **{"from": 1001, "to": DEMO, "text": "hello"})
    check(sent.get("ok"), "the devserver took the message: %r" % sent)
    server.wait_line(DEMO, "ACK", contains=str(sent["id"]))
    check(app.poll() is None, "still running after the incoming message")

    # A second start's link reaches the running instance, cut at the space;
    # 1006 is not in the demo account's list, so the link adds it first.
    second = session.start(folder.exe, "zorvi://msg/1006 /avtest x.jpg", log_name="second")
    check(wait_exit(second) == 0, "the second start exits with code 0")
    line = server.wait_line(DEMO, "CADD", contains="1006")
    fields = line.split("\t")
    check(fields[2:5] == ["1006", "0", ""] and fields[5] == "Want to chat", "CADD line: %r" % line)
    check(app.poll() is None, "the first instance keeps running")

    standard_dialogs_take_the_theme(session, folder)

    quit_from_menu(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")
    server.wait_line(DEMO, "QUIT")
    config = folder.read_config()
    password = config.get("Main", {}).get("Password", "")
    check(password.startswith("D:"), "the password is stored protected: %r" % password[:8])
    check("demo" not in open(folder.config_path, encoding="cp1251").read().lower(), "no clear password in config.ini")
    ui = config.get("Ui", {})
    check((ui.get("ClX"), ui.get("ClY"), ui.get("ClW"), ui.get("ClH")) == ("764", "40", "230", "580"),
          "the window's place was saved: %r" % ui)


# The theme's push-button borders (normal and focused); the system's own
# buttons have neither.
THEMED_BUTTON_BORDERS = ("#708cb4", "#3c78c8")


def standard_dialogs_take_the_theme(session, folder):
    """A dialog the program builds without theming it itself (the report
    prompt of a conversation) is themed on activation by the dialog hook
    that start-up installs: its push buttons are the theme's pills."""
    second = session.start(folder.exe, "zorvi://msg/1001", log_name="to-alice")
    check(wait_exit(second) == 0, "the link start exits with code 0")
    conversation = session.find_window("Алиса - Zorvi")
    x, y, width, height = session.geometry(conversation)
    # The incoming "hello" is the lowest header in the incoming colour in the
    # history view; its text is just below that header.
    out = subprocess.run(["convert", session.screenshot("alice"), "-crop",
                          "200x%d+%d+%d" % (height - 122 - 72, x + 8, y + 72), "-depth", "8", "txt:-"],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout.decode()
    rows = [int(line.split(",")[1].split(":")[0]) for line in out.splitlines()[1:] if "#c8281e" in line.lower()]
    check(rows, "the incoming message is shown")
    session.click(conversation, width // 2, 72 + max(rows) + 14, button=3)
    time.sleep(1)
    session.key("r")  # "Report this message..."
    prompt = session.find_window("Report")
    shot = session.screenshot("report-prompt")
    px, py, pwidth, pheight = session.geometry(prompt)
    out = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (pwidth, pheight, px, py), "-depth", "8",
                          "txt:-"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout.decode()
    themed = sum(1 for line in out.splitlines()[1:] if any(c in line.lower() for c in THEMED_BUTTON_BORDERS))
    check(themed >= 40, "the report prompt's buttons are not the theme's (%d border pixels)" % themed)
    session.key("Escape")
    session.wait_for(lambda: not visible_windows(session, "Report"), timeout=30, what="the prompt to close")
    session.key("alt+F4")
    session.wait_for(lambda: not visible_windows(session, "Алиса - Zorvi"), timeout=30, what="the conversation to close")


def hidden_windows(session, title):
    import subprocess
    result = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=session.env(),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return result.stdout.decode().split()


def tray_start_shows_no_window(session, server, folder):
    server.control(cmd="clear", uin=DEMO)
    app = session.start(folder.exe, "/tray", log_name="tray")
    server.wait_ready(DEMO)
    # The window exists (it gets the signed-in title) but is never shown.
    session.wait_for(lambda: hidden_windows(session, TITLE), timeout=30, what="the signed-in title")
    check(not visible_windows(session, TITLE), "no main window while started in the tray")
    session.screenshot("tray-start")
    session.stop(app)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    try:
        with E2ESession(build, "app_signin") as session, \
                DevServer(os.path.join(build, "e2e", "app_signin")) as server:
            folder = AppFolder(build, "signin", portable=True)
            folder.write_config(demo_config(server, protect(session, "demo")))
            signs_in_hands_over_and_quits(session, server, folder)
            tray_start_shows_no_window(session, server, folder)
    except E2EError as error:
        print("failure:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
