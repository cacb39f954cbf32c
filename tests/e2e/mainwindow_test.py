#!/usr/bin/env python3
"""The main window end to end (Xvfb + Wine + xdotool) against the devserver:
signed in it shows the account's nick in its caption and the dashed number
in white on the blue pill; a NOTICE from the server raises a toast and
becomes the system-message bar's line, and its menu clears the list; the minimise button hides the window
and a click on the toast brings it back; typing in the search box filters
the contact list and Escape empties it; choosing Invisible in the status
menu sends STATUS with "invisible" and writes Main/Status=6; a second start
with a "zorvi:" link reaches the first instance. The window is shot in
English and in Russian (build/e2e/mainwindow/), and the theme's colours are
checked at key pixels of both shots."""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "app"))
from e2e import E2ESession, E2EError  # noqa: E402
from zorvi_app import AppFolder, DevServer, protect, visible_windows, wait_exit  # noqa: E402

DEMO = 1000
TITLE = "Zorvi - Demo"
NAME = "mainwindow"


def check(condition, message):
    if not condition:
        raise E2EError(message)


# ---- pixels ----------------------------------------------------------------------------------

def pixels(path, x, y, width, height):
    """{(x, y): (r, g, b)} of a rectangle of a screenshot (absolute coordinates)."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                          "-depth", "8", "txt:-"], capture_output=True, timeout=60, check=True).stdout.decode()
    result = {}
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        where, _, rest = line.partition(":")
        cx, cy = (int(v) for v in where.split(","))
        values = rest.split("(")[1].split(")")[0].split(",")
        result[(x + cx, y + cy)] = tuple(int(float(v)) for v in values[:3])
    return result


def quick_shot(session):
    """The screen into one scratch file, for polling."""
    path = os.path.join(session.shots_dir, "scratch.png")
    subprocess.run(["import", "-display", session.display, "-window", "root", path], env=session.env(),
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60, check=True)
    return path


def pixel(path, x, y):
    return pixels(path, x, y, 1, 1)[(x, y)]


def near(color, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(color, expected))


def count(area, predicate):
    return sum(1 for c in area.values() if predicate(c))


def check_theme_pixels(shot, origin, width, height, label):
    """Key pixels of the main window's theme, from its own painting rules."""
    x0, y0 = origin
    # The status message line's background, under the status button: the
    # body gradient runs from (246,248,252) at the top to (222,229,239).
    body = pixel(shot, x0 + 4, y0 + 148)
    check(near(body, (238, 242, 248), 8), "%s: body gradient at y 148 is %r" % (label, body))
    # The header band starts white.
    top = pixel(shot, x0 + 120, y0 + 3)
    check(near(top, (255, 255, 255), 12), "%s: header band top is %r" % (label, top))
    # The own number pill: the light upper half, white digits on it.
    pill = pixels(shot, x0 + 70, y0 + 156, width - 7 - 8 - 70, 14)
    light = count(pill, lambda c: near(c, (130, 178, 240), 18))
    white = count(pill, lambda c: c[0] > 235 and c[1] > 235 and c[2] > 235)
    check(light > 100, "%s: the number pill's blue is missing (%d pixels)" % (label, light))
    check(white > 25, "%s: no white digits on the number pill (%d pixels)" % (label, white))
    # The frame of the contact list area.
    frame = pixel(shot, x0 + 6, y0 + 300)
    check(near(frame, (120, 140, 172), 4), "%s: list frame is %r" % (label, frame))
    # The nick line holds dark blue text.
    nick = pixels(shot, x0 + 54, y0 + 108, 100, 17)
    check(count(nick, lambda c: near(c, (18, 44, 96), 30)) > 10, "%s: no nick text" % label)
    return pixels(shot, x0 + 35, y0 + 80, width - 35 - 30, 20)  # the status button's text


def bar_text_pixels(shot, origin, width, height, colour):
    x0, y0 = origin
    bar = pixels(shot, x0 + 31, y0 + height - 56, width - 31 - 11, 17)
    return count(bar, lambda c: near(c, colour, 24))


def quit_from_title(session, window):
    """The title opens the main menu as soon as the button goes down (other
    windows may cover the rest of the main window); Exit is its last item."""
    session.click(window, 30, 15)
    time.sleep(1.5)  # the menu has to be up before the keys
    session.key("Up")
    session.key("Return")


def demo_config(server, stored_password, language):
    return {
        "Net": {"Host": "127.0.0.1", "Port": server.ports["tcp"], "Mode": 1},
        "Main": {"Login": DEMO, "SavePassword": 1, "AutoLogin": 1, "Password": stored_password},
        "Ui": {"Language": language, "AwayMinutes": 0},
    }


