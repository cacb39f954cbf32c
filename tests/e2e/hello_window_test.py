#!/usr/bin/env python3
"""End-to-end probe: types into the probe window's edit box, presses its
button and checks that the window title took the typed text."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import E2ESession, E2EError  # noqa: E402

TITLE = "Zorvi e2e probe"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    try:
        with E2ESession(args.build, "hello_window") as session:
            session.start(args.exe)
            window = session.find_window(TITLE)
            session.screenshot("shown")
            session.click(window, 60, 20)     # the edit box
            session.type_text("hello")
            session.click(window, 60, 65)     # the button
            session.wait_title(window, TITLE + ": hello")
            print("screenshot:", session.screenshot("pressed"))
    except E2EError as error:
        print("e2e failure:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
