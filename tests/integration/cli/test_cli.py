"""zorvi-cli against the devserver and real proxies on loopback."""

import os
import platform
import shutil
import signal
import tempfile
import unittest

import subprocess

from clitest import (CLI, DEMO_PASSWORD, DEMO_UIN, PROXY_PASSWORD, PROXY_USER, Cli, Devserver, Proxy,
                     clean_env, find_program, read_config, store_secrets, write_config)


class CliCase(unittest.TestCase):
    server_args = ()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zorvi-cli-")
        self.server = Devserver(*self.server_args)
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.kill()
        self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *flags, password=DEMO_PASSWORD, direct=True):
        if direct:
            flags = ("--host", "127.0.0.1", "--port", str(self.server.tcp), "--mode", "tcp") + flags
        client = Cli(self.folder, *flags, password=password)
        self.clients.append(client)
        return client

    def sign_in(self, *flags, **kw):
        client = self.start("--login", DEMO_UIN, *flags, **kw)
        client.expect_states("Offline", "Connecting", "Handshake", "Online")
        client.expect("account", DEMO_UIN)
        return client

    def quit(self, client):
        client.send("quit")
        code = client.finish(close_input=False)
        self.assertFalse(client.crashed(), client.stderr)
        self.assertEqual(code, 0)