def english_run(session, server, folder):
    app = session.start(folder.exe, log_name="english")
    server.wait_ready(DEMO)
    window = session.find_window(TITLE)
    x, y, width, height = session.geometry(window)
    shot = session.screenshot("english")
    check_theme_pixels(shot, (x, y), width, height, "English")
    crop_window(shot, (x, y, width, height), os.path.join(session.shots_dir, "main-window-en.png"))
    check(bar_text_pixels(shot, (x, y), width, height, (110, 122, 142)) > 10,
          "the empty bar shows its grey placeholder")

    # A NOTICE from the server: a toast and the bar's line.
    server.control(cmd="inject", uin=DEMO, fields=["NOTICE", "Maintenance at midnight"])
    toast = session.find_window("Server message", timeout=30, settle=1.5)
    tx, ty, tw, th = session.geometry(toast)
    check((tw, th) == (268, 92), "toast size %dx%d" % (tw, th))
    shot = session.screenshot("notice")
    check(near(pixel(shot, tx, ty + 50), (40, 76, 140), 4), "toast frame colour")
    band = pixel(shot, tx + 120, ty + 18)
    check(near(band, (70, 124, 210), 30), "toast title band is %r" % (band,))
    check(bar_text_pixels(shot, (x, y), width, height, (40, 56, 86)) > 10,
          "the bar shows the notice in its text colour")

    # The minimise button hides the window into the tray; a click on the
    # information toast brings it back (and closes the toast).
    session.click(window, width - 38, 17)
    session.wait_for(lambda: not visible_windows(session, TITLE), timeout=20, what="the main window hidden")
    session.click(toast, 100, 60)
    session.wait_for(lambda: visible_windows(session, TITLE), timeout=20, what="the main window shown again")
    session.wait_for(lambda: not visible_windows(session, "Server message"), timeout=20, what="the toast closed")

    # The bar opens its list as a menu (the notice, a separator, "Clear
    # list": items 22 pixels high, separators 7); clearing brings back the
    # grey placeholder.
    session.click(window, 100, height - 48)
    time.sleep(1.5)
    session.screenshot("system-menu")
    session.click(window, 60, height - 58 + 2 + 22 + 7 + 11)
    session.wait_for(lambda: bar_text_pixels(quick_shot(session), (x, y), width, height, (110, 122, 142)) > 10,
                     timeout=20, what="the bar's placeholder after Clear list")

    # Typing in the search box filters the contact list: of the three
    # groups only the one holding Grigory stays; Escape empties the box.
    # A filtered list is flat: no group rows, the matching contact alone.
    def group_rows():
        strip = pixels(quick_shot(session), x + 12, y + 176, 1, height - 236)
        return count(strip, lambda c: near(c, (215, 236, 205), 20))
    before = group_rows()
    check(before > 45, "three group rows in the list (%d pixels)" % before)
    session.click(window, 120, height - 20)
    session.type_text("Grig")
    session.wait_for(lambda: group_rows() == 0, timeout=20, what="the list filtered")
    first_row = pixels(session.screenshot("filtered"), x + 8, y + 176, width - 16, 21)
    check(count(first_row, lambda c: c != (255, 255, 255)) > 30, "the matching contact is listed")
    session.key("Escape")
    session.wait_for(lambda: group_rows() > 45, timeout=20, what="the whole list back")

    # Invisible from the status menu switches at once. The menu opens at the
    # status button's bottom-left corner (y 102); items are 22 pixels high,
    # separators 7: Invisible is the seventh item, after two separators.
    server.control(cmd="clear", uin=DEMO)
    session.click(window, 100, 90)
    time.sleep(1.5)  # the menu has to be up before the click
    session.screenshot("status-menu")
    session.click(window, 60, 102 + 6 * 22 + 2 * 7 + 11 + 2)
    line = server.wait_line(DEMO, "STATUS", contains="invisible")
    check(line.split("\t")[2] == "invisible", "STATUS line: %r" % line)
    session.wait_for(lambda: folder.read_config().get("Main", {}).get("Status") == "6", timeout=30,
                     what="Main/Status=6 in config.ini")
    time.sleep(1)  # the next repaint of the status button
    shot = session.screenshot("invisible")
    status_en = check_theme_pixels(shot, (x, y), width, height, "Invisible")

    # A second start's link reaches this instance: 1007 is not in the list,
    # so the link adds it first.
    second = session.start(folder.exe, "zorvi://msg/1007", log_name="second")
    check(wait_exit(second) == 0, "the second start exits with code 0")
    server.wait_line(DEMO, "CADD", contains="1007")
    check(app.poll() is None, "the first instance keeps running")

    quit_from_title(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")
    return status_en, shot


def russian_run(session, server, folder, status_en):
    app = session.start(folder.exe, log_name="russian")
    server.wait_ready(DEMO)
    window = session.find_window(TITLE)
    x, y, width, height = session.geometry(window)
    session._xdotool("mousemove", 10, height + 100)  # no tooltip in the shot
    time.sleep(0.5)
    shot = session.screenshot("russian")
    status_ru = check_theme_pixels(shot, (x, y), width, height, "Russian")
    crop_window(shot, (x, y, width, height), os.path.join(session.shots_dir, "main-window-ru.png"))
    # The status button reads "Невидимый" now (the status saved by the
    # English run): the Cyrillic text covers other pixels than "Invisible".
    dark = lambda c: near(c, (24, 40, 70), 40)  # noqa: E731
    ru = {p for p, c in status_ru.items() if dark(c)}
    en = {p for p, c in status_en.items() if dark(c)}
    check(len(ru) > 20, "no status text in Russian")
    check(len(ru ^ en) > 20, "the Russian status text looks like the English one")
    # A Russian toast title reaches the window system as Cyrillic text.
    server.control(cmd="inject", uin=DEMO, fields=["NOTICE", "Профилактика в полночь"])
    session.find_window("Сообщение сервера", timeout=30, settle=1.5)
    shot = session.screenshot("russian-notice")
    quit_from_title(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")
    return shot


def crop_window(shot, place, target):
    """The window alone, for the README."""
    x, y, width, height = place
    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", target],
                   check=True, timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    try:
        with E2ESession(build, NAME) as session, DevServer(os.path.join(build, "e2e", NAME)) as server:
            folder = AppFolder(build, NAME, portable=True)
            stored = protect(session, "demo")
            folder.write_config(demo_config(server, stored, "en"))
            status_en, _ = english_run(session, server, folder)
            config = folder.read_config()
            config.setdefault("Ui", {})["Language"] = "ru"
            folder.write_config(config)
            russian_run(session, server, folder, status_en)
    except E2EError as error:
        print("failure:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
