"""Greeting, sign-in, roster download, keep-alive and the end of a session."""

import time
import unittest

from devserver.tests.helpers import CLIENT_ID, ServerTest


class HelloTest(ServerTest):
    def test_hello_carries_the_server_time_only_by_default(self):
        c = self.client()
        hello = c.expect("HELLO")
        self.assertEqual(len(hello), 4)
        self.assertLess(abs(int(hello[3]) - time.time()), 60)


class HelloWithExtrasTest(ServerTest):
    server_args = ("--min-build", "150", "--motd", "Добро пожаловать\tвсем", "--time-offset",
                   "-3600")

    def test_hello_carries_min_build_motd_and_the_shifted_clock(self):
        c = self.client()
        hello = c.expect("HELLO")
        self.assertEqual(hello[4:], ["150", "Добро пожаловать\tвсем"])
        self.assertLess(abs(int(hello[3]) - (time.time() - 3600)), 60)
        ok, _ = c.sign_in("1000", "demo")
        self.assertLess(abs(int(ok[5]) - int(hello[3])), 60)


class LoginTest(ServerTest):
    def login(self, login, password, status="online"):
        c = self.client()
        c.expect("HELLO")
        c.send("LANG", "0", "en")
        ok, _ = c.call("LOGIN", login, password, status, CLIENT_ID, "")
        return ok

    def test_accepted_logins(self):
        cases = [("1000", "demo", "online", "1000", "Demo"),
                 ("demo@zorvi.test", "demo", "away", "1000", "Demo"),
                 ("Boris@Zorvi.TEST", "boris1", "dnd", "1002", "Борис"),
                 ("1003", "vera123", "nonsense", "1003", "Вера Петрова")]
        for login, password, status, uin, nick in cases:
            with self.subTest(login=login):
                ok = self.login(login, password, status)
                self.assertEqual(ok[0], "OK", ok)
                self.assertEqual(ok[2:4], [uin, nick])
                word = status if status != "nonsense" else "online"
                self.assertEqual(ok[4], word)
                self.assertGreater(int(ok[5]), 1000000000)
                self.assertEqual(len(ok), 7)

    def test_refusals(self):
        cases = [("1000", "wrong", 401, None),
                 ("99999", "demo", 401, None),
                 ("nobody@zorvi.test", "demo", 401, None),
                 ("1", "", 401, None),                     # the service account cannot sign in
                 ("1006", "locked1", 423, "Wait 10 minutes"),
                 ("banned@zorvi.test", "banned1", 451, "spam")]
        for login, password, code, text in cases:
            with self.subTest(login=login):
                err = self.login(login, password)
                self.assertEqual(err[0], "ERR")
                self.assertEqual(err[2], str(code))
                if text:
                    self.assertIn(text, err[3])

    def test_repeated_wrong_passwords_lock_the_account(self):
        for _ in range(5):
            self.assertEqual(self.login("1002", "guess")[2], "401")
        err = self.login("1002", "boris1")
        self.assertEqual(err[:3], ["ERR", err[1], "423"])
        self.assertTrue(err[3])
        # Another account is not affected.
        self.assertEqual(self.login("1000", "demo")[0], "OK")

    def test_refusal_texts_follow_the_language(self):
        c = self.client()
        c.expect("HELLO")
        c.send("LANG", "0", "ru")
        err, _ = c.call("LOGIN", "1000", "bad", "online", CLIENT_ID, "")
        self.assertEqual(err[2], "401")
        self.assertIn("Неверный", err[3])

    def test_commands_before_login_are_refused(self):
        c = self.client()
        c.expect("HELLO")
        for command in ("ROSTER", "READY", "MSG", "STATUS"):
            with self.subTest(command=command):
                err, _ = c.call(command, "1001", "x")
                self.assertEqual(err[0], "ERR")
                self.assertEqual(err[2], "401")
        tag = c.request("PING")
        self.assertEqual(c.expect("PONG", tag), ["PONG", tag])

    def test_second_login_on_a_signed_in_session(self):
        c = self.signed_in()
        err, _ = c.call("LOGIN", "1002", "boris1", "online", CLIENT_ID, "")
        self.assertEqual(err[2], "409")


