"""The installer, for real, under Wine in a private copy of the build's
prefix: a silent install puts zorvi.exe, the uninstaller and the uninstall
entry in place; the uninstaller takes them away again and leaves the
user's data alone. The portable zip holds the exe and portable.txt."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD = os.environ["ZORVI_WIN32_BUILD"]
REPO = os.environ["ZORVI_SOURCE_DIR"]


def wine(env, *args):
    return subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zorvi-installer-")
        out = os.path.join(cls.work, "out")
        subprocess.run(["bash", os.path.join(REPO, "tools", "make-installer.sh"),
                        os.path.join(BUILD, "zorvi.exe"), out], check=True, cwd=REPO,
                       stdout=subprocess.DEVNULL)
        version = [n for n in os.listdir(out) if n.startswith("Zorvi-Setup-")][0]
        cls.setup = os.path.join(out, version)
        cls.zip = os.path.join(out, version.replace("Zorvi-Setup-", "Zorvi-").replace(".exe", "-portable.zip"))
        cls.prefix = os.path.join(cls.work, "prefix")
        # Other Wine tests use the build's prefix at the same time: leave
        # their temporary files behind, and a file that vanishes mid-copy.
        try:
            shutil.copytree(os.path.join(BUILD, "wineprefix"), cls.prefix, symlinks=True,
                            ignore=shutil.ignore_patterns("Temp", "temp"))
        except shutil.Error as error:
            vanished = all("No such file" in str(e[2]) for e in error.args[0])
            if not vanished:
                raise
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d")
        cls.env.pop("DISPLAY", None)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.work, ignore_errors=True)

    def user_reg(self):
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        with open(os.path.join(self.prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_silent_install_then_uninstall(self):
        folder = os.path.join(self.prefix, "drive_c", "ZorviTest")
        self.assertEqual(wine(self.env, self.setup, "/S", "/D=C:\\ZorviTest"), 0)
        self.assertTrue(os.path.isfile(os.path.join(folder, "zorvi.exe")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "uninstall.exe")))
        with open(os.path.join(folder, "zorvi.exe"), "rb") as a, open(os.path.join(BUILD, "zorvi.exe"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        reg = self.user_reg()
        self.assertIn('"DisplayName"="Zorvi"', reg)
        self.assertIn('"InstallDir"="C:\\\\ZorviTest"', reg)

        # The user's own files in the folder survive the uninstaller.
        keep = os.path.join(folder, "Data")
        os.makedirs(keep)
        with open(os.path.join(keep, "config.ini"), "w") as f:
            f.write("[Main]\n")
        self.assertEqual(wine(self.env, os.path.join(folder, "uninstall.exe"), "/S", "_?=C:\\ZorviTest"), 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "zorvi.exe")))
        self.assertTrue(os.path.isfile(os.path.join(keep, "config.ini")))
        self.assertNotIn('"DisplayName"="Zorvi"', self.user_reg())

    def test_portable_zip_holds_the_exe_and_the_marker(self):
        with zipfile.ZipFile(self.zip) as z:
            names = sorted(z.namelist())
            self.assertEqual(names, ["Zorvi/", "Zorvi/portable.txt", "Zorvi/zorvi.exe"])
            with open(os.path.join(BUILD, "zorvi.exe"), "rb") as f:
                self.assertEqual(z.read("Zorvi/zorvi.exe"), f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
