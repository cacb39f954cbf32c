#!/usr/bin/env python3
"""Fails when a Windows binary imports a DLL that is not part of Windows
itself (a MinGW runtime such as libgcc_s, libstdc++ or libwinpthread would
make the program fail to start on a clean machine)."""

import os
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "comctl32.dll", "comdlg32.dll", "ws2_32.dll", "wsock32.dll", "winmm.dll", "crypt32.dll", "msvcrt.dll",
    "shlwapi.dll", "version.dll", "imm32.dll", "uxtheme.dll", "riched20.dll", "msimg32.dll", "ntdll.dll",
}


def imports(objdump, path):
    out = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    return [m.group(1) for m in re.finditer(r"DLL Name:\s*(\S+)", out)]


def main():
    objdump, files = sys.argv[1], sys.argv[2:]
    failed = False
    for path in files:
        if not os.path.isfile(path):
            failed = True
            print("%s: not built" % path)
            continue
        names = imports(objdump, path)
        foreign = [n for n in names if n.lower() not in SYSTEM_DLLS]
        if foreign:
            failed = True
            print("%s imports non-system DLLs: %s" % (path, ", ".join(foreign)))
        else:
            print("%s: %s" % (path, ", ".join(names)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