class OldClientTest(ServerTest):
    server_args = ("--login-min-build", "172")

    def test_old_build_is_refused_with_505(self):
        c = self.client()
        c.expect("HELLO")
        err, _ = c.call("LOGIN", "1000", "demo", "online", CLIENT_ID, "")
        self.assertEqual(err[2], "505")
        c2 = self.client()
        c2.expect("HELLO")
        ok, _ = c2.call("LOGIN", "1000", "demo", "online", "Zorvi/1.7.2/172/Windows 10/en", "")
        self.assertEqual(ok[0], "OK")


class RosterTest(ServerTest):
    def test_roster_lines_are_tagged_and_complete(self):
        c = self.client()
        c.expect("HELLO")
        c.call("LOGIN", "1000", "demo", "online", CLIENT_ID, "")
        tag = c.request("ROSTER")
        ok, data = c.answer(tag)
        self.assertEqual(ok, ["OK", tag])
        for line in data:
            self.assertEqual(line[1], tag)
        groups = [l for l in data if l[0] == "GROUP"]
        contacts = {int(l[2]): l for l in data if l[0] == "CONTACT"}
        self.assertEqual([g[2:] for g in groups],
                         [["0", "General", "0"], ["1", "Друзья", "1"], ["2", "Работа", "2"]])
        # Groups come before the contacts that refer to them.
        self.assertLess(max(data.index(g) for g in groups),
                        min(data.index(c_) for c_ in contacts.values()))
        for line in contacts.values():
            self.assertEqual(len(line), 11)
        self.assertIn(1, contacts)
        self.assertIn(2, contacts)
        self.assertEqual(contacts[1001][3:8], ["1", "", "Алиса", "online", "Отвечаю всем"])
        self.assertEqual(contacts[1003][4], "Вера (работа)")
        self.assertEqual(contacts[1002][6], "offline")
        self.assertEqual(contacts[1005][3], "-1")
        self.assertEqual(contacts[1005][10], "g")

    def test_roster_shows_who_is_online_now(self):
        self.signed_in("1002", "boris1", status="away")
        c = self.signed_in()
        boris = [l for l in c.roster if l[0] == "CONTACT" and l[2] == "1002"][0]
        self.assertEqual(boris[6], "away")


class KeepAliveAndEndTest(ServerTest):
    def test_ping_is_answered_with_its_tag_and_an_untagged_ping_is_not(self):
        c = self.signed_in()
        c.send("PING", "0")
        tag = c.request("PING")
        self.assertEqual(c.expect("PONG"), ["PONG", tag])

    def test_quit_ends_the_session_and_watchers_see_offline(self):
        boris = self.signed_in("1002", "boris1")
        demo = self.signed_in()
        boris.expect("STATUS", where=lambda f: f[1] == "1000" and f[2] == "online")
        demo.send("QUIT", "0")
        with self.assertRaises(EOFError):
            demo.read_line()
        st = boris.expect("STATUS", where=lambda f: f[1] == "1000")
        self.assertEqual(st[2], "offline")

    def test_bye_reasons_on_request(self):
        for reason in ("kicked", "banned", "multilogin", "pwchanged", "deleted"):
            with self.subTest(reason=reason):
                c = self.signed_in()
                self.ctl.must("bye", uin=1000, reason=reason)
                self.assertEqual(c.expect("BYE"), ["BYE", reason])
                with self.assertRaises(EOFError):
                    c.read_line()

    def test_a_fifth_sign_in_pushes_out_the_oldest(self):
        first = self.signed_in()
        others = [self.signed_in() for _ in range(3)]
        self.assertEqual(len(self.ctl.must("sessions", uin=1000)["sessions"]), 4)
        others.append(self.signed_in())
        self.assertEqual(first.expect("BYE"), ["BYE", "multilogin"])
        for c in others:
            tag = c.request("PING")
            self.assertEqual(c.expect("PONG", tag), ["PONG", tag])
