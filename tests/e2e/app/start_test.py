#!/usr/bin/env python3
"""zorvi.exe's start-up under Wine, against the real system services: the
data folder (portable when APPDATA is missing, "<APPDATA>\\Zorvi" otherwise),
the registry entries it writes on every start (the "zorvi" link scheme, the
Run value "Zorvi" from Autostart, the language value), and one instance per
session: a second start exits 0 while the first keeps running. Without a
stored login each start shows the sign-in window, whose closing quits."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from e2e import E2ESession, E2EError  # noqa: E402
from zorvi_app import SIGN_IN_TITLE, AppFolder, quit_from_sign_in, reg_query, wait_exit, win_path  # noqa: E402

RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
SCHEME_KEY = "HKCU\\Software\\Classes\\zorvi"


def check(condition, message):
    if not condition:
        raise E2EError(message)


def wait_file(path, timeout=60):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise E2EError("%s did not appear" % path)
        time.sleep(0.2)


def start_without_appdata(session, folder, *args):
    """cmd removes APPDATA from the environment the program inherits. The
    command goes to cmd unquoted (Wine would escape the quotes): build
    folders have no spaces."""
    command = "set APPDATA=&& %s" % win_path(folder.exe)
    if args:
        command += " " + " ".join(args)
    return session.start("cmd", "/c", command, log_name=os.path.basename(folder.path))


LANGUAGE_KEY = "HKCU\\Software\\Zorvi"


def forget_language(session):
    subprocess_run(session, ["reg", "delete", LANGUAGE_KEY, "/v", "Language", "/f"])


def first_start_uses_the_portable_folder(session, build):
    folder = AppFolder(build, "no-appdata", portable=False)
    forget_language(session)
    app = start_without_appdata(session, folder)
    window = session.find_window(SIGN_IN_TITLE["en"])
    wait_file(folder.config_path)
    config = folder.read_config()
    check(config.get("Ui", {}).get("V11") == "1", "config.ini lacks the layout marker: %r" % config)
    check(config.get("Ui", {}).get("Language") == "en", "a first start without a login chooses English")
    session.screenshot("no-appdata")

    exe = win_path(folder.exe)
    check(reg_query(session, SCHEME_KEY) == "URL:Zorvi Protocol", "link scheme default value")
    check(reg_query(session, SCHEME_KEY + "\\DefaultIcon") == exe + ",0", "link scheme icon")
    command = reg_query(session, SCHEME_KEY + "\\shell\\open\\command")
    check(command == "\"%s\" \"%%1\"" % exe, "link scheme command: %r" % command)
    check(reg_query(session, RUN_KEY, "Zorvi") is None, "Autostart 0 leaves no Run value")

    quit_from_sign_in(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")


def installed_start_writes_the_language_and_autostart(session, build):
    folder = AppFolder(build, "installed", portable=False)
    appdata = os.path.join(folder.path, "AppData")
    os.makedirs(os.path.join(appdata, "Zorvi"))
    config_path = os.path.join(appdata, "Zorvi", "config.ini")
    with open(config_path, "w", newline="") as f:
        f.write("[Main]\r\nLogin=123456\r\n[Ui]\r\nAutostart=1\r\n")
    subprocess_env_cmd = "set APPDATA=%s&& %s" % (win_path(appdata), win_path(folder.exe))
    forget_language(session)
    app = session.start("cmd", "/c", subprocess_env_cmd, log_name="installed")
    window = session.find_window(SIGN_IN_TITLE["ru"])
    check(folder.read_config(config_path).get("Ui", {}).get("Language") == "ru",
          "an existing login chooses Russian")
    check(reg_query(session, LANGUAGE_KEY, "Language") == "ru", "the language is in the registry")
    run_value = reg_query(session, RUN_KEY, "Zorvi")
    check(run_value == "\"%s\" /tray" % win_path(folder.exe), "Run value: %r" % run_value)
    check(not os.path.exists(folder.data), "an installed start keeps its data under APPDATA")
    quit_from_sign_in(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")

    with open(config_path, encoding="cp1251") as f:
        text = f.read()
    check("Autostart=1" in text, "quitting saved the settings")
    with open(config_path, "w", encoding="cp1251", newline="") as f:
        f.write(text.replace("Autostart=1", "Autostart=0"))
    app = session.start("cmd", "/c", subprocess_env_cmd, log_name="installed-2")
    window = session.find_window(SIGN_IN_TITLE["ru"])
    check(reg_query(session, RUN_KEY, "Zorvi") is None, "Autostart 0 removes the Run value")
    quit_from_sign_in(session, window)
    check(wait_exit(app) == 0, "quitting exits with code 0")


def second_instance_hands_over_and_exits(session, build):
    folder = AppFolder(build, "single", portable=True)
    first = session.start(folder.exe, log_name="first")
    window = session.find_window(SIGN_IN_TITLE["en"])
    second = session.start(folder.exe, log_name="second")
    check(wait_exit(second) == 0, "the second instance exits with code 0")
    check(first.poll() is None, "the first instance keeps running")
    third = session.start(folder.exe, "zorvi://msg/5", log_name="third")
    check(wait_exit(third) == 0, "a second start with a link exits with code 0")
    check(first.poll() is None, "the first instance keeps running")
    quit_from_sign_in(session, window)
    check(wait_exit(first) == 0, "quitting exits with code 0")


def relaunch_waits_for_the_previous_instance(session, build):
    """A start with "/relaunch" (after a language change) waits for the
    running instance to end instead of handing over to it."""
    folder = AppFolder(build, "relaunch", portable=True)
    first = session.start(folder.exe, log_name="before-relaunch")
    window = session.find_window(SIGN_IN_TITLE["en"])
    second = session.start(folder.exe, "/relaunch", log_name="relaunched")
    quit_from_sign_in(session, window)
    check(wait_exit(first) == 0, "the previous instance quits")
    session.find_window(SIGN_IN_TITLE["en"])
    check(second.poll() is None, "the relaunched instance runs on after the previous one ended")
    session.stop(second)


def subprocess_run(session, args):
    subprocess.run(["wine"] + args, env=session.env(), stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    try:
        with E2ESession(build, "app_start") as session:
            previous = reg_query(session, LANGUAGE_KEY, "Language")
            try:
                first_start_uses_the_portable_folder(session, build)
                installed_start_writes_the_language_and_autostart(session, build)
                second_instance_hands_over_and_exits(session, build)
                relaunch_waits_for_the_previous_instance(session, build)
            finally:
                forget_language(session)
                if previous:
                    subprocess_run(session, ["reg", "add", LANGUAGE_KEY, "/v", "Language", "/d", previous, "/f"])
    except E2EError as error:
        print("failure:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