class SignIn(CliCase):
    def test_full_sign_in_status_and_quit(self):
        client = self.sign_in()
        login = self.server.wait_line("LOGIN").split("\t")
        self.assertEqual(login[2:5], [DEMO_UIN, DEMO_PASSWORD, "online"])
        self.assertEqual(login[5], "Zorvi/1.7.1/171/%s/en" % platform.system())
        for command in ("LANG", "ROSTER", "READY", "INFO"):
            self.assertIsNotNone(self.server.wait_line(command), command)
        client.send("status away back soon")
        client.expect("status", "away", "back soon")
        status = self.server.wait_line("STATUS").split("\t")
        self.assertEqual(status[2:], ["away", "back soon"])
        self.quit(client)
        self.assertIsNotNone(self.server.wait_line("QUIT"))
        client.history.append(client.events.get(timeout=5))  # the last state line
        self.assertIn(["state", "Offline"], client.history)

    def test_end_of_input_signs_out(self):
        client = self.sign_in()
        self.assertEqual(client.finish(), 0)
        self.assertFalse(client.crashed(), client.stderr)
        self.assertIsNotNone(self.server.wait_line("QUIT"))

    def test_termination_signal_signs_out(self):
        client = self.sign_in()
        client.process.send_signal(signal.SIGTERM)
        self.assertEqual(client.finish(close_input=False), 0)
        self.assertFalse(client.crashed(), client.stderr)
        self.assertIsNotNone(self.server.wait_line("QUIT"))

    def config_bytes(self):
        with open(os.path.join(self.folder, "config.ini"), "rb") as f:
            return f.read()

    def test_settings_and_stored_password_come_from_config_which_stays_as_it_was(self):
        write_config(self.folder, {
            "Net": {"Host": "127.0.0.1", "Port": self.server.tcp, "Mode": 1},
            "Main": {"Login": DEMO_UIN, "Status": 5},
        })
        store_secrets(self.folder, password=DEMO_PASSWORD)
        self.assertTrue(read_config(self.folder)[("Main", "Password")].startswith(("X:", "D:")))
        before = self.config_bytes()
        client = self.start("--status", "away", password=None, direct=False)
        client.expect_states("Offline", "Connecting", "Handshake", "Online")
        self.assertEqual(self.server.wait_line("LOGIN").split("\t")[4], "away")
        self.quit(client)
        self.assertEqual(self.config_bytes(), before)

    def test_flags_and_the_password_variable_hold_for_the_run_only(self):
        write_config(self.folder, {"Net": {"Host": "127.0.0.1", "Port": 1, "Mode": 1},
                                   "Main": {"Login": "999"}})
        before = self.config_bytes()
        client = self.sign_in()
        self.quit(client)
        self.assertEqual(self.config_bytes(), before)
        self.assertEqual([name for name in os.listdir(self.folder)], ["config.ini"])

    def test_bad_flags_and_missing_password_exit_2_with_a_message(self):
        cases = [
            (["--data", self.folder, "--port", "0"], DEMO_PASSWORD, "port"),
            (["--data", self.folder, "--mode", "udp"], DEMO_PASSWORD, "mode"),
            (["--data", self.folder, "--status", "offline"], DEMO_PASSWORD, "status"),
            (["--data", self.folder, "--login"], DEMO_PASSWORD, "missing value"),
            (["--data", self.folder, "--bogus"], DEMO_PASSWORD, "unknown argument"),
            (["--data", self.folder, "--password", "x"], DEMO_PASSWORD, "never taken from the command line"),
            (["--data", os.path.join(self.folder, "nothing-here")], DEMO_PASSWORD, "no such data folder"),
            (["--host", "127.0.0.1"], DEMO_PASSWORD, "--data"),
            (["--data", self.folder, "--login", DEMO_UIN], None, "no password"),
            (["--data", self.folder], DEMO_PASSWORD, "no login"),
        ]
        for argv, password, message in cases:
            with self.subTest(argv=argv):
                env = clean_env()
                if password:
                    env["ZORVI_PASSWORD"] = password
                done = subprocess.run([CLI, *argv], env=env, capture_output=True, text=True, timeout=10,
                                      stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_status_commands(self):
        client = self.sign_in()
        client.send("status sleepy")
        client.expect("error", "unknown status word", "sleepy")
        client.send("status dnd")
        client.expect("status", "dnd", "")
        self.assertEqual(self.server.wait_line("STATUS", contains="dnd").split("\t")[2], "dnd")
        client.send("frobnicate now")
        client.expect("error", "unknown command", "frobnicate")
        client.send("status offline")
        client.expect("state", "Offline")
        self.assertIsNotNone(self.server.wait_line("QUIT"))
        client.send("status na")
        client.expect_states("Connecting", "Handshake", "Online")
        logins = self.server.received("LOGIN")
        self.assertEqual(logins[-1].split("\t")[4], "na")
        self.quit(client)


class Refusals(CliCase):
    def test_refusals_stop_with_their_text(self):
        cases = [
            (DEMO_UIN, "wrong", "Wrong number or password. Forgot your password? Click the link above."),
            ("1006", "locked1", "Too many sign-in attempts. "),
            ("1007", "banned1", "Access denied: "),
        ]
        for login, password, text in cases:
            with self.subTest(login=login):
                client = self.start("--login", login, password=password)
                event = client.expect("stopped")
                self.assertTrue(event[1].startswith(text), event)
                self.assertEqual(client.finish(close_input=False), 1)
                self.assertFalse(client.crashed(), client.stderr)
                self.assertIn(["state", "Offline"], client.history)


    def test_russian_interface_signs_in_with_ru_and_stops_with_russian_text(self):
        write_config(self.folder, {"Ui": {"Language": "ru"}})
        client = self.start("--login", DEMO_UIN, password="wrong")
        event = client.expect("stopped")
        self.assertEqual(event[1], "Неверный номер или пароль. Забыли пароль? Нажмите на ссылку выше.")
        self.assertEqual(client.finish(close_input=False), 1)
        self.assertEqual(self.server.wait_line("LANG", uin=None).split("\t")[2], "ru")
        self.assertTrue(self.server.wait_line("LOGIN", uin=None).split("\t")[5].endswith("/ru"))


class Outdated(CliCase):
    server_args = ("--min-build", "172")

    def test_outdated_client_stops_before_login(self):
        client = self.start("--login", DEMO_UIN)
        event = client.expect("stopped")
        self.assertTrue(event[1].startswith("This Zorvi version is outdated. Download the new one at "), event)
        self.assertEqual(client.finish(close_input=False), 1)
        self.assertEqual(self.server.received("LOGIN"), [])
        self.assertEqual(self.server.control(cmd="received", command="LOGIN")["lines"], [])


class ServerEnds(CliCase):
    def test_bye_stops_and_a_dropped_connection_retries(self):
        client = self.sign_in()
        self.server.control(cmd="drop", uin=int(DEMO_UIN))
        client.expect("state", "RetryWait")
        client.advance(4999)
        client.advance(1)
        client.expect_states("Connecting", "Handshake", "Online")
        self.server.control(cmd="bye", uin=int(DEMO_UIN), reason="kicked")
        event = client.expect("stopped")
        self.assertEqual(event[1], "The administrator disconnected you.")
        self.assertEqual(client.finish(close_input=False), 1)
        self.assertFalse(client.crashed(), client.stderr)
        # No step other than RetryWait came before the retry's time.
        waits = [e for e in client.history if e[:1] == ["state"]]
        self.assertEqual(waits.index(["state", "RetryWait", "5"]) + 1, waits.index(["state", "Connecting"], 4))

    def test_refused_connections_follow_the_retry_schedule(self):
        self.server.control(cmd="fault", refuse=True)
        client = self.start("--login", DEMO_UIN)
        client.expect_states("Offline", "Connecting")
        for seconds in (5, 15, 30, 60, 60):
            event = client.expect("state")
            if event[1] == "Handshake":  # the server took the connection, then closed it
                event = client.expect("state")
            self.assertEqual(event, ["state", "RetryWait", str(seconds)])
            client.advance(seconds * 1000 - 1)
            client.send("status away")
            # The status event comes before any new attempt: nothing started early.
            self.assertEqual(client.expect("status")[:2], ["status", "away"])
            self.assertEqual(client.history[-2][:2], ["state", "RetryWait"])
            client.advance(1)
            client.expect("state", "Connecting")
        event = client.expect("state")
        if event[1] == "Handshake":
            event = client.expect("state")
        self.assertEqual(event, ["state", "RetryWait", "60"])
        self.server.control(cmd="reset")
        client.advance(60000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.assertEqual(self.server.wait_line("LOGIN").split("\t")[4], "away")
        self.quit(client)

    def test_unanswered_ping_gives_up_after_45_seconds(self):
        client = self.sign_in()
        self.server.control(cmd="delay", ms=60000, command="PING")
        client.advance(60001)
        self.assertIsNotNone(self.server.wait_line("PING"))
        client.advance(45000)
        client.send("status away")
        client.expect("status", "away")
        client.advance(1)
        client.expect("state", "RetryWait")
        self.server.control(cmd="reset")
        client.advance(5000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.quit(client)


def proxy_config(server, proxy_type, proxy_port, user):
    return {"Net": {"Host": "127.0.0.1", "Port": server.tcp, "Mode": 1, "ProxyType": proxy_type,
                    "ProxyHost": "127.0.0.1", "ProxyPort": proxy_port, "ProxyUser": user},
            "Main": {"Login": DEMO_UIN}}


class Proxies(CliCase):
    CASES = [
        # name, program, proxy kind, ProxyType
        ("SOCKS5 with user name and password", "microsocks", "socks5-auth", 3),
        ("SOCKS4", "danted", "socks4", 2),
        ("HTTP CONNECT with Basic authorisation", "tinyproxy", "http-auth", 1),
    ]

    def run_through(self, program, kind, proxy_type, proxy_password, expect_online):
        path = find_program(program)
        if not path:
            self.skipTest("%s is not installed" % program)
        proxy = Proxy(kind, path)
        try:
            write_config(self.folder, proxy_config(self.server, proxy_type, proxy.port, PROXY_USER))
            store_secrets(self.folder, proxy_password=proxy_password)
            client = self.start(direct=False)
            if expect_online:
                client.expect_states("Offline", "Connecting", "Handshake", "Online")
                self.assertIsNotNone(self.server.wait_line("READY"))
            else:
                client.expect_states("Offline", "Connecting", "RetryWait")
                # The schedule goes on: the next attempt fails the same way.
                client.advance(5000)
                client.expect_states("Connecting", "RetryWait")
                self.assertEqual(self.server.received("LOGIN"), [])
            self.quit(client)
        finally:
            proxy.stop()

    def test_sign_in_through_each_proxy(self):
        for name, program, kind, proxy_type in self.CASES:
            with self.subTest(name):
                self.run_through(program, kind, proxy_type, PROXY_PASSWORD, True)

    def test_refused_proxy_credentials_fall_into_the_retry_schedule(self):
        for name, program, kind, proxy_type in self.CASES:
            if kind == "socks4":
                continue  # SOCKS4 carries no password
            with self.subTest(name):
                self.run_through(program, kind, proxy_type, "not-the-password", False)


class BadServerInput(CliCase):
    def test_hostile_lines_never_crash_the_client_or_stop_the_schedule(self):
        client = self.sign_in()
        uin = int(DEMO_UIN)
        lines = [
            "\x01\x02garbage\x7f",
            "X" * 100000,
            "\t".join(["MSG"] * 1000),
            "\t".join(["HELLO"] * 1000),
            "MSG\t5\t1001\t1700000000\t\t\udcff\udcfe",
            "OK\tt0\t1", "OK\tt999999999999", "ERR", "ERR\tt1", "PONG", "BYE", "BYE\tsomething",
            "MOTD", "HELLO\tx\ty\tz\t9999999999999999999999", "CONTACT\t-1\t-1", "STATUS\t1001",
        ]
        for line in lines:
            # Lone surrogates reach the wire as the raw bytes 0xff 0xfe: invalid UTF-8.
            answer = self.server.control(cmd="inject", uin=uin, line=line)
            self.assertTrue(answer.get("ok"), answer)
        client.send("status away still here")
        client.expect("status", "away")
        self.assertIsNotNone(self.server.wait_line("STATUS", contains="still here"))
        self.assertNotIn(["state", "RetryWait"], client.history)

        self.server.control(cmd="drop", uin=uin)
        client.expect("state", "RetryWait")
        client.advance(5000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.quit(client)

    def test_closing_at_any_point_of_the_sign_in_retries_until_online(self):
        # Closed after each line of the sign-in in turn (LANG, LOGIN, ROSTER,
        # READY, and the first line after READY), answered or not.
        client = None
        for n in range(1, 6):
            for answer in (True, False):
                with self.subTest(n=n, answer=answer):
                    self.server.control(cmd="close_after", n=n, answer=answer, count=1)
                    if client is None:
                        client = self.start("--login", DEMO_UIN)
                        client.expect("state", "Offline")
                    else:
                        client.advance(60000)  # at least every delay of the schedule
                    client.expect_states("Connecting", "Handshake")
                    event = client.expect("state")
                    if event[1] == "Online":
                        # READY was answered before the close: the session was up.
                        self.assertGreaterEqual(n, 4)
                        event = client.expect("state")
                    self.assertEqual(event[1], "RetryWait")
        self.server.control(cmd="reset")
        client.advance(60000)
        client.expect_states("Connecting", "Handshake", "Online")
        self.quit(client)


if __name__ == "__main__":
    unittest.main()
